// The RTS source (rookfeed): daily bars from the exchange's comma export,
// read by walking from comma to comma.
#ifndef MIRABAR_PLUGINS_SOURCE_RTS_CORE_RTS_SOURCE_H
#define MIRABAR_PLUGINS_SOURCE_RTS_CORE_RTS_SOURCE_H

#include <string>

#include "plugins/source/webframe/core/answer_parse.h"
#include "plugins/source/webframe/core/web_source.h"

namespace rts {

// Answer lines are read in pieces of up to 999 characters.
inline constexpr std::size_t kRtsLineMax = 999;

// In file order. Only a comma separates fields (blanks and quotes are
// text), and a field is read only when a comma follows it: field 0 the date
// (dd.mm.yyyy), fields 4 to 7 OHLC, field 10 the volume. Blank lines are
// skipped; any other line without a readable date fails the answer (an
// HTML page would otherwise give bars dated 0). A dated line whose five
// values are not all there and wholly numbers gives no bar.
webframe::ParsedBars ParseRtsAnswer(const webframe::AnswerLines& lines);

class RtsSource final : public webframe::WebSource {
 public:
  using webframe::WebSource::WebSource;
  const sourcecommon::SourceSpec& Spec() const override;
  std::string SettingsFileName() const override { return "rts.ini"; }

 protected:
  // The template's arguments: the ticker, start year, month and day, end
  // year, month and day.
  [[nodiscard]] std::optional<std::string> BuildUrl(const Request& r) override;
  Bars ParseAnswer(const Fetched& answer, const Request&) override { return ParseRtsAnswer(answer.lines); }
  std::size_t AnswerLineLimit() const override { return kRtsLineMax; }
};

}  // namespace rts

#endif
