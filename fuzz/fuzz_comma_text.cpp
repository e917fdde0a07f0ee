// Any bytes as comma text: the entries it reads are written and read back
// unchanged, and any list of names survives join and split.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/comma_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = CommaTextSplit(text);
  if (CommaTextSplit(CommaTextJoin(names)) != names) std::abort();
  // The same bytes cut at '|' as names, NULs left out (the text ends at one).
  std::vector<std::string> made(1);
  for (char c : text) {
    if (c == '|')
      made.emplace_back();
    else if (c != '\0')
      made.back() += c;
  }
  if (CommaTextSplit(CommaTextJoin(made)) != made) std::abort();
  return 0;
}
