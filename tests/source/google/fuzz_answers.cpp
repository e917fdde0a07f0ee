// Google Finance answers in the fuzz target of the web vendors' answers.
#include "fuzz/web_answers.h"
#include "plugins/source/google/core/google_source.h"

extern const AnswerFuzzer google_answers{webframe::kAnswerLineMax,
                                         [](webframe::AnswerLines& lines, std::string_view, std::uint8_t) {
                                           CheckBars(google::ParseGoogleAnswer(lines), false);
                                         }};
