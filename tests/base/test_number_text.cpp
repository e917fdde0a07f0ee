/*
 * Tests the locale-independent number text functions: integer parsing with decimal, "0x" and "$"
 * hex forms; float parsing that accepts only a decimal point; and shortest float formatting that
 * reads back to the same value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/number_text.h"

namespace {

// A decimal value must fit in int. A hex value may use all 32 bits, so "$FFFFFFFF" reads as -1. A
// sign goes before '$', never after it. Spaces may surround the number but not split it.
TEST(ParseIntText, StrToIntForms) {
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},
      {"12", true, 12},
      {"  -7 ", true, -7},
      {"+5", true, 5},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int>::min()},
      {"0x1F", true, 31},
      {"0X1f", true, 31},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},  // hex may use all 32 bits
      {"$80000000", true, std::numeric_limits<int>::min()},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$100000000", false, 0},
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"1.5", false, 0},
      {"1,5", false, 0},
      {"12abc", false, 0},
      {"yes", false, 0},
      {"--1", false, 0},
      {"+-1", false, 0},
      {"1 2", false, 0},
      {"$-1", false, 0},
  };
  for (const auto& c : cases) {
    // The sentinel 12345 shows that a failed parse leaves the output untouched.
    int v = 12345;
    EXPECT_EQ(ParseIntText(c.text, &v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : 12345) << '"' << c.text << '"';
  }
}

// Optional sign, digits with at most one point, and an optional exponent with digits. Hex, inf,
// nan, a comma and an overflow such as 1e400 are all rejected.
TEST(ParseFloatText, PointOnlyGrammar) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5}, {" -0.25 ", true, -0.25}, {"+3", true, 3},         {".5", true, 0.5},
      {"5.", true, 5},    {"1e3", true, 1000},      {"2.5E-2", true, 0.025}, {"-1e+2", true, -100},
      {"0", true, 0},     {"1,5", false, 0},        {"", false, 0},          {".", false, 0},
      {"e5", false, 0},   {"1e", false, 0},         {"1e+", false, 0},       {"inf", false, 0},
      {"nan", false, 0},  {"0x10", false, 0},       {"1.5.2", false, 0},     {"--1", false, 0},
      {"1 5", false, 0},  {"1e400", false, 0},
  };
  for (const auto& c : cases) {
    double v = 777;
    EXPECT_EQ(ParseFloatText(c.text, &v), c.ok) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(v, c.ok ? c.value : 777) << '"' << c.text << '"';
  }
}

TEST(FormatFloatText, ShortestAndReadsBack) {
  EXPECT_EQ(FormatFloatText(0.1), "0.1");
  EXPECT_EQ(FormatFloatText(-2.5), "-2.5");
  EXPECT_EQ(FormatFloatText(3), "3");
  // Each value, one third, a tiny number, a large one with a fraction and negative zero, is
  // formatted, parsed back and compared.
  for (double v : {1.0 / 3, 1e-300, 123456789.125, -0.0}) {
    double back = 0;
    ASSERT_TRUE(ParseFloatText(FormatFloatText(v), &back)) << FormatFloatText(v);
    EXPECT_EQ(back, v);
  }
}

}  // namespace
