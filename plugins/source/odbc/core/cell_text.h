// Values of a row held as text, read by rules of our own rather than by the
// driver's conversion, which turns text it cannot read into some value of
// the type asked for without a word.
#ifndef MIRABAR_PLUGINS_SOURCE_ODBC_CORE_CELL_TEXT_H
#define MIRABAR_PLUGINS_SOURCE_ODBC_CORE_CELL_TEXT_H

#include <optional>
#include <string_view>

#include "plugin_api/mbapi.h"

namespace odbc {

// An ISO date "YYYY-MM-DD", or a date and time "YYYY-MM-DD HH:MM[:SS[.f...]]"
// ('T' in place of the blank allowed), blanks around it allowed; the
// fraction of a second is dropped. nullopt for anything else (a time zone
// included: the bar's local time could not be told) and for a date or time
// that does not exist.
std::optional<TDateTime> ParseIsoDateTime(std::string_view text);

// A number written wholly as a decimal with '.' and an optional exponent,
// blanks around it allowed; nullopt for anything else ("", "1,5", "12abc",
// "0x10", "inf").
std::optional<double> ParseNumberCell(std::string_view text);

// text without the blanks that pad a CHAR(n) value to its length.
std::string_view WithoutPadding(std::string_view text);

}  // namespace odbc

#endif
