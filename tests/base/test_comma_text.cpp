#include <gtest/gtest.h>

#include "base/comma_text.h"

namespace {

using Names = std::vector<std::string>;

TEST(CommaText, Split) {
  const struct {
    std::string text;
    Names names;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"GAZP", {"GAZP"}},
      {"a,b,c", {"a", "b", "c"}},
      {" a , b ,c ", {"a", "b", "c"}},         // blanks around entries skipped
      {"a b,c", {"a", "b", "c"}},              // an unquoted blank separates
      {"\"a b\",c", {"a b", "c"}},             // ... unless quoted
      {"\"\"", {""}},                          // one empty entry
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},  // doubled quotes stand for one
      {"\"x,y\"", {"x,y"}},
      {"\"open, end", {"open, end"}},  // no closing quote: to the end
      {"\"ab\"cd", {"ab", "cd"}},      // text after the closing quote
      {"a,", {"a", ""}},               // a closing comma adds an entry
      {"a, ", {"a"}},                  // ... only as the very last byte
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {",", {"", ""}},
      {"Газпром,Сбер банк", {"Газпром", "Сбер", "банк"}},  // UTF-8 bytes are no blanks
      {std::string("a,b\0,c", 6), {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CommaTextSplit(c.text), c.names) << testing::PrintToString(c.text);
}

TEST(CommaText, Join) {
  const struct {
    Names names;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},  // one empty entry
      {{"", ""}, ","},
      {{"a", ""}, "a,"},
      {{"", "a"}, ",a"},
      {{"GAZP", "LKOH"}, "GAZP,LKOH"},
      {{"a b"}, "\"a b\""},              // a blank
      {{"tab\there"}, "\"tab\there\""},  // a byte below the blank
      {{"x,y"}, "\"x,y\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"Газпром", "Сбербанк"}, "Газпром,Сбербанк"},  // UTF-8 letters stay unquoted
      {{"EUR/USD", "a=b", "it's"}, "EUR/USD,a=b,it's"},
  };
  for (const auto& c : cases) EXPECT_EQ(CommaTextJoin(c.names), c.text) << testing::PrintToString(c.names);
}

TEST(CommaText, JoinedNamesReadBack) {
  const Names lists[] = {
      {""},
      {"", ""},
      {"a", "", "b", ""},
      {" lead", "trail ", "in side", "\"", "\"\"", ",", ", ,", "a\"b,c d"},
      {"Акции РФ", "Фьючерсы", "x\ry", "\x01"},
  };
  for (const Names& names : lists)
    EXPECT_EQ(CommaTextSplit(CommaTextJoin(names)), names) << CommaTextJoin(names);
}

}  // namespace
