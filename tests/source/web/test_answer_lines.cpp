// Reading an answer as the vendors' text was read: CR LF to LF, then pieces
// of at most 299 characters that keep their LF.
#include <gtest/gtest.h>

#include "answer_lines.h"
#include "temp_dir.h"
#include "text_fields.h"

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

TEST(SplitAnswerText, LineEndsNeverReachAField) {
  Lines lines = SplitAnswerText("12,34,\r\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(SplitFields(lines[0], ','), (Lines{"12", "34"}));
  EXPECT_EQ(SplitFields("12,34,", ','), (Lines{"12", "34", ""}));
}

TEST(ReadAnswerLines, MissingFileGivesNoLines) {
  TempDir dir;
  EXPECT_TRUE(ReadAnswerLines(dir.file("none.tmp")).empty());
  WriteFileBytes(dir.file("a.tmp"), "h\r\nx\r\n");
  EXPECT_EQ(ReadAnswerLines(dir.file("a.tmp")), (Lines{"h\n", "x\n"}));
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
