// The ticker dictionary "finam.dat": one section per market, each line
// CODE=id,Name. It is parsed once into a DictionaryIndex, whose look-ups by
// code and by name cost the same however many instruments a market holds;
// the source keeps one until the file changes.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_DICTIONARY_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_DICTIONARY_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class IniFile;

namespace finam {

struct FinamInstrument {
  std::string code;                 // the dictionary's key
  int id = 0;                       // the integer before the first comma (0 when none)
  std::optional<std::string> name;  // between the first and a second comma; none without a comma
};

// Which entry wins when several names match (TickerInfo shows the last,
// requests use the first).
enum class NameMatch { First, Last };

class DictionaryIndex {
 public:
  DictionaryIndex() = default;  // no file: finds nothing
  // Reads and indexes the file at path; a missing or unreadable file finds
  // nothing. Its lines are read as IniFile reads them.
  explicit DictionaryIndex(const std::string& path);
  // Indexes a file already read.
  explicit DictionaryIndex(const IniFile& dat);
  DictionaryIndex(const DictionaryIndex&) = delete;
  DictionaryIndex& operator=(const DictionaryIndex&) = delete;

  // The code as a key of the platform's section, both matched without regard
  // to case (Latin and Cyrillic letters; the code stays as given); else an entry whose name equals the code
  // without regard to case (Latin and Cyrillic letters), whose key then is
  // the code. A missing section finds nothing.
  std::optional<FinamInstrument> Find(std::string_view platform, std::string_view code, NameMatch pick) const;
  // The keys of the platform's section in file order (empty when none).
  std::vector<std::string> Codes(std::string_view platform) const;

 private:
  // Where a text lies in text_ or folded_.
  struct Span {
    std::size_t at = 0, size = 0;
  };
  struct Entry {
    Span code, value;
    Span codeKey;  // the folded code in folded_
    Span name;     // the folded name in folded_; at npos without one
  };
  struct Market {
    std::vector<Entry> entries;  // in file order
    // The first entry of a key, by FoldedTextKey.
    std::unordered_map<std::string_view, std::size_t> byCode;
    // The first and the last entry of a name, by FoldedTextKey.
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> byName;
  };
  void Add(Market& market, std::string_view code, std::string_view value);
  // The look-ups, once every text is in place: they view the two blocks.
  void Index();
  static std::string_view At(const std::string& block, Span s) {
    return std::string_view(block).substr(s.at, s.size);
  }
  std::string_view Text(Span s) const { return At(text_, s); }

  // Every code and value one after another, and every folded name: a
  // dictionary of tens of thousands of instruments in two blocks.
  std::string text_, folded_;
  // By FoldedTextKey of the section's name.
  std::unordered_map<std::string, Market> markets_;
};

// The entries of a market's section as the dialogs list them: (code,
// "id,name"), ordered by the whole line without regard to case.
using DictionaryRows = std::vector<std::pair<std::string, std::string>>;
DictionaryRows SortedMarketEntries(const IniFile& dat, std::string_view platform);

}  // namespace finam

#endif
