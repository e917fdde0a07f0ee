#include <algorithm>

#include "plugins/source/rts/core/rts_source.h"

namespace rts {
namespace {

bool IsBlankLine(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

bool ParseLine(const std::string& line, std::vector<sourcecommon::Bar>& bars) {
  if (IsBlankLine(line)) return true;
  // The fields that a comma ends; the text after the last comma is not one.
  std::vector<std::string_view> f;
  for (std::size_t start = 0, comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
    f.emplace_back(line.data() + start, comma - start);
  if (f.empty()) return false;
  auto d = webframe::ThreeIntParts(f[0], '.');
  std::optional<TDateTime> date = d ? webframe::BarDate((*d)[2], (*d)[1], (*d)[0]) : std::nullopt;
  if (!date) return false;
  // A line cut short (an answer that ends with the connection gives no
  // length to tell) or one of words instead of values gives no bar: a
  // missing low, close or volume read as 0 would be stored as a price.
  std::optional<float> v[5];
  const std::size_t at[5] = {4, 5, 6, 7, 10};
  for (std::size_t k = 0; k < 5; ++k) {
    if (at[k] >= f.size() || !(v[k] = webframe::ReadWholeNumber(f[at[k]]))) return true;
  }
  bars.push_back({*date, *v[0], *v[1], *v[2], *v[3], *v[4], 0});
  return true;
}

}  // namespace

webframe::ParsedBars ParseRtsAnswer(const webframe::AnswerLines& lines) {
  return webframe::ParseDataLines(lines, webframe::LineOrder::FileOrder, ParseLine);
}

}  // namespace rts
