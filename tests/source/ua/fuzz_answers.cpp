// Ukrainian exchange answers, of ticks or bars, cut or whole, in the fuzz
// target of the web vendors' answers.
#include "fuzz/web_answers.h"
#include "plugins/source/ua/core/ua_source.h"

extern const AnswerFuzzer ua_answers{webframe::kAnswerLineMax,
                                     [](webframe::AnswerLines& lines, std::string_view, std::uint8_t pick) {
                                       if (pick & 0x40) webframe::DropUnendedLastLine(lines);
                                       CheckBars(ua::ParseUaAnswer(lines, (pick & 0x20) != 0), false);
                                     }};
