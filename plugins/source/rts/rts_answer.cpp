/*
 * Reads RTS comma-export lines, in file order, into bars, one bar for each dated line.
 */
#include <algorithm>

#include "rts_source.h"

namespace rookfeed {
namespace {

bool IsBlankLine(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// Returns false only for a non-blank line whose first field is not a readable date, which fails
// the whole answer.
bool ParseLine(const std::string& line, std::vector<Bar>& bars) {
  if (IsBlankLine(line)) return true;
  // The fields that a comma ends; the text after the last comma is not one.
  std::vector<std::string_view> f;
  // Example: "01.02.2020,a,b" gives the fields "01.02.2020" and "a"; "b" follows the last comma
  // and is dropped.
  for (std::size_t start = 0, comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
    f.emplace_back(line.data() + start, comma - start);
  if (f.empty()) return false;
  auto d = ThreeIntParts(f[0], '.');
  // The date's parts come as day, month, year, so they are passed to BarDate in reverse order.
  std::optional<TDateTime> date = d ? BarDate((*d)[2], (*d)[1], (*d)[0]) : std::nullopt;
  if (!date) return false;
  // A field past the end reads as 0, so a line holding only a date gives a bar of zeros.
  auto value = [&f](std::size_t i) { return i < f.size() ? ReadNumber(f[i]) : 0.0f; };
  bars.push_back({*date, value(4), value(5), value(6), value(7), value(10), 0});
  return true;
}

}  // namespace

ParsedBars ParseRtsAnswer(const AnswerLines& lines) {
  return ParseDataLines(lines, LineOrder::FileOrder, ParseLine);
}

}  // namespace rookfeed
