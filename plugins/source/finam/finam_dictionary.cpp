/*
 * Builds a per-market index over the loaded "finam.dat" and answers look-ups from it. Each section
 * keeps its lines in file order. A code map points to the first line with that key, and a map of
 * folded names keeps the first and last line with that name. Find tries the code as a key, then as
 * a name, and parses the chosen value. FindInstrument builds a fresh index on every call.
 * SortedMarketEntries reads one section straight from the file and sorts it for display.
 */
#include "finam_dictionary.h"

#include <algorithm>
#include <vector>

#include "encoding.h"
#include "ini_file.h"
#include "numbers.h"

namespace finam {

namespace {

// Splits "id,name[,rest]". For "123,Sber,x" the id is LeadingInt("123") and the name is "Sber",
// since the name stops at the second comma. "123" alone gives no name.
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

// The name part of a value, or nothing without a comma.
std::optional<std::string_view> NameOf(std::string_view value) {
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view rest = value.substr(comma + 1);
  return rest.substr(0, rest.find(','));
}

}  // namespace

DictionaryIndex::DictionaryIndex(const IniFile& dat) {
  for (const std::string& section : dat.ReadSections()) {
    // A section named more than once by ReadSections shares one Market, so its lines are appended
    // to the same entries.
    Market& market = markets_[section];
    for (const std::string& line : dat.ReadSectionValues(section)) {
      const std::size_t eq = line.find('=');
      // The position is taken before emplace_back, so it is the index of the entry added next.
      const std::size_t at = market.entries.size();
      market.entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
      const auto& [code, value] = market.entries.back();
      // try_emplace leaves an existing key untouched, so a duplicate code keeps pointing at its
      // first line.
      market.byCode.try_emplace(code, at);
      if (const auto name = NameOf(value)) {
        auto [it, added] = market.byName.try_emplace(FoldedTextKey(*name), at, at);
        if (!added) it->second.second = at;
      }
    }
  }
}

std::optional<FinamInstrument> DictionaryIndex::Find(std::string_view platform, std::string_view code,
                                                     NameMatch pick) const {
  const auto market = markets_.find(platform);
  if (market == markets_.end()) return std::nullopt;
  const Market& m = market->second;
  if (const auto key = m.byCode.find(code); key != m.byCode.end())
    return FromValue(std::string(code), m.entries[key->second].second);
  const auto name = m.byName.find(FoldedTextKey(code));
  if (name == m.byName.end()) return std::nullopt;
  // On a name match the entry's own key becomes the code, not the text that was searched for.
  const auto& [key, value] = m.entries[pick == NameMatch::First ? name->second.first : name->second.second];
  return FromValue(key, value);
}

std::vector<std::string> DictionaryIndex::Codes(std::string_view platform) const {
  std::vector<std::string> codes;
  const auto market = markets_.find(platform);
  if (market == markets_.end()) return codes;
  codes.reserve(market->second.entries.size());
  for (const auto& entry : market->second.entries) codes.push_back(entry.first);
  return codes;
}

std::optional<FinamInstrument> FindInstrument(const IniFile& dat, std::string_view platform,
                                              std::string_view code, NameMatch pick) {
  return DictionaryIndex(dat).Find(platform, code, pick);
}

DictionaryRows SortedMarketEntries(const IniFile& dat, std::string_view platform) {
  std::vector<std::string> lines = dat.ReadSectionValues(platform);
  // stable_sort keeps file order for lines that compare equal without regard to case. The whole
  // "CODE=value" line is compared, so codes decide the order first.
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

}  // namespace finam
