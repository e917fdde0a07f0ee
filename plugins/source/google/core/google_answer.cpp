/*
 * Turns Google Finance answer lines into bars, and dates into the text a request URL needs. Each
 * line is parsed by ParseLine; ParseDataLines drives it over the lines, which arrive newest first.
 * The one month-name table serves both the parse and GoogleDateText.
 */
#include <array>
#include <cstdio>

#include "plugin_api/date_helpers.h"
#include "plugin_api/text_fields.h"
#include "plugins/source/google/core/google_source.h"
#include "plugins/source/sourcecommon/numbers.h"

namespace google {
namespace {

constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A line needs at least six comma fields, and its first field must have three '-' parts such as
// "7-Apr-09". Day and year must parse strictly as integers, and the month must match a table name
// exactly, with case counting. Otherwise false is returned and no bar is added.
bool ParseLine(const std::string& line, std::vector<sourcecommon::Bar>& bars) {
  std::vector<std::string> f = SplitFields(line, ',');
  if (f.size() < 6) return false;
  std::vector<std::string> date = SplitFields(f[0], '-');
  if (date.size() < 3) return false;
  std::optional<int> day = sourcecommon::ParseIntStrict(date[0]),
                     year = sourcecommon::ParseIntStrict(date[2]);
  int month = 0;
  for (int m = 0; m < 12 && !month; ++m)
    if (date[1] == kMonths[m]) month = m + 1;
  if (!day || !year || !month) return false;
  // The year goes in with its own text, so WindowYear can treat a two-digit year differently from
  // a four-digit one; BarDate can still reject the whole date.
  std::optional<TDateTime> d = webframe::BarDate(webframe::WindowYear(*year, date[2]), month, *day);
  if (!d) return false;
  bars.push_back({*d, webframe::ReadNumber(f[1]), webframe::ReadNumber(f[2]), webframe::ReadNumber(f[3]),
                  webframe::ReadNumber(f[4]), webframe::ReadNumber(f[5]), 0});
  return true;
}

}  // namespace

std::string GoogleDateText(TDateTime date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(static_cast<std::int32_t>(date), y, m, d);
  char text[40];
  // "%2C" is an encoded comma. For 7 April 2009 this gives "Apr+7%2C+2009".
  std::snprintf(text, sizeof text, "%s+%d%%2C+%04d", kMonths[m - 1], d, y);
  return text;
}

webframe::ParsedBars ParseGoogleAnswer(const webframe::AnswerLines& lines) {
  return webframe::ParseDataLines(lines, webframe::LineOrder::NewestFirst, ParseLine);
}

}  // namespace google
