// The lines of a vendor's answer, read as text files were read where the
// format comes from: CR LF becomes LF first, then the text is cut into pieces
// of at most maxLen bytes, each ending after its LF. So a longer line becomes
// two or more pieces, and a piece keeps its LF (SplitFields never lets a line
// end reach a field); the last line of a file without a final LF has none.
#ifndef MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_ANSWER_LINES_H
#define MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_ANSWER_LINES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace webframe {

using AnswerLines = std::vector<std::string>;

inline constexpr std::size_t kAnswerLineMax = 299;

// Cuts an answer into its lines as its bytes arrive, and counts what the
// lines take in memory: a short line costs far more than its bytes (an
// answer of newlines would take tens of times its size), so a cap on the
// bytes alone bounds nothing.
class AnswerLineSplitter {
 public:
  // What one line costs besides its bytes: the string, the list's room for
  // it as the list grows, and the allocator's header of a longer one.
  static constexpr std::size_t kLineOverhead = 2 * sizeof(std::string) + 16;

  // budget: the most the lines may cost, 0 for no bound.
  explicit AnswerLineSplitter(std::size_t maxLen = kAnswerLineMax, std::uint64_t budget = 0);

  // False once the lines would cost more than the budget; what comes after
  // is not kept.
  [[nodiscard]] bool Add(std::string_view bytes);
  bool OverBudget() const { return over_; }
  std::uint64_t Cost() const { return cost_; }
  // The lines, the unended last piece included; the splitter starts again.
  AnswerLines Take();

 private:
  void Put(char c);
  void EndLine();

  std::size_t maxLen_;
  std::uint64_t budget_;
  std::uint64_t cost_ = 0;
  bool over_ = false;
  bool heldCr_ = false;  // a CR at the end of the bytes so far: an LF may follow
  std::string cur_;      // the line being read, its room kept from line to line
  AnswerLines lines_;
};

AnswerLines SplitAnswerText(std::string_view bytes, std::size_t maxLen = kAnswerLineMax);
// Drops the last line when it has no line end: the piece a transfer cut
// short may end inside a number, which would be read as a wrong value.
void DropUnendedLastLine(AnswerLines& lines);

}  // namespace webframe

#endif
