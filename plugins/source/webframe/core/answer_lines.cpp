/*
 * Add takes the bytes in any chunking and feeds them one by one to Put; EndLine closes each piece
 * and charges its cost, and Take flushes what is held and hands the pieces over. A CR is dropped
 * only before an LF, so one at a chunk's end waits in heldCr_.
 */
#include "plugins/source/webframe/core/answer_lines.h"

namespace webframe {

AnswerLineSplitter::AnswerLineSplitter(std::size_t maxLen, std::uint64_t budget)
    : maxLen_(maxLen), budget_(budget) {
  cur_.reserve(maxLen_);
}

void AnswerLineSplitter::EndLine() {
  cost_ += kLineOverhead + cur_.size();
  // Past the budget the piece is not kept and Add stops.
  if (budget_ != 0 && cost_ > budget_) {
    over_ = true;
    return;
  }
  lines_.emplace_back(cur_.data(), cur_.size());  // as long as the line, not as its room
  cur_.clear();
}

void AnswerLineSplitter::Put(char c) {
  cur_ += c;
  // With maxLen 3, "abcd\n" gives "abc" and "d\n".
  if (c == '\n' || cur_.size() == maxLen_) EndLine();
}

bool AnswerLineSplitter::Add(std::string_view bytes) {
  if (maxLen_ == 0) return true;
  for (std::size_t i = 0; i < bytes.size() && !over_; ++i) {
    const char c = bytes[i];
    if (heldCr_) {
      heldCr_ = false;
      if (c != '\n') Put('\r');  // a CR alone stays
      if (over_) break;
    }
    if (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] == '\n')) {
      heldCr_ = i + 1 == bytes.size();
      continue;
    }
    Put(c);
  }
  return !over_;
}

AnswerLines AnswerLineSplitter::Take() {
  if (heldCr_ && !over_) Put('\r');
  if (!cur_.empty() && !over_) EndLine();
  heldCr_ = false;
  cur_.clear();
  cost_ = 0;
  over_ = false;
  AnswerLines out = std::move(lines_);
  lines_.clear();
  return out;
}

AnswerLines SplitAnswerText(std::string_view bytes, std::size_t maxLen) {
  AnswerLineSplitter split(maxLen);
  (void)split.Add(bytes);  // without a budget every line is kept
  return split.Take();
}

void DropUnendedLastLine(AnswerLines& lines) {
  // Pieces the splitter makes are never empty, so back() has a byte to read.
  if (!lines.empty() && lines.back().back() != '\n') lines.pop_back();
}

}  // namespace webframe
