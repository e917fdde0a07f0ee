// What the vendors' answer parsers share: the frame's rule for the lines of
// an answer (no line is unusable, the first is the header, one bad line fails
// the whole answer), dates from their integer parts, and prices.
#ifndef MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_ANSWER_PARSE_H
#define MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_ANSWER_PARSE_H

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/source/sourcecommon/bars.h"
#include "plugins/source/webframe/core/answer_lines.h"

namespace webframe {

using ParsedBars = std::optional<std::vector<sourcecommon::Bar>>;

enum class LineOrder { FileOrder, NewestFirst };

// The data lines after the header, in the order that gives ascending bars
// (a newest-first answer is read from its end). parseLine(line, bars) adds
// the line's bar, if it has one, and returns false when the line is
// unusable, which fails the whole answer. No line at all gives nullopt, the
// header alone an empty vector.
template <class ParseLine>
ParsedBars ParseDataLines(const AnswerLines& lines, LineOrder order, ParseLine&& parseLine) {
  if (lines.empty()) return std::nullopt;
  std::vector<sourcecommon::Bar> bars;
  bars.reserve(lines.size() - 1);
  const std::size_t n = lines.size() - 1;
  for (std::size_t k = 0; k < n; ++k) {
    const std::string& line = order == LineOrder::FileOrder ? lines[1 + k] : lines[n - k];
    if (!parseLine(line, bars)) return std::nullopt;
  }
  return bars;
}

// The first three parts of text split at delimiter (the delimited rule), each
// an integer; nullopt when there are fewer or one is no integer.
std::optional<std::array<int, 3>> ThreeIntParts(std::string_view text, char delimiter);

// A year as the vendor wrote it in text: with one or two digits in the
// vendors' window (below 50 is 20xx, 50 to 99 is 19xx); with more digits as
// written, so "0001" stays the year 1.
int WindowYear(int year, std::string_view text);

// A bar's date and time, whole seconds; nullopt for a date or time that does
// not exist, and for 1899-12-30 00:00:00, which the contract reads as "no
// date" (a first bar dated 0 would make a store drop the whole history).
std::optional<TDateTime> BarDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// A price or volume as the old run time's atof read it, as a float column value.
float ReadNumber(std::string_view text);
// A price or volume that is wholly a number (blanks around it allowed), as a
// float column value; nullopt for anything else ("", "Open", "10.5x").
std::optional<float> ReadWholeNumber(std::string_view text);

// Year, month and day of a date, or of today when date is 0.
struct Ymd {
  int year = 0, month = 0, day = 0;
};
Ymd DateParts(TDateTime date, TDateTime now);

}  // namespace webframe

#endif
