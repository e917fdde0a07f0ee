#include "finam_dictionary.h"

#include <algorithm>
#include <vector>

#include "encoding.h"
#include "ini_file.h"
#include "numbers.h"

namespace {

FinamInstrument FromValue(std::string code, std::string_view value) {
  FinamInstrument e;
  e.code = std::move(code);
  std::size_t comma = value.find(',');
  e.id = LeadingInt(value.substr(0, comma));
  if (comma != std::string_view::npos) {
    std::string_view rest = value.substr(comma + 1);
    e.name = std::string(rest.substr(0, rest.find(',')));
  }
  return e;
}

}  // namespace

std::optional<FinamInstrument> FindInstrument(const IniFile& dat, std::string_view platform,
                                              std::string_view code, NameMatch pick) {
  if (dat.ValueExists(platform, code))
    return FromValue(std::string(code), dat.ReadString(platform, code, ""));
  std::optional<FinamInstrument> found;
  for (const std::string& line : dat.ReadSectionValues(platform)) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    FinamInstrument e = FromValue(line.substr(0, eq), std::string_view(line).substr(eq + 1));
    if (!e.name || !SameTextCi(*e.name, code)) continue;
    found = std::move(e);
    if (pick == NameMatch::First) break;
  }
  return found;
}

DictionaryRows SortedMarketEntries(const IniFile& dat, std::string_view platform) {
  std::vector<std::string> lines = dat.ReadSectionValues(platform);
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return CompareTextCi(a, b) < 0;
  });
  DictionaryRows rows;
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    rows.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return rows;
}
