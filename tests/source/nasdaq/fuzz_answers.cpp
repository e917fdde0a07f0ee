// NASDAQ answers, and the period code of a request, in the fuzz target of
// the web vendors' answers.
#include "fuzz/web_answers.h"
#include "plugins/source/nasdaq/core/nasdaq_source.h"

extern const AnswerFuzzer nasdaq_answers{
    webframe::kAnswerLineMax, [](webframe::AnswerLines& lines, std::string_view text, std::uint8_t pick) {
      if (pick & 0x40) {
        (void)nasdaq::PeriodCode(kFuzzToday - static_cast<double>(text.size()), kFuzzToday);
        return;
      }
      CheckBars(
          nasdaq::ParseNasdaqAnswer(lines, kFuzzToday - 40, pick & 0x20 ? 0 : kFuzzToday - 2, kFuzzToday),
          false);
    }};
