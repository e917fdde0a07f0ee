// What a web vendor hands the fuzz target of the web vendors' answers: the
// longest line its answer reading keeps and a call of its parser on the
// lines. Each vendor's hook lives in its test folder,
// tests/source/<folder>/fuzz_answers.cpp, as <folder>_answers.
#ifndef MIRABAR_FUZZ_WEB_ANSWERS_H
#define MIRABAR_FUZZ_WEB_ANSWERS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plugins/source/webframe/core/answer_lines.h"
#include "plugins/source/webframe/core/answer_parse.h"

struct AnswerFuzzer {
  std::size_t lineMax;
  // pick: the input's first byte, whose high bits choose the parser's options.
  void (*parse)(webframe::AnswerLines& lines, std::string_view text, std::uint8_t pick);
};

// The day the parsers take for today: 2010-01-22.
inline constexpr TDateTime kFuzzToday = 40200;

// No bar dated 0 (a first bar dated 0 would make the store drop a ticker's
// whole history), and ascending dates where the parser promises them.
inline void CheckBars(const webframe::ParsedBars& bars, bool ascending) {
  if (!bars) return;
  for (std::size_t i = 0; i < bars->size(); ++i) {
    if ((*bars)[i].date == 0) std::abort();
    if (ascending && i > 0 && (*bars)[i].date < (*bars)[i - 1].date) std::abort();
  }
}

#endif  // MIRABAR_FUZZ_WEB_ANSWERS_H
