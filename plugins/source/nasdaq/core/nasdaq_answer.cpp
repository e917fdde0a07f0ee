/*
 * Turns a NASDAQ answer into daily bars and picks the period code a request asks for. PeriodCode
 * maps the age of the start date to a code from a table sorted by descending age.
 * ParseNasdaqAnswer hands each tab-separated line, newest first, to a callback. The callback reads
 * a US date and five numbers that may carry thousands separators.
 */
#include <cmath>

#include "plugin_api/text_fields.h"
#include "plugins/source/nasdaq/core/nasdaq_source.h"
#include "plugins/source/sourcecommon/numbers.h"

namespace nasdaq {
namespace {

// A number written with thousands separators ("1,234.50"); nullopt for a
// text that is no number ("Open" of a header repeated inside the answer).
std::optional<float> Plain(std::string text) {
  // Commas are removed before reading, so "1,234.50" is read as "1234.50".
  std::erase(text, ',');
  return webframe::ReadWholeNumber(text);
}

// mm/dd/yyyy at fixed places; nullopt for anything else.
std::optional<TDateTime> UsDate(const std::string& text) {
  // The fields are read at fixed offsets: the month at 0, the day at 3 and the year at 6; the
  // separator characters themselves are not checked.
  auto part = [&](std::size_t at, std::size_t len) {
    return sourcecommon::ParseIntStrict(text.substr(at, len));
  };
  std::optional<int> m = part(0, 2), d = part(3, 2), y = part(6, 4);
  if (!m || !d || !y) return std::nullopt;
  return webframe::BarDate(*y, *m, *d);
}

}  // namespace

std::optional<int> PeriodCode(TDateTime from, TDateTime today) {
  static constexpr struct {
    double days;
    int code;
  } kCodes[] = {{3200, 0},  {2900, 5108}, {2500, 596}, {2100, 584}, {1800, 572}, {1400, 560}, {1000, 548},
                {700, 536}, {550, 524},   {360, 518},  {90, 512},   {30, 53},    {5, 51}};
  // The age counts days back from today's midnight, and the first table row it exceeds gives the
  // code. A start 400 days back gives 518 (over 360). One 3300 days back hits the 0 row and gives
  // nullopt. Five days or fewer falls through to 75.
  const double age = std::floor(today) - from;
  for (const auto& c : kCodes)
    if (age > c.days) return c.code ? std::optional<int>(c.code) : std::nullopt;
  return 75;
}

webframe::ParsedBars ParseNasdaqAnswer(const webframe::AnswerLines& lines, TDateTime from, TDateTime to,
                                       TDateTime today) {
  return webframe::ParseDataLines(lines, webframe::LineOrder::NewestFirst,
                                  [&](const std::string& line, std::vector<sourcecommon::Bar>& bars) {
                                    std::vector<std::string> f = SplitFields(line, '\t');
                                    if (f.empty()) return false;
                                    std::optional<TDateTime> date =
                                        f[0].size() < 6 ? std::optional(std::floor(today)) : UsDate(f[0]);
                                    if (!date) return false;
                                    // The range is checked before the field count, so a short row
                                    // outside the range still passes without giving a bar.
                                    if (*date < from || (to != 0 && *date > to))
                                      return true;  // outside the range: skipped
                                    if (f.size() < 6) return false;
                                    std::optional<float> v[5];
                                    for (std::size_t k = 0; k < 5; ++k)
                                      if (!(v[k] = Plain(f[k + 1])))
                                        return true;  // values that do not read give no bar
                                    bars.push_back({*date, *v[0], *v[1], *v[2], *v[3], *v[4], 0});
                                    return true;
                                  });
}

}  // namespace nasdaq
