// RTS answers, whose lines run longer than the other vendors', in the fuzz
// target of the web vendors' answers.
#include "fuzz/web_answers.h"
#include "plugins/source/rts/core/rts_source.h"

extern const AnswerFuzzer rts_answers{rts::kRtsLineMax,
                                      [](webframe::AnswerLines& lines, std::string_view, std::uint8_t) {
                                        CheckBars(rts::ParseRtsAnswer(lines), false);
                                      }};
