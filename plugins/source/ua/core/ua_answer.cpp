/*
 * Turns the Ukrainian exchange's ';'-separated export into bars. PeriodMinutes gives the minute
 * count that a request's URL carries for each offered time frame. ParseUaAnswer feeds the lines to
 * ParseDataLines in file order, with a line parser that rejects any line that is too short or has
 * no valid date.
 */
#include "plugin_api/text_fields.h"
#include "plugins/source/sourcecommon/numbers.h"
#include "plugins/source/ua/core/ua_source.h"

namespace ua {

std::optional<int> PeriodMinutes(std::uint8_t timeFrame) {
  // Covers exactly the seven frames the spec offers. Any other frame gives nullopt, and no URL is
  // built.
  switch (timeFrame) {
    case tfTiks:
      return 0;
    case tfMin1:
      return 1;
    case tfMin5:
      return 5;
    case tfMin15:
      return 15;
    case tfMin30:
      return 30;
    case tfHour:
      return 60;
    case tfDay:
      return 1440;
    default:
      return std::nullopt;
  }
}

webframe::ParsedBars ParseUaAnswer(const webframe::AnswerLines& lines, bool ticks) {
  return webframe::ParseDataLines(lines, webframe::LineOrder::FileOrder,
                                  [ticks](const std::string& line, std::vector<sourcecommon::Bar>& bars) {
                                    std::vector<std::string> f = SplitFields(line, ';');
                                    // Ticks read fields 0 to 5, so they need 6 fields; bars read 0
                                    // to 8, so they need 9.
                                    if (f.size() < (ticks ? 6u : 9u)) return false;
                                    // The date is day.month.year and the time hour:minute:second,
                                    // so the parts are handed to BarDate in reverse order for the
                                    // date.
                                    auto d = webframe::ThreeIntParts(f[2], '.');
                                    auto t = webframe::ThreeIntParts(f[3], ':');
                                    if (!d || !t) return false;
                                    std::optional<TDateTime> date = webframe::BarDate(
                                        (*d)[2], (*d)[1], (*d)[0], (*t)[0], (*t)[1], (*t)[2]);
                                    if (!date) return false;
                                    // The remaining members start at zero.
                                    sourcecommon::Bar b{*date};
                                    if (ticks) {
                                      // A tick becomes a bar whose four prices are the one trade
                                      // price, and its open interest stays zero.
                                      b.open = b.high = b.low = b.close = webframe::ReadNumber(f[4]);
                                      b.volume = webframe::ReadNumber(f[5]);
                                    } else {
                                      // The export has no open interest, so it is 0.
                                      b = {*date,
                                           webframe::ReadNumber(f[4]),
                                           webframe::ReadNumber(f[5]),
                                           webframe::ReadNumber(f[6]),
                                           webframe::ReadNumber(f[7]),
                                           webframe::ReadNumber(f[8]),
                                           0};
                                    }
                                    bars.push_back(b);
                                    return true;
                                  });
}

}  // namespace ua
