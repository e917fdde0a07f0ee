// The vendor's ticker script and the dictionary "finam.dat" made from it.
//
// The script's first four lines each hold one array literal; the element at
// the same place in the four arrays describes one instrument:
//   1  ids       [3,83,16842];            numbers between the first '[' and the first "];"
//   2  names     ['Альфа','Euro'];        texts from the first quote to the first "'];",
//   3  codes     ['ABCD','EURUSD'];       split at the three characters ','
//   4  markets   [1,5];                   numbers, as line 1
// Texts are taken as they stand between their quotes, without unescaping.
// Pure, so that tests and the fuzzer need no files or network.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_SCRIPT_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_SCRIPT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace finam {

struct FinamScript {
  std::vector<std::string> ids;
  std::vector<std::string> names;
  std::vector<std::string> codes;
  std::vector<std::string> markets;
};

// Up to the first four lines of the script, each as long as it is (a CR
// before the line end is dropped). A script that is not valid UTF-8 is read
// as CP1251.
std::vector<std::string> ScriptLines(std::string_view bytes);

// The elements of a number line ("[" ... "];"), or of a text line ("'" ...
// "'];"); nullopt when the line lacks its brackets or quote characters.
std::optional<std::vector<std::string>> ParseNumberArray(std::string_view line);
std::optional<std::vector<std::string>> ParseTextArray(std::string_view line);

// The four arrays; a missing line leaves its array empty. nullopt when a
// line that is there cannot be read.
[[nodiscard]] std::optional<FinamScript> ParseFinamScript(std::string_view bytes);

// False for a code or name that would not read back from an INI file as
// written: a code that is empty, holds '=' or starts a section or comment
// line, any text with a control character (a line end above all), or an id
// with a comma, which would shift the name.
bool FitsDictionary(std::string_view id, std::string_view code, std::string_view name);

struct FinamDictionary {
  enum class Outcome {
    Built,            // text holds the new dictionary
    NoEntry,          // not one instrument fell into a market of the table
    ConversionError,  // a market that is no integer, or a list shorter than the ids
  };
  Outcome outcome = Outcome::NoEntry;
  std::string text;  // every market's section in table order, CR LF line ends
  int entries = 0;   // instrument lines written
  int skipped = 0;   // instruments of a market of the table left out: they would break the file
};

// One "[platform]" section per market of the table, in table order; under
// each, "code=id,name" for every instrument of that market, in script order.
// An instrument of a market outside the table is left out.
FinamDictionary BuildFinamDictionary(const FinamScript& script);

}  // namespace finam

#endif
