/*
 * Turns Yahoo answers into bars. History lines are parsed newest first into bars, and the quote's
 * first line is merged onto the end of them. Values reads open, high, low, close and volume from
 * both, in the same order; only the date's field and its part order differ.
 */
#include <cmath>

#include "plugin_api/text_fields.h"
#include "plugins/source/sourcecommon/numbers.h"
#include "plugins/source/yahoo/core/yahoo_source.h"

namespace yahoo {
namespace {

// Open, high, low, close and volume from five fields.
sourcecommon::Bar Values(TDateTime date, const std::vector<std::string>& f, std::size_t first) {
  // Reads fields first to first + 4, so the caller must check the size. History checks at least 6
  // fields with first = 1, giving fields 1..5. The quote checks at least 7 with first = 2, giving
  // fields 2..6. Open interest is always 0 here.
  return {date,
          webframe::ReadNumber(f[first]),
          webframe::ReadNumber(f[first + 1]),
          webframe::ReadNumber(f[first + 2]),
          webframe::ReadNumber(f[first + 3]),
          webframe::ReadNumber(f[first + 4]),
          0};
}

}  // namespace

webframe::ParsedBars ParseYahooAnswer(const webframe::AnswerLines& lines) {
  return webframe::ParseDataLines(lines, webframe::LineOrder::NewestFirst,
                                  [](const std::string& line, std::vector<sourcecommon::Bar>& bars) {
                                    std::vector<std::string> f = SplitFields(line, ',');
                                    // A line with fewer than six fields, or with a date that does
                                    // not parse, returns false and is not taken as a bar.
                                    if (f.size() < 6) return false;
                                    auto ymd = webframe::ThreeIntParts(f[0], '-');
                                    std::optional<TDateTime> date =
                                        ymd ? webframe::BarDate((*ymd)[0], (*ymd)[1], (*ymd)[2])
                                            : std::nullopt;
                                    if (!date) return false;
                                    bars.push_back(Values(*date, f, 1));
                                    return true;
                                  });
}

void MergeQuote(const webframe::AnswerLines& quote, webframe::ParsedBars& bars) {
  if (quote.empty()) return;
  std::vector<std::string> f = SplitFields(quote.front(), ',');
  if (f.size() < 7) return;
  auto mdy = webframe::ThreeIntParts(f[1], '/');
  // The quote's date is m/d/yyyy, so the parts are reordered: "1/10/2025" gives parts {1, 10,
  // 2025} and BarDate(2025, 1, 10).
  std::optional<TDateTime> date = mdy ? webframe::BarDate((*mdy)[2], (*mdy)[0], (*mdy)[1]) : std::nullopt;
  if (!date) return;
  sourcecommon::Bar q = Values(*date, f, 2);
  // Covers both an empty optional and an empty vector.
  if (!bars || bars->empty()) {
    bars = std::vector<sourcecommon::Bar>{q};
    return;
  }
  sourcecommon::Bar& last = bars->back();
  // Dates are in days, so 0.0001 day is about 8.6 seconds. On a match the last bar's open interest
  // is kept, because Values leaves it 0. A quote earlier than the last bar matches neither branch
  // and is dropped.
  if (std::abs(q.date - last.date) < 0.0001) {
    q.openInt = last.openInt;
    last = q;
  } else if (q.date > last.date) {
    bars->push_back(q);
  }
}

}  // namespace yahoo
