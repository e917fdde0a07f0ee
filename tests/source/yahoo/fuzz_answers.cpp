// Yahoo Finance answers, and a quote of today merged in, in the fuzz target
// of the web vendors' answers.
#include "fuzz/web_answers.h"
#include "plugins/source/yahoo/core/yahoo_source.h"

extern const AnswerFuzzer yahoo_answers{
    webframe::kAnswerLineMax, [](webframe::AnswerLines& lines, std::string_view text, std::uint8_t) {
      webframe::ParsedBars bars = yahoo::ParseYahooAnswer(lines);
      yahoo::MergeQuote(webframe::SplitAnswerText(text.substr(text.size() / 2)), bars);
      CheckBars(bars, false);
    }};
