// The Finam answer parser takes the vendor's bytes: whatever they are, it
// must not crash, and it never hands out a bar dated 0 (a first bar dated 0
// would make the store drop a ticker's whole history).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plugins/source/finam/core/finam_answer.h"
#include "plugins/source/finam/core/finam_guard.h"
#include "plugins/source/webframe/core/answer_lines.h"

using namespace finam;
using namespace sourcecommon;
using namespace webframe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the options: ticks, the volume division and its digits.
  FinamAnswerOptions o;
  o.ticks = (data[0] & 1) != 0;
  o.divide = (data[0] & 2) != 0;
  o.volTrunc = static_cast<int>(data[0] >> 2) - 8;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<std::vector<Bar>> bars = ParseFinamAnswer(SplitAnswerText(text), o);
  if (!bars) return 0;
  for (const Bar& b : *bars)
    if (b.date == 0) std::abort();
  (void)DataSum(*bars);
  (void)UrlChecksum(text);
  return 0;
}
