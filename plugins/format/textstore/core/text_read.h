// Turning lines of a text data file into bars, under a folder's layout.
// BarFromLine reads a whole bar and splits by the token rule (runs of the
// separator count as one); LineDateTime reads only the date and time and
// splits by the delimited rule (SplitFields). Nothing here keeps state between
// calls: several threads may read lines at once. A failure shows only as zeros.
#ifndef MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_READ_H
#define MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_READ_H

#include <cstdint>
#include <string_view>

#include "plugin_api/mbapi.h"
#include "plugins/format/textstore/core/text_layout.h"

namespace textstore {

struct DateParts {
  int year = 0, month = 0, day = 0;
};
struct TimeParts {
  int hour = 0, minute = 0, second = 0;
};

// False, with all parts 0, when the text cannot be read; a two-digit year
// below 70 is 20xx, from 70 to 99 it is 19xx.
[[nodiscard]] bool DateFromText(std::string_view text, const TextLayout& layout, DateParts& out);

enum class TimeRead {
  kOk,
  kFewParts,    // fewer than two parts
  kTwoOfThree,  // format_time 1 with only two parts
  kNotNumber,   // a part that is not a whole number
  kNoForm,      // a format_time other than 0 and 1
};
// Every result but kOk leaves all parts 0.
TimeRead TimeFromText(std::string_view text, const TextLayout& layout, TimeParts& out);

// A bar's date from valid parts: TruncDateTimeToSecond of the day number plus
// the time of day.
TDateTime BarDateTime(const DateParts& d, const TimeParts& t);

// The date and time of a line, 0 when it has none or they cannot be read.
TDateTime LineDateTime(std::string_view line, const TextLayout& layout);
// Fills bar i of the series (all seven columns) from the line.
void BarFromLine(std::string_view line, const TextLayout& layout, TBarSeries& bars, std::int32_t i);
// The closing price of a line, read from its text as fcInfo reads it.
float LineClose(std::string_view line, const TextLayout& layout);

}  // namespace textstore

#endif
