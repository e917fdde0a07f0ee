// The Yahoo Finance source (wrenfeed): the history request (url1) and, for a
// range up to today, the current quote (url2), whose one line is merged into
// the bars; an alias table maps tickers to the vendor's symbols, and
// [History] of "yahoo.ini" describes tickers.
#ifndef MIRABAR_PLUGINS_SOURCE_YAHOO_CORE_YAHOO_SOURCE_H
#define MIRABAR_PLUGINS_SOURCE_YAHOO_CORE_YAHOO_SOURCE_H

#include <string>

#include "plugins/source/webframe/core/answer_parse.h"
#include "plugins/source/webframe/core/web_source.h"

namespace yahoo {

// Newest first: date (yyyy-mm-dd), open, high, low, close and volume.
webframe::ParsedBars ParseYahooAnswer(const webframe::AnswerLines& lines);

// The quote's first line (symbol, m/d/yyyy, open, high, low, close, volume)
// merged into the bars: it replaces a last bar within 0.0001 day (keeping
// its open interest), is appended when later, and is ignored when earlier;
// with no bars it becomes the only one. An unusable quote changes nothing.
void MergeQuote(const webframe::AnswerLines& quote, webframe::ParsedBars& bars);

class YahooSource final : public webframe::WebSource {
 public:
  using webframe::WebSource::WebSource;
  const sourcecommon::SourceSpec& Spec() const override;
  std::string SettingsFileName() const override { return "yahoo.ini"; }
  const webframe::UrlKeyList& UrlKeys() const override;

 protected:
  bool HasAliases() const override { return true; }
  // url1's arguments: the symbol, start month - 1, day and year, end month - 1,
  // day and year.
  [[nodiscard]] std::optional<std::string> BuildUrl(const Request& r) override;
  Bars ParseAnswer(const Fetched& answer, const Request&) override { return ParseYahooAnswer(answer.lines); }
  // Up to today: the quote request (also after a failed history request,
  // whose answer is then not used) and the merge.
  void AfterFetch(Request& r, const Fetched& history, Bars& bars) override;
  // The symbol of an alias, else the ticker's [History] value, else the ticker.
  std::string TickerInfoText(const TSourceRequest& req) override;
};

}  // namespace yahoo

#endif
