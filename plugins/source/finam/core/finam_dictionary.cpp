/*
 * Builds and queries the index of the ticker dictionary. Each constructor passes every line of
 * every section to Add, which appends the code and value to text_ and their folded keys to
 * folded_. Index then fills per-market hash maps whose string_view keys point into folded_, so it
 * may run only after the last Add, because a later append could reallocate folded_ under those
 * views. Find folds the platform and the code and tries the code map before the name map.
 * SortedMarketEntries works on an IniFile directly and does not use the index.
 */
#include "plugins/source/finam/core/finam_dictionary.h"

#include <algorithm>
#include <vector>

#include "base/encoding.h"
#include "base/file_io.h"
#include "base/ini_file.h"
#include "plugins/source/sourcecommon/numbers.h"

namespace finam {

namespace {

// Given the value "83,Euro,x", this yields the LeadingInt of "83" as the id and the name "Euro";
// given "83" alone, it yields no name.
FinamInstrument FromValue(std::string code, std::string_view value) {
  FinamInstrument e;
  e.code = std::move(code);
  std::size_t comma = value.find(',');
  e.id = sourcecommon::LeadingInt(value.substr(0, comma));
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

DictionaryIndex::DictionaryIndex(const std::string& path) {
  // Codes and values take less than the file: reserved once, never copied as they grow.
  if (const auto stamp = StampOf(path); stamp && stamp->size > 0)
    text_.reserve(static_cast<std::size_t>(stamp->size));
  // Lines of one section come together: its market is looked up once for them.
  Market* market = nullptr;
  std::string section;
  // An unreadable file gives an empty dictionary, as a missing one does.
  (void)IniFile::ScanValues(path, [&](std::string_view name, std::string_view code, std::string_view value) {
    // The market changes on the first line and whenever the section name changes. The pointer
    // stays valid as markets_ grows, because rehashing an unordered_map does not move its
    // elements. Sections that differ only in case share one Market.
    if (!market || name != section) {
      section = name;
      market = &markets_[FoldedTextKey(section)];
    }
    Add(*market, code, value);
  });
  Index();
}

DictionaryIndex::DictionaryIndex(const IniFile& dat) {
  for (const std::string& section : dat.ReadSections()) {
    // Sections whose folded names are equal fill the same Market.
    Market& market = markets_[FoldedTextKey(section)];
    dat.ForEachValue(section,
                     [&](std::string_view code, std::string_view value) { Add(market, code, value); });
  }
  Index();
}

void DictionaryIndex::Add(Market& market, std::string_view code, std::string_view value) {
  Entry e;
  // Spans store offsets rather than views, so text_ may reallocate freely while entries are added;
  // Text builds each view only when it is needed.
  e.code = {text_.size(), code.size()};
  text_ += code;
  e.value = {text_.size(), value.size()};
  text_ += value;
  const std::string codeKey = FoldedTextKey(code);
  e.codeKey = {folded_.size(), codeKey.size()};
  folded_ += codeKey;
  // A name start of npos marks an entry without a name, and Index leaves such entries out of
  // byName.
  e.name.at = std::string::npos;
  if (const auto name = NameOf(value)) {
    const std::string key = FoldedTextKey(*name);
    e.name = {folded_.size(), key.size()};
    folded_ += key;
  }
  market.entries.push_back(e);
}

void DictionaryIndex::Index() {
  for (auto& [section, market] : markets_) {
    market.byCode.reserve(market.entries.size());
    market.byName.reserve(market.entries.size());
    for (std::size_t at = 0; at < market.entries.size(); ++at) {
      const Entry& e = market.entries[at];
      // try_emplace keeps the first entry of a code that appears more than once.
      market.byCode.try_emplace(At(folded_, e.codeKey), at);
      if (e.name.at == std::string::npos) continue;
      // The pair starts as (at, at), and each later entry with the same name moves only the second
      // index. For example, a name at entries 2 and 5 ends up as (2, 5).
      auto [it, added] = market.byName.try_emplace(At(folded_, e.name), at, at);
      if (!added) it->second.second = at;
    }
  }
}

std::optional<FinamInstrument> DictionaryIndex::Find(std::string_view platform, std::string_view code,
                                                     NameMatch pick) const {
  const auto market = markets_.find(FoldedTextKey(platform));
  if (market == markets_.end()) return std::nullopt;
  const Market& m = market->second;
  const std::string folded = FoldedTextKey(code);
  // A match by code wins over a match by name, and the result keeps the code as the caller spelled
  // it.
  if (const auto key = m.byCode.find(folded); key != m.byCode.end())
    return FromValue(std::string(code), Text(m.entries[key->second].value));
  const auto name = m.byName.find(folded);
  if (name == m.byName.end()) return std::nullopt;
  // A match by name returns the entry's own code from the file.
  const Entry& e = m.entries[pick == NameMatch::First ? name->second.first : name->second.second];
  return FromValue(std::string(Text(e.code)), Text(e.value));
}

std::vector<std::string> DictionaryIndex::Codes(std::string_view platform) const {
  std::vector<std::string> codes;
  const auto market = markets_.find(FoldedTextKey(platform));
  if (market == markets_.end()) return codes;
  codes.reserve(market->second.entries.size());
  for (const Entry& entry : market->second.entries) codes.emplace_back(Text(entry.code));
  return codes;
}

DictionaryRows SortedMarketEntries(const IniFile& dat, std::string_view platform) {
  std::vector<std::string> lines = dat.ReadSectionValues(platform);
  // stable_sort keeps lines that are equal without regard to case in their file order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::string& a, const std::string& b) { return CompareTextCi(a, b) < 0; });
  DictionaryRows rows;
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    // The line is split at its first '=', so the value may itself contain '='.
    rows.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return rows;
}

}  // namespace finam
