/*
 * Turns the vendor's ticker script into the text of the dictionary. ScriptLines takes at most four
 * lines and converts them from CP1251 when any of them is not valid UTF-8. ParseFinamScript reads
 * each line as a number array or a text array into FinamScript. BuildFinamDictionary then groups
 * the instruments by market code in the order of the FinamMarkets table, using FitsDictionary to
 * count and leave out entries that would not read back from the written INI lines.
 */
#include "plugins/source/finam/core/finam_script.h"

#include "base/encoding.h"
#include "base/number_text.h"
#include "plugin_api/text_fields.h"
#include "plugins/source/finam/core/finam_tables.h"

namespace finam {

namespace {

constexpr std::size_t kScriptLines = 4;

bool HasControl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

bool AllValidUtf8(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (!IsValidUtf8(line)) return false;
  return true;
}

// The elements of a list of texts, split at each "','".
std::vector<std::string> SplitQuoted(std::string_view list) {
  // "a','b" splits into "a" and "b"; a list without the separator gives one element, which is an
  // empty string for an empty list.
  constexpr std::string_view kSeparator = "','";
  std::vector<std::string> out;
  for (;;) {
    const std::size_t at = list.find(kSeparator);
    out.emplace_back(list.substr(0, at));
    if (at == std::string_view::npos) return out;
    list.remove_prefix(at + kSeparator.size());
  }
}

}  // namespace

std::vector<std::string> ScriptLines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty() && lines.size() < kScriptLines) {
    const std::size_t eol = bytes.find('\n');
    std::string_view line = bytes.substr(0, eol);
    // Only one CR right before the LF is removed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // A last line without an LF consumes the rest of the bytes.
    bytes.remove_prefix(eol == std::string_view::npos ? bytes.size() : eol + 1);
  }
  // All lines are converted together, because the script is taken as being in a single encoding.
  if (!AllValidUtf8(lines))
    for (std::string& line : lines) line = Cp1251ToUtf8(line);
  return lines;
}

std::optional<std::vector<std::string>> ParseNumberArray(std::string_view line) {
  const std::size_t open = line.find('[');
  // The first "];" in the line is used; for "x = [3,83];" this gives the elements "3" and "83".
  const std::size_t close = line.find("];");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  return SplitFields(line.substr(open + 1, close - open - 1), ',');
}

std::optional<std::vector<std::string>> ParseTextArray(std::string_view line) {
  const std::size_t open = line.find('\'');
  if (open == std::string_view::npos) return std::nullopt;
  // The closing "'];" is searched for only after the opening quote.
  const std::size_t close = line.find("'];", open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return SplitQuoted(line.substr(open + 1, close - open - 1));
}

std::optional<FinamScript> ParseFinamScript(std::string_view bytes) {
  const std::vector<std::string> lines = ScriptLines(bytes);
  FinamScript script;
  std::vector<std::string>* lists[kScriptLines] = {&script.ids, &script.names, &script.codes,
                                                   &script.markets};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool numbers = i == 0 || i == 3;
    auto elements = numbers ? ParseNumberArray(lines[i]) : ParseTextArray(lines[i]);
    if (!elements) return std::nullopt;
    *lists[i] = std::move(*elements);
  }
  return script;
}

bool FitsDictionary(std::string_view id, std::string_view code, std::string_view name) {
  if (HasControl(id) || HasControl(code) || HasControl(name)) return false;
  if (id.find(',') != std::string_view::npos) return false;
  std::size_t first = code.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const char lead = code[first];
  // Leading spaces are skipped first, so a code that starts a section, a comment or a UTF-8 byte
  // order mark is rejected even when spaces come before it.
  if (lead == '[' || lead == ';' || code.substr(first).starts_with("\xEF\xBB\xBF")) return false;
  return code.find('=') == std::string_view::npos;
}

FinamDictionary BuildFinamDictionary(const FinamScript& script) {
  FinamDictionary d;
  const std::size_t n = script.ids.size();
  // The ids set the instrument count: shorter lists fail the build, and extra elements in longer
  // lists are ignored.
  if (script.names.size() < n || script.codes.size() < n || script.markets.size() < n) {
    d.outcome = FinamDictionary::Outcome::ConversionError;
    return d;
  }
  std::vector<int> markets(n);
  for (std::size_t k = 0; k < n; ++k) {
    // All markets are parsed before any text is written, so one bad market fails the whole build.
    if (!ParseIntText(script.markets[k], &markets[k])) {
      d.outcome = FinamDictionary::Outcome::ConversionError;
      return d;
    }
  }
  const FinamMarket* table = FinamMarkets();
  for (int m = 0; m < kFinamMarketCount; ++m) {
    // Every market in the table gets a section header, even one with no instruments.
    d.text.append("[").append(table[m].platform).append("]\r\n");
    for (std::size_t k = 0; k < n; ++k) {
      // An instrument whose market is not in the table never matches here, so it is neither
      // written nor counted as skipped.
      if (markets[k] != table[m].code) continue;
      if (!FitsDictionary(script.ids[k], script.codes[k], script.names[k])) {
        ++d.skipped;
        continue;
      }
      // The id has no comma, so the name always follows the first comma, as FromValue expects when
      // it reads the file back.
      d.text.append(script.codes[k]).append("=").append(script.ids[k]).append(",");
      d.text.append(script.names[k]).append("\r\n");
      ++d.entries;
    }
  }
  d.outcome = d.entries > 0 ? FinamDictionary::Outcome::Built : FinamDictionary::Outcome::NoEntry;
  return d;
}

}  // namespace finam
