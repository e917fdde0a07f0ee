// The Ukrainian exchange source (ternfeed): intraday and daily bars and
// ticks from the exchange's ';' export. The server may end an answer by
// closing the connection: what arrived counts, less a last line the cut
// left without its end.
#ifndef MIRABAR_PLUGINS_SOURCE_UA_CORE_UA_SOURCE_H
#define MIRABAR_PLUGINS_SOURCE_UA_CORE_UA_SOURCE_H

#include <string>

#include "plugins/source/webframe/core/answer_parse.h"
#include "plugins/source/webframe/core/web_source.h"

namespace ua {

// The referring page the exchange expects, when "ua.ini" names none.
inline constexpr const char* kDefaultReferer = "http://www.ux.ua/ru/marketdata/export.aspx";

// The period in minutes of a time frame the source offers; nullopt for any
// other (no request).
std::optional<int> PeriodMinutes(std::uint8_t timeFrame);
// In file order: fields 2 and 3 the date (dd.mm.yyyy) and time; ticks take
// the price from field 4 and the volume from field 5, bars OHLC and volume
// from fields 4 to 8.
webframe::ParsedBars ParseUaAnswer(const webframe::AnswerLines& lines, bool ticks);

class UaSource final : public webframe::WebSource {
 public:
  using webframe::WebSource::WebSource;
  const sourcecommon::SourceSpec& Spec() const override;
  std::string SettingsFileName() const override { return "ua.ini"; }

 protected:
  void LoadOwnSettings(const IniFile& ini) override;
  void TuneClient(webframe::HttpConfig& config) override;
  // The template's arguments: the ticker, start day, month and year, end day,
  // month and year, the period in minutes.
  [[nodiscard]] std::optional<std::string> BuildUrl(const Request& r) override;
  Bars ParseAnswer(const Fetched& answer, const Request& r) override;

 private:
  std::string referer_ = kDefaultReferer;  // read at load only, like the client
};

}  // namespace ua

#endif
