/*
 * Checks the text writer's date and time texts, bar lines and header lines against exact expected
 * strings for chosen layouts. Each case starts from the no-file default layout and changes only
 * the fields it tests. Line wraps one bar in a series and formats row 0. Columns swaps in a column
 * string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <random>

#include "plugins/format/textstore/core/text_write.h"
#include "tests/format/textstore/textstore_test_util.h"

namespace {

// The bar carries 45 seconds, so forms that show seconds write 45, while the default form writes
// only 10:30.
const double kBar = At(2009, 2, 1, 10, 30, 45);

std::string Line(const TextLayout& l, const SeriesBar& b, const char* ticker = "T") {
  BarSeriesPtr s = SeriesOfBars({b});
  return FormatBarLine(*s, 0, l, ticker);
}

// columns_n defaults to the string's length; a larger n, as in the "DTOHLCV", 9 case, adds empty
// fields at the end of the line.
TextLayout Columns(const char* columns, int n = -1) {
  TextLayout l = NoFileLayout();
  l.columns = columns;
  l.columns_n = static_cast<std::uint16_t>(n < 0 ? l.columns.size() : n);
  return l;
}

TEST(FormatDateTime, FormsAndRounding) {
  TextLayout l = NoFileLayout();
  EXPECT_EQ(FormatDate(kBar, l), "01/02/09");
  EXPECT_EQ(FormatTime(kBar, l), "10:30");
  EXPECT_EQ(FormatDate(At(1999, 5, 6), l), "06/05/99");
  l.format_date = 3;
  EXPECT_EQ(FormatDate(kBar, l), "01/02/2009");
  l.format_date = 1;
  EXPECT_EQ(FormatDate(kBar, l), "02/01/09");
  l.format_date = 2;
  EXPECT_EQ(FormatDate(kBar, l), "09/02/01");
  l.format_date = 5;
  l.del_date = 0;
  EXPECT_EQ(FormatDate(kBar, l), "20090201");
  l.format_date = 7;
  EXPECT_EQ(FormatDate(kBar, l), "");
  l.format_time = 1;
  l.del_time = 0;
  EXPECT_EQ(FormatTime(kBar, l), "103045");
  l.del_time = ':';
  // 10:30:45.6 rounds to 10:30:46, so the time text comes from the rounded value, not the
  // truncated one.
  EXPECT_EQ(FormatTime(kBar + 0.6 / 86400, l), "10:30:46");
  l.format_time = 2;
  EXPECT_EQ(FormatTime(kBar, l), "");
  const TextLayout d = NoFileLayout();
  // 23:59:59.6 rounds up to the next midnight, so the date moves to 2010 and the time to 00:00
  // together.
  const double lateNight = At(2009, 12, 31, 23, 59, 59) + 0.6 / 86400;
  EXPECT_EQ(FormatDate(lateNight, d), "01/01/10");
  EXPECT_EQ(FormatTime(lateNight, d), "00:00");
}

// Every two-digit form writes the year's last two digits, whatever the century.
TEST(FormatDateTime, TwoDigitYearsAreTheLastTwoDigitsInEveryCentury) {
  struct Case {
    int year, month, day, form;
    const char* text;
  };
  // Years from 1801 to 2105 are covered, so 1801 gives 01 and 2105 gives 05 in whichever form the
  // case picks.
  const Case cases[] = {
      {1899, 12, 29, 0, "29/12/99"}, {1850, 6, 15, 1, "06/15/50"}, {1801, 1, 2, 2, "01/01/02"},
      {1900, 1, 1, 0, "01/01/00"},   {2099, 3, 4, 0, "04/03/99"},  {2105, 7, 8, 2, "05/07/08"},
  };
  TextLayout l = NoFileLayout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    l.format_date = static_cast<std::uint16_t>(c.form);
    EXPECT_EQ(FormatDate(At(c.year, c.month, c.day), l), c.text);
  }
}

// The date and time texts are those of the rounded date-time, decoded by the
// shared helpers: around midnight, half seconds, day 0 and values no date has.
TEST(FormatDateTime, SameAsDecodingTheRoundedValue) {
  TextLayout l = NoFileLayout();
  l.format_date = 5;
  l.del_date = '-';
  l.format_time = 1;
  std::mt19937_64 rng(5);
  // Fixed inputs include fractions on day 0 and day 1, a negative value, values no date has
  // (±1e300, NaN, infinity), and an exact half second before midnight.
  std::vector<double> xs = {0,
                            0.75,
                            1,
                            1.75,
                            -1.5,
                            1e300,
                            -1e300,
                            NAN,
                            INFINITY,
                            2958465.99999,
                            2958465.999999999,
                            At(2009, 12, 31, 23, 59, 59) + 0.5 / 86400};
  // Each pass adds two values on a random day: one at a random millisecond and one at an exact
  // half second, so ties get tested too.
  for (int i = 0; i < 300000; ++i) {
    const double day = static_cast<double>(rng() % 2958466);
    xs.push_back(day + static_cast<double>(rng() % 86400000) / 86400000.0);
    xs.push_back(day + (static_cast<double>(rng() % 86400) + 0.5) / 86400.0);
  }
  for (double x : xs) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms;
    // The expected texts are the decoded RoundDateTimeToSecond result, so FormatDate and
    // FormatTime must both round in that same way.
    DecodeDateTime(RoundDateTimeToSecond(x), y, mo, d, h, mi, s, ms);
    char date[64], time[64];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, mo, d);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", h, mi, s);
    ASSERT_EQ(FormatDate(x, l), date) << std::setprecision(17) << x;
    ASSERT_EQ(FormatTime(x, l), time) << std::setprecision(17) << x;
  }
}

TEST(FormatBarLine, FieldsAndSeparators) {
  // The volume 1234.5 is written as 1235, and prices get five decimals in the default layout.
  const SeriesBar b{kBar, 1, 2, 0.5f, 1.5f, 1234.5f, 7};
  const TextLayout def = NoFileLayout();
  EXPECT_EQ(Line(def, b), "01/02/09,10:30,1.00000,2.00000,0.50000,1.50000,1235\n");
  TextLayout spaced = def;
  spaced.spaces_n = 3;
  EXPECT_EQ(Line(spaced, b), "01/02/09   10:30   1.00000   2.00000   0.50000   1.50000   1235\n");
  TextLayout comma = Columns("C");
  comma.dec_n = 2;
  comma.del_decimal = ',';
  // With two decimals and ',' as the decimal mark, 1.5 becomes 1,50; with no decimals it rounds to
  // 2.
  EXPECT_EQ(Line(comma, b), "1,50\n");
  comma.dec_n = 0;
  EXPECT_EQ(Line(comma, b), "2\n");
  // X writes an empty field between the two separators.
  EXPECT_EQ(Line(Columns("DXC"), b), "01/02/09,,1.50000\n");
  EXPECT_EQ(Line(Columns("DTOHLCV", 9), b), "01/02/09,10:30,1.00000,2.00000,0.50000,1.50000,1235,,\n");
  // The ticker is written as given, slash included.
  EXPECT_EQ(Line(Columns("NUI"), b, "EUR/USD"), "EUR/USD,D,7.00000\n");
  TextLayout noDate = def;
  noDate.format_date = 7;
  // An empty date text still leaves its separator, so the line starts with a comma.
  EXPECT_EQ(Line(noDate, b).substr(0, 7), ",10:30,");
}

TEST(FormatBarLine, VolumesAndSigns) {
  const TextLayout l = Columns("VC");
  // A negative-zero close is written without a sign. A tiny negative close that rounds to zero
  // keeps its minus, and volumes of ±0.4 round to 0.
  EXPECT_EQ(Line(l, {kBar, 0, 0, 0, -0.0f, 0.4f, 0}), "0,0.00000\n");
  EXPECT_EQ(Line(l, {kBar, 0, 0, 0, -1e-7f, -0.4f, 0}), "0,-0.00000\n");
  EXPECT_EQ(Line(l, {kBar, 0, 0, 0, 0, 2.5f, 0}), "3,0.00000\n");  // halves away from zero
  EXPECT_EQ(Line(l, {kBar, 0, 0, 0, 0, -2.5f, 0}), "-3,0.00000\n");
}

TEST(FormatHeaderLine, HeaderWords) {
  EXPECT_EQ(FormatHeaderLine(NoFileLayout()), "DATE,TIME,OPEN,HIGH,LOW,CLOSE,VOLUME\n");
  // The header follows the same column rules: X gives an empty word, and the fifth field is empty.
  EXPECT_EQ(FormatHeaderLine(Columns("INUX", 5)), "OINT,TIKER,CUSTOM,,\n");
}

TEST(LineFormatter, FileFormWritesEveryLfAsCrLf) {
  const TextLayout l = Columns("NC");
  BarSeriesPtr s = SeriesOfBars({{kBar, 0, 0, 0, 1, 0, 0}});
  std::string out;
  // True selects the file form, where every LF becomes CR LF, including one inside the ticker.
  LineFormatter(l, "A", true).AppendBar(*s, 0, out);
  EXPECT_EQ(out, "A,1.00000\r\n");
  out.clear();
  LineFormatter(l, "A\nB", true).AppendBar(*s, 0, out);
  EXPECT_EQ(out, "A\r\nB,1.00000\r\n");
  out.clear();
  LineFormatter(l, "A", true).AppendHeader(out);
  EXPECT_EQ(out, "TIKER,CLOSE\r\n");
}

}  // namespace
