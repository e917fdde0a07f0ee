// The vendor's ticker script becomes "finam.dat": whatever its bytes, the
// parser must not crash, and a dictionary it builds must read back as
// written: the 29 markets in table order and every instrument line it
// counted, none lost to a line break, a section or a comment it carried in.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/ini_file.h"
#include "plugins/source/finam/core/finam_script.h"
#include "plugins/source/finam/core/finam_tables.h"

using namespace finam;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<FinamScript> script = ParseFinamScript(text);
  if (!script) return 0;
  FinamDictionary d = BuildFinamDictionary(*script);
  if (d.outcome != FinamDictionary::Outcome::Built) return 0;
  IniFile dat;
  dat.setText(d.text);
  const std::vector<std::string> sections = dat.ReadSections();
  if (sections.size() != static_cast<std::size_t>(kFinamMarketCount)) std::abort();
  std::size_t lines = 0;
  for (int m = 0; m < kFinamMarketCount; ++m) {
    if (sections[m] != FinamMarkets()[m].platform) std::abort();
    lines += dat.ReadSectionValues(sections[m]).size();
  }
  if (lines != static_cast<std::size_t>(d.entries)) std::abort();
  return 0;
}
