// Any bytes as an INI file: no crash, the saved text is UTF-8, and every
// value reads back the same after a save (nothing lost or changed by it).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/encoding.h"
#include "base/ini_file.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  IniFile first;
  first.setText(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string saved = first.text();
  Check(IsValidUtf8(saved));
  IniFile second;
  second.setText(saved);
  Check(second.text() == saved);
  for (const std::string& section : first.ReadSections()) {
    for (const std::string& key : first.ReadSection(section)) {
      Check(second.ReadString(section, key, "\x01") == first.ReadString(section, key, "\x02"));
      Check(second.ReadInteger(section, key, 7) == first.ReadInteger(section, key, 7));
      const double a = first.ReadFloat(section, key, 0.5);
      const double b = second.ReadFloat(section, key, 0.5);
      Check(a == b || (a != a && b != b));
    }
  }
  return 0;
}
