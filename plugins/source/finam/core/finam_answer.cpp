/*
 * Parses the vendor's comma-separated answer into bars. ParseFinamAnswer hands each line to
 * webframe::ParseDataLines in file order, and its callback reads the line through ParseLine and
 * appends the bar. The options choose between two layouts: the tick layout has one price and its
 * volume in field 3, and the bar layout has four prices and its volume in field 6. They also
 * decide whether a decimal point is placed into the volume text before it is read.
 */
#include "plugins/source/finam/core/finam_answer.h"

#include "base/ascii_ci_map.h"
#include "plugin_api/text_fields.h"
#include "plugins/source/sourcecommon/numbers.h"
#include "plugins/source/webframe/core/answer_parse.h"

namespace finam {

namespace {

// The bar's date and time; nullopt for a text that is no date.
std::optional<TDateTime> FinamBarDate(std::string_view date, std::string_view time) {
  // The date is read as day/month/year and the time as hours:minutes:seconds; either one lacking
  // three integer parts rejects the line.
  auto d = webframe::ThreeIntParts(date, '/');
  auto t = webframe::ThreeIntParts(time, ':');
  if (!d || !t) return std::nullopt;
  // WindowYear also gets the year as written, so that a two-digit year can be widened while a
  // longer one is kept.
  const std::string year = SplitFields(date, '/')[2];
  // BarDate takes year, month, day, hour, minute and second, so the day and month parts are
  // swapped here.
  return webframe::BarDate(webframe::WindowYear((*d)[2], year), (*d)[1], (*d)[0], (*t)[0], (*t)[1], (*t)[2]);
}

std::optional<sourcecommon::Bar> ParseLine(const std::string& line, const FinamAnswerOptions& o) {
  std::vector<std::string> f = SplitFields(line, ',');
  // The volume is the last field read, so a tick line needs at least 4 fields and a bar line at
  // least 7; any further fields are ignored.
  const std::size_t volumeField = o.ticks ? 3 : 6;
  if (f.size() <= volumeField) return std::nullopt;
  std::optional<TDateTime> date = FinamBarDate(f[0], f[1]);
  if (!date) return std::nullopt;
  sourcecommon::Bar b;
  b.date = *date;
  if (o.ticks) {
    b.open = b.high = b.low = b.close = webframe::ReadNumber(f[2]);
  } else {
    b.open = webframe::ReadNumber(f[2]);
    b.high = webframe::ReadNumber(f[3]);
    b.low = webframe::ReadNumber(f[4]);
    b.close = webframe::ReadNumber(f[5]);
  }
  std::string volume = f[volumeField];
  // With volTrunc 2, a volume of "12345" becomes "123.45" before it is read.
  if (o.divide) volume = PlaceVolumePoint(std::move(volume), o.volTrunc);
  b.volume = webframe::ReadNumber(volume);
  return b;
}

}  // namespace

bool IsDivTicker(std::string_view divTickers, std::string_view ticker) {
  for (const std::string& entry : SplitFields(divTickers, ','))
    if (SameAsciiCi(entry, ticker)) return true;
  return false;
}

std::string PlaceVolumePoint(std::string text, int volTrunc) {
  // A negative volTrunc counts as 0 and puts the point at the end: "123" becomes "123.".
  std::size_t n = volTrunc > 0 ? static_cast<std::size_t>(volTrunc) : 0;
  // If the text is not longer than n, the point goes in front: "5" with volTrunc 3 becomes ".5".
  std::size_t at = text.size() > n ? text.size() - n : 0;
  text.insert(at, 1, '.');
  return text;
}

std::optional<std::vector<sourcecommon::Bar>> ParseFinamAnswer(const std::vector<std::string>& lines,
                                                               const FinamAnswerOptions& options) {
  return webframe::ParseDataLines(lines, webframe::LineOrder::FileOrder,
                                  [&](const std::string& line, std::vector<sourcecommon::Bar>& bars) {
                                    std::optional<sourcecommon::Bar> b = ParseLine(line, options);
                                    if (b) bars.push_back(*b);
                                    // A false return tells ParseDataLines that this line could not
                                    // be read.
                                    return b.has_value();
                                  });
}

}  // namespace finam
