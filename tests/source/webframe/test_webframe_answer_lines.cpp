// Reading an answer as the vendors' text was read: CR LF to LF, then pieces
// of at most 299 characters that keep their LF.
#include <gtest/gtest.h>

#include "plugin_api/text_fields.h"
#include "plugins/source/webframe/core/answer_lines.h"
#include "tests/support/temp_dir.h"

using namespace webframe;

namespace {

using Lines = std::vector<std::string>;

TEST(SplitAnswerText, LineEndsAndLongLines) {
  const std::string l298(298, 'a'), l299(299, 'b'), l350(350, 'c');
  const struct {
    std::string in;
    Lines out;
  } cases[] = {
      {"a\r\nb\r\n", {"a\n", "b\n"}},
      {"a\nb", {"a\n", "b"}},
      {"", {}},
      {"a\rb\n", {"a\rb\n"}},  // a lone CR is no line end
      {l298 + "\n", {l298 + "\n"}},
      {l299 + "\n", {l299, "\n"}},  // the LF does not fit: it becomes a line of its own
      {l350, {l350.substr(0, 299), l350.substr(299)}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitAnswerText(c.in), c.out) << c.in.size();
  EXPECT_EQ(SplitAnswerText("abcdef\n", 4), (Lines{"abcd", "ef\n"}));
}

// Pieces as they arrive over the wire cut the text anywhere, a CR LF too.
TEST(AnswerLineSplitter, PiecesGiveTheLinesOfTheWholeText) {
  const std::string texts[] = {"a\r\nb\r\n", "a\rb\n", "x\r", "\r\r\n\r", std::string(300, 'z') + "\r\nq"};
  for (const std::string& text : texts) {
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      AnswerLineSplitter split;
      EXPECT_TRUE(split.Add(std::string_view(text).substr(0, cut)));
      EXPECT_TRUE(split.Add(std::string_view(text).substr(cut)));
      EXPECT_EQ(split.Take(), SplitAnswerText(text)) << text.size() << " cut at " << cut;
    }
  }
}

TEST(AnswerLineSplitter, EveryLineCostsItsOverheadAgainstTheBudget) {
  const std::uint64_t perLine = AnswerLineSplitter::kLineOverhead + 1;
  AnswerLineSplitter split(kAnswerLineMax, 10 * perLine);
  EXPECT_TRUE(split.Add(std::string(10, '\n')));
  EXPECT_EQ(split.Cost(), 10 * perLine);
  EXPECT_FALSE(split.Add("\n"));  // the eleventh empty line is over
  EXPECT_TRUE(split.OverBudget());
  EXPECT_FALSE(split.Add("more\n"));
  EXPECT_EQ(split.Take().size(), 10u);
}

TEST(SplitAnswerText, LineEndsNeverReachAField) {
  Lines lines = SplitAnswerText("12,34,\r\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(SplitFields(lines[0], ','), (Lines{"12", "34"}));
  EXPECT_EQ(SplitFields("12,34,", ','), (Lines{"12", "34", ""}));
}

}  // namespace

TEST(DropUnendedLastLine, OnlyALineWithoutItsEndGoes) {
  const struct {
    const char* text;
    std::size_t left;
  } cases[] = {{"h\n1;2\n3;4", 2}, {"h\n1;2\n", 2}, {"h", 0}, {"", 0}};
  for (const auto& c : cases) {
    AnswerLines lines = SplitAnswerText(c.text);
    DropUnendedLastLine(lines);
    EXPECT_EQ(lines.size(), c.left) << c.text;
  }
}
