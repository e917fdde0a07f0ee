#include "plugins/source/yahoo/core/yahoo_source.h"

#include "base/ini_file.h"
#include "plugins/source/webframe/core/url_template.h"

namespace yahoo {

const SourceSpec& YahooSource::Spec() const {
  static const SourceSpec spec{"Yahoo Finance", {"History"}, {tfDay}, true, true};
  return spec;
}

const UrlKeyList& YahooSource::UrlKeys() const {
  static const UrlKeyList keys{"url1", "url2"};
  return keys;
}

std::optional<std::string> YahooSource::BuildUrl(const Request& r) {
  const Ymd a = DateParts(r.from, 0), b = DateParts(r.to, clock().Now());
  return FillTemplate(r.frame->Url(0),
                      {EncodeUrlArg(r.code), a.month - 1, a.day, a.year, b.month - 1, b.day, b.year});
}

void YahooSource::AfterFetch(Request& r, const Fetched& history, Bars& bars) {
  if (r.to != 0) return;
  std::optional<std::string> url = FillTemplate(r.frame->Url(1), {EncodeUrlArg(r.code)});
  if (!url || url->empty()) return;
  Fetched quote = Fetch(r, *url);
  if (history.ok && quote.ok) MergeQuote(quote.lines, bars);
}

std::string YahooSource::TickerInfoText(const TSourceRequest& req) {
  if (std::optional<std::string> symbol = FirstAlias(*Aliases(), req.Ticker)) return *symbol;
  return ReadValueCi(IniFile(SettingsPath()), "History", req.Ticker).value_or(req.Ticker);
}

}  // namespace yahoo
