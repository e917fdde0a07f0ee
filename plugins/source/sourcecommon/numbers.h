// Numbers in vendor answers and settings, read without the C locale (Qt sets
// it from the environment, and a Russian desktop would read "1.5" as 1).
#ifndef MIRABAR_PLUGINS_SOURCE_SOURCECOMMON_NUMBERS_H
#define MIRABAR_PLUGINS_SOURCE_SOURCECOMMON_NUMBERS_H

#include <optional>
#include <string_view>

namespace sourcecommon {

// atof as the old C run time read it: blanks skipped, then the longest prefix
// of sign, digits, '.', digits and an exponent; 0 when there is none. No hex,
// inf or nan.
double AtofC(std::string_view text) noexcept;

// Blanks first, then an optional sign, then decimal digits and nothing else;
// nullopt for any other text or a value outside int.
std::optional<int> ParseIntStrict(std::string_view text) noexcept;

// atoi: blanks, sign and the digits that follow; 0 when there are none; a
// value beyond int is held at its limit.
int LeadingInt(std::string_view text) noexcept;

// A double as a float column value; beyond the float range it becomes an
// infinity, as the hardware conversion gives, instead of undefined behaviour.
float NarrowToFloat(double v) noexcept;

}  // namespace sourcecommon

#endif
