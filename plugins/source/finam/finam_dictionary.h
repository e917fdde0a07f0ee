// Look-ups in the ticker dictionary "finam.dat": one section per market, each
// line CODE=id,Name. The file is read afresh by every command that needs it.
#ifndef MIRABAR_SOURCE_FINAM_DICTIONARY_H
#define MIRABAR_SOURCE_FINAM_DICTIONARY_H

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IniFile;

struct FinamInstrument {
  std::string code;  // the dictionary's key
  int id = 0;        // the integer before the first comma (0 when none)
  std::optional<std::string> name;  // between the first and a second comma; none without a comma
};

// Which entry wins when several names match (TickerInfo shows the last,
// requests use the first).
enum class NameMatch { First, Last };

// The code as a key of the platform's section (the code stays as given);
// else an entry whose name equals the code without regard to case (Latin and
// Cyrillic letters), whose key then is the code. A missing file or section
// finds nothing.
std::optional<FinamInstrument> FindInstrument(const IniFile& dat, std::string_view platform,
                                              std::string_view code, NameMatch pick);

// The entries of a market's section as the dialogs list them: (code,
// "id,name"), ordered by the whole line without regard to case.
using DictionaryRows = std::vector<std::pair<std::string, std::string>>;
DictionaryRows SortedMarketEntries(const IniFile& dat, std::string_view platform);

#endif
