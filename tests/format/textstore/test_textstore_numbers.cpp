/*
 * Checks the text store's number readers and writers against the C library: ReadDecimalPrefix
 * against strtod, ReadWholeNumber on a table of decimal texts, and AppendFixed, AppendWhole and
 * AppendPadded against snprintf's %f and %0*d. Fixed tables pin the edge cases. Seeded random
 * loops compare every result, so a failure replays with the same inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "plugins/format/textstore/core/text_numbers.h"

using namespace textstore;

namespace {

// Passed as pointAt when no position besides '.' is meant to act as the decimal point.
constexpr std::size_t kNo = std::string_view::npos;

TEST(ReadDecimalPrefix, LongestStartThatIsANumber) {
  const struct {
    const char* text;
    std::size_t pointAt;
    double value;
  } cases[] = {
      {"1.5", kNo, 1.5},
      {" \t1.5x", kNo, 1.5},
      {"-2.25", kNo, -2.25},
      {"+3", kNo, 3},
      {".5", kNo, 0.5},
      {"5.", kNo, 5},
      {"1e3", kNo, 1000},
      {"1E-2", kNo, 0.01},
      {"1e", kNo, 1},
      {"1e+", kNo, 1},
      {"2e+x", kNo, 2},
      {"e5", kNo, 0},
      {"", kNo, 0},
      {"-", kNo, 0},
      {".", kNo, 0},
      {"abc", kNo, 0},
      {"inf", kNo, 0},
      {"nan", kNo, 0},
      {"0x10", kNo, 0},
      {"1,5", 1, 1.5},
      {"1.5,3", 3, 1.5},
      {"123456\n", kNo, 123456},
      {"\n\r 7", kNo, 7},
      {"1 000", kNo, 1},
      {"00012.50", kNo, 12.5},
  };
  // Leading blanks and line ends are skipped, then the longest prefix that is a number is read;
  // "1,5" with pointAt 1 takes the comma as the point, while "1.5,3" still gives 1.5 because the
  // number already has its point before position 3.
  for (const auto& c : cases) EXPECT_EQ(ReadDecimalPrefix(c.text, c.pointAt), c.value) << c.text;
}

// Overflow keeps its sign as HUGE_VAL, and underflow gives a zero that keeps its sign; 400 digits
// before the point or 400 zeros after it still end there.
TEST(ReadDecimalPrefix, OutOfRangeGoesToInfinityOrZero) {
  EXPECT_EQ(ReadDecimalPrefix("1e999"), HUGE_VAL);
  EXPECT_EQ(ReadDecimalPrefix("-1e999"), -HUGE_VAL);
  EXPECT_EQ(ReadDecimalPrefix("1e-999"), 0.0);
  EXPECT_TRUE(std::signbit(ReadDecimalPrefix("-1e-999")));
  EXPECT_EQ(ReadDecimalPrefix(std::string(400, '9') + ".5"), HUGE_VAL);
  EXPECT_EQ(ReadDecimalPrefix("0." + std::string(400, '0') + "1"), 0.0);
}

// Against the C library's own reading of the same grammar (the tests run in
// the C locale), on random texts of digits, points, signs and exponents.
TEST(ReadDecimalPrefix, SameAsStrtodOnRandomTexts) {
  // Seed 3 gives the same 300000 texts on every run.
  std::mt19937 rng(3);
  const char alphabet[] = "0123456789012345678901234567890123456789..--++eE \t,";
  for (int i = 0; i < 300000; ++i) {
    std::string text;
    // Lengths run from 0 to 27; sizeof alphabet - 1 leaves out the terminating NUL.
    for (int k = 0, n = static_cast<int>(rng() % 28); k < n; ++k)
      text += alphabet[rng() % (sizeof alphabet - 1)];
    const double expected = std::strtod(text.c_str(), nullptr);
    const double got = ReadDecimalPrefix(text);
    // Comparing the bytes makes -0.0 against 0.0 a failure, which == would let pass.
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << " " << got << " " << expected;
  }
}

TEST(ReadWholeNumber, DecimalOnly) {
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"12", true, 12},
      {" 12", true, 12},
      {"\t-3", true, -3},
      {"+4", true, 4},
      {"09", true, 9},
      {"12 ", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"1a", false, 0},
      {"0x1F", false, 0},
      {"$1F", false, 0},
      {" ", false, 0},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483648", true, -2147483647 - 1},
      {"99999999999999999999", false, 0},
  };
  // Blanks and a sign may lead, but nothing may follow ("12 " fails); the value must fit an int,
  // so 2147483647 and -2147483648 read while 2147483648 fails.
  for (const auto& c : cases) {
    int v = 0;
    EXPECT_EQ(ReadWholeNumber(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

std::string Fixed(double v, unsigned decimals, char point = '.') {
  std::string out;
  AppendFixed(out, v, decimals, point);
  return out;
}

// The buffer is decimals + 400 long, which holds the 309 integer digits of the largest finite
// double plus the sign and the point.
std::string Printf(double v, unsigned decimals) {
  std::vector<char> buf(decimals + 400);
  std::snprintf(buf.data(), buf.size(), "%.*f", static_cast<int>(decimals), v);
  return buf.data();
}

TEST(AppendFixed, PrintsWhatPrintfPrints) {
  const struct {
    double v;
    unsigned decimals;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.12"},  {0.375, 2, "0.38"},
      {2.5, 0, "2"},       {3.5, 0, "4"},
      {1.5, 2, "1.50"},    {-1e-6, 5, "-0.00000"},
      {-0.0, 3, "-0.000"}, {100, 0, "100"},
      {1e300, 2, nullptr}, {std::ldexp(1.0, -1074), 20, nullptr},
  };
  // A null text means the expected text comes from Printf; 0.125, 0.375, 2.5 and 3.5 are exact in
  // binary, so their ties round to even as printf does.
  for (const auto& c : cases) {
    const std::string expected = c.text ? c.text : Printf(c.v, c.decimals);
    EXPECT_EQ(Fixed(c.v, c.decimals), expected) << c.v;
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 200000; ++i) {
    float f;
    // Odd rounds take random bit patterns as floats, skipping infinities and NaNs, to reach every
    // exponent; even rounds take values within plus or minus 5000.
    if (i % 2) {
      std::uint32_t bits = static_cast<std::uint32_t>(rng());
      std::memcpy(&f, &bits, sizeof f);
      if (!std::isfinite(f)) continue;
    } else {
      f = static_cast<float>(std::uniform_real_distribution<double>(-5000, 5000)(rng));
    }
    const unsigned d = rng() % 26;
    ASSERT_EQ(Fixed(f, d), Printf(f, d)) << f << " " << d;
  }
  EXPECT_EQ(Fixed(HUGE_VAL, 2), "inf");
  EXPECT_EQ(Fixed(-HUGE_VAL, 2), "-inf");
}

// The point argument replaces '.'; with zero decimals there is no point to replace; '\0' ends the
// text at the point, so 1.25 gives "1".
TEST(AppendFixed, PointIsReplacedOrEndsTheText) {
  EXPECT_EQ(Fixed(1.5, 2, ','), "1,50");
  EXPECT_EQ(Fixed(1.5, 0, ','), "2");
  EXPECT_EQ(Fixed(1.25, 2, '\0'), "1");
  EXPECT_EQ(Fixed(1e300, 1, ','), Printf(1e300, 1).replace(Printf(1e300, 1).find('.'), 1, ","));
  // With 70000 decimals, 2.5 gives "2", the point and 70000 zeros: 70002 characters.
  EXPECT_EQ(Fixed(2.5, 70000, ',').size(), 70002u);  // any dec_n fits
}

TEST(AppendWholeAndPadded, AsPrintf) {
  for (double v : {0.0, 1234.0, -5.0, 1e20, 9.3e18, -0.0}) {
    std::string out;
    AppendWhole(out, v);
    EXPECT_EQ(out, Printf(v, 0)) << v;
  }
  // The sign counts toward the width in %0*d, so -1 at width 2 stays "-1" and -2147483648 is wider
  // than either width.
  for (int v : {-1, 5, -5, 123, 0, 2009, -2147483647 - 1}) {
    for (int w : {2, 4}) {
      std::string out;
      AppendPadded(out, v, w);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%0*d", w, v);
      EXPECT_EQ(out, buf) << v << " " << w;
    }
  }
}

}  // namespace
