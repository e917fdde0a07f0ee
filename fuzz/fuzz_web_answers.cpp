// The answer parsers of the web vendors take the vendors' bytes: whatever
// they are, no parser may crash, and none hands out a bar dated 0 or bars
// out of order. The first byte picks the vendor (every vendor of the build
// with a hook, fuzzed_web_sources.h) and its options. The lines come out the
// same whether the answer arrives whole or in two pieces.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "fuzz/web_answers.h"
#include "fuzzed_web_sources.h"

using namespace webframe;

#define MB_DECLARE_ANSWERS(folder) extern const AnswerFuzzer folder##_answers;
MB_FOR_EACH_FUZZED_WEB_SOURCE(MB_DECLARE_ANSWERS)
#undef MB_DECLARE_ANSWERS

namespace {

#define MB_ANSWERS(folder) &folder##_answers,
const AnswerFuzzer* const kVendors[] = {MB_FOR_EACH_FUZZED_WEB_SOURCE(MB_ANSWERS)};
#undef MB_ANSWERS

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t pick = data[0];
  const AnswerFuzzer& vendor = *kVendors[pick % std::size(kVendors)];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t maxLen = pick & 0x80 ? vendor.lineMax : kAnswerLineMax;
  AnswerLines lines = SplitAnswerText(text, maxLen);
  // An answer arrives in pieces cut anywhere: the lines must not depend on where.
  AnswerLineSplitter pieces(maxLen);
  const std::size_t cut = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % (text.size() + 1);
  (void)pieces.Add(text.substr(0, cut));  // without a budget every line is kept
  (void)pieces.Add(text.substr(cut));
  if (pieces.Take() != lines) std::abort();
  vendor.parse(lines, text, pick);
  return 0;
}
