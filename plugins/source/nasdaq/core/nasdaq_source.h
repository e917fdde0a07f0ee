// The NASDAQ source (ibisfeed): the request names a period code chosen by how
// far back the start lies instead of dates, and the parser keeps the rows of
// the asked range; the tab-separated answer comes newest first, with US
// dates and thousands separators.
#ifndef MIRABAR_PLUGINS_SOURCE_NASDAQ_CORE_NASDAQ_SOURCE_H
#define MIRABAR_PLUGINS_SOURCE_NASDAQ_CORE_NASDAQ_SOURCE_H

#include <string>

#include "plugins/source/webframe/core/answer_parse.h"
#include "plugins/source/webframe/core/web_source.h"

namespace nasdaq {

// The period code for a start date from today's date (both as days);
// nullopt beyond 3200 days back (no request).
std::optional<int> PeriodCode(TDateTime from, TDateTime today);

// The rows dated within [from, to] (to 0: no end); a date field shorter than
// six characters is today. Any unusable row fails the whole answer, also one
// outside the range; a row of the range whose five values are not all
// numbers (a header line repeated inside the answer) gives no bar.
webframe::ParsedBars ParseNasdaqAnswer(const webframe::AnswerLines& lines, TDateTime from, TDateTime to,
                                       TDateTime today);

class NasdaqSource final : public webframe::WebSource {
 public:
  using webframe::WebSource::WebSource;
  const sourcecommon::SourceSpec& Spec() const override;
  std::string SettingsFileName() const override { return "nasdaq.ini"; }

 protected:
  void TuneClient(webframe::HttpConfig& config) override;
  // The template's arguments: the period code and the ticker.
  [[nodiscard]] std::optional<std::string> BuildUrl(const Request& r) override;
  Bars ParseAnswer(const Fetched& answer, const Request& r) override;
};

}  // namespace nasdaq

#endif
