/*
 * Fills in the Yahoo hooks of WebSource. BuildUrl fills url1 for the history request. For a
 * request up to today, AfterFetch fetches the url2 quote and merges it into the parsed bars.
 * TickerInfoText describes a ticker from the alias table or the settings file.
 */
#include "plugins/source/yahoo/core/yahoo_source.h"

#include "base/ini_file.h"
#include "plugins/source/webframe/core/url_template.h"

namespace yahoo {

const sourcecommon::SourceSpec& YahooSource::Spec() const {
  static const sourcecommon::SourceSpec spec{"Yahoo Finance", {"History"}, {tfDay}, true, true};
  return spec;
}

const webframe::UrlKeyList& YahooSource::UrlKeys() const {
  static const webframe::UrlKeyList keys{"url1", "url2"};
  return keys;
}

std::optional<std::string> YahooSource::BuildUrl(const Request& r) {
  // An unset end date falls back to the clock's now. The month is passed zero-based, so 10 January
  // 2025 yields the arguments 0, 10, 2025.
  const webframe::Ymd a = webframe::DateParts(r.from, 0), b = webframe::DateParts(r.to, clock().Now());
  return webframe::FillTemplate(r.frame->Url(0), {webframe::EncodeUrlArg(r.code), a.month - 1, a.day, a.year,
                                                  b.month - 1, b.day, b.year});
}

void YahooSource::AfterFetch(Request& r, const Fetched& history, Bars& bars) {
  // A set end date means the range ends in the past, so no quote is asked for.
  if (r.to != 0) return;
  std::optional<std::string> url = webframe::FillTemplate(r.frame->Url(1), {webframe::EncodeUrlArg(r.code)});
  // No url2, or a template that cannot be filled, means no quote request.
  if (!url || url->empty()) return;
  Fetched quote = Fetch(r, *url);
  // The quote is fetched even after a failed history request, but it is merged only when both
  // answers are ok.
  if (history.ok && quote.ok) MergeQuote(quote.lines, bars);
}

std::string YahooSource::TickerInfoText(const TSourceRequest& req) {
  if (std::optional<std::string> symbol = webframe::FirstAlias(*Aliases(), req.Ticker)) return *symbol;
  return webframe::ReadValueCi(IniFile(SettingsPath()), "History", req.Ticker).value_or(req.Ticker);
}

}  // namespace yahoo
