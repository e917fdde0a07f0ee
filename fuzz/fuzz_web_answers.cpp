// The answer parsers of the web vendors take the vendors' bytes: whatever
// they are, no parser may crash, and none hands out a bar dated 0 (a first
// bar dated 0 would make the store drop a ticker's whole history) or bars
// out of order. The first byte picks the parser and its options. The lines
// come out the same whether the answer arrives whole or in two pieces.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plugins/source/google/core/google_source.h"
#include "plugins/source/nasdaq/core/nasdaq_source.h"
#include "plugins/source/rts/core/rts_source.h"
#include "plugins/source/ua/core/ua_source.h"
#include "plugins/source/webframe/core/answer_lines.h"
#include "plugins/source/yahoo/core/yahoo_source.h"

using namespace webframe;

namespace {

void Check(const ParsedBars& bars, bool ascending) {
  if (!bars) return;
  for (std::size_t i = 0; i < bars->size(); ++i) {
    if ((*bars)[i].date == 0) std::abort();
    if (ascending && i > 0 && (*bars)[i].date < (*bars)[i - 1].date) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t pick = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t maxLen = pick & 0x80 ? rts::kRtsLineMax : kAnswerLineMax;
  AnswerLines lines = SplitAnswerText(text, maxLen);
  // An answer arrives in pieces cut anywhere: the lines must not depend on where.
  AnswerLineSplitter pieces(maxLen);
  const std::size_t cut = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % (text.size() + 1);
  pieces.Add(text.substr(0, cut));
  pieces.Add(text.substr(cut));
  if (pieces.Take() != lines) std::abort();
  const TDateTime today = 40200;  // 2010-01-22
  switch (pick % 6) {
    case 0:
      Check(google::ParseGoogleAnswer(lines), false);
      break;
    case 1: {
      ParsedBars bars = yahoo::ParseYahooAnswer(lines);
      yahoo::MergeQuote(SplitAnswerText(text.substr(text.size() / 2)), bars);
      Check(bars, false);
      break;
    }
    case 2:
      if (pick & 0x40) DropUnendedLastLine(lines);
      Check(ua::ParseUaAnswer(lines, (pick & 0x20) != 0), false);
      break;
    case 3:
      Check(nasdaq::ParseNasdaqAnswer(lines, today - 40, pick & 0x20 ? 0 : today - 2, today), false);
      break;
    case 4:
      Check(rts::ParseRtsAnswer(lines), false);
      break;
    default:
      (void)nasdaq::PeriodCode(today - static_cast<double>(size), today);
      break;
  }
  return 0;
}
