#include <gtest/gtest.h>

#include "plugin_api/text_fields.h"

namespace {

using Fields = std::vector<std::string>;

TEST(SplitFields, DelimitedRule) {
  const struct {
    const char* text;
    char delim;
    Fields out;
  } cases[] = {
      {"a,b,c", ',', {"a", "b", "c"}},
      {"a,,1", ',', {"a", "", "1"}},         // two delimiters enclose an empty field
      {"a,b,", ',', {"a", "b", ""}},         // a closing delimiter adds one
      {"a,b, ", ',', {"a", "b"}},            // ... only when it is the very last character
      {"  a , b\n", ',', {"a", "b"}},        // blanks around fields and the LF are dropped
      {"a b,c", ',', {"a", "b", "c"}},       // a blank ends a field
      {"a  b\t\tc", ' ', {"a", "b", "c"}},   // blank delimiters never give empty fields
      {"\"x,y\",z", ',', {"x,y", "z"}},      // quotes enclose the delimiter
      {"\"a\"\"b\",c", ',', {"a\"b", "c"}},  // a doubled quote stands for one
      {"\"open,end", ',', {"open,end"}},     // no closing quote: to the end
      {"\"ab\"cd,e", ',', {"ab", "cd", "e"}},
      {"", ',', {}},
      {"   ", ',', {}},
      {",", ',', {"", ""}},
      {"01/02/09", '/', {"01", "02", "09"}},
      {"Ыa,б", ',', {"Ыa", "б"}},  // bytes above 127 are not blanks
  };
  for (const auto& c : cases) EXPECT_EQ(SplitFields(c.text, c.delim), c.out) << c.text;
}

TEST(SplitFields, StopsAtNul) {
  std::string s("a,b\0,c", 6);
  EXPECT_EQ(SplitFields(s, ','), (Fields{"a", "b"}));
}

TEST(SanitizeFileName, ReplacesTheNineCharacters) {
  EXPECT_EQ(SanitizeFileName("a/b\\c:d*e?f<g>h|i"), "a-b-c-d-e-f-g-h-i");
  EXPECT_EQ(SanitizeFileName("«RU»"), "-RU»");
  EXPECT_EQ(SanitizeFileName("ЫЫ"), "ЫЫ");  // D0 AB is a letter, not "«"
  EXPECT_EQ(SanitizeFileName("../x"), "..-x");
  EXPECT_EQ(SanitizeFileName("EUR/USD"), "EUR-USD");
  EXPECT_EQ(SanitizeFileName("GAZP"), "GAZP");
}

}  // namespace
