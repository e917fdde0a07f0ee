/*
 * Checks the shared date helpers: rounding halves away from zero, rounding or truncating a
 * date-time to whole seconds, encoding and decoding days at calendar edges, and the zero returned
 * for values no date has. The last test sweeps every day from 1900 to 2100 at chosen millisecond
 * offsets. It compares the helpers' results with seconds worked out independently by std::lround
 * and integer division.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin_api/date_helpers.h"

namespace {

// Every input is built the same way, so that ties land where the examples expect.
double At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  // Milliseconds are summed first and divided once by 86400000, so values built here match the
  // examples bit for bit.
  return EncodeDate(y, mo, d) + (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / 86400000.0;
}

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
  const struct {
    double in, out;
  } cases[] = {{0.5, 1},     {-0.5, -1},  {1.5, 2}, {-1.5, -2},    {2.5, 3}, {-2.5, -3},
               {0.49999, 0}, {2.4999, 2}, {0, 0},   {-0.49999, 0}, {7, 7},   {-7, -7}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfAway(c.in), c.out) << c.in;
}

TEST(RoundDateTimeToSecond, Examples) {
  // 0.75 rounds to 0 while 1.75 is kept whole, so a time on day 0 does not survive rounding.
  EXPECT_EQ(RoundDateTimeToSecond(0.75), 0.0);
  EXPECT_EQ(RoundDateTimeToSecond(1.75), 1.75);
  EXPECT_EQ(RoundDateTimeToSecond(At(2009, 3, 1, 10, 0, 0, 400)), At(2009, 3, 1, 10, 0, 0));
  // 10:00:00.500 is a tie, so it rounds up to second 36001 of the day.
  EXPECT_EQ(RoundDateTimeToSecond(At(2009, 3, 1, 10, 0, 0, 500)), EncodeDate(2009, 3, 1) + 36001 / 86400.0);
  // 23:59:59.600 rounds into the next day, so the date carries to 2010-01-01.
  EXPECT_EQ(RoundDateTimeToSecond(At(2009, 12, 31, 23, 59, 59, 600)), EncodeDate(2010, 1, 1));
  EXPECT_EQ(RoundDateTimeToSecond(0.0), 0.0);
}

TEST(TruncDateTimeToSecond, Examples) {
  const int d = EncodeDate(2009, 3, 1);
  EXPECT_EQ(TruncDateTimeToSecond(At(2009, 3, 1, 10, 0, 0, 999)), EncodeDateTime(2009, 3, 1, 10, 0, 0));
  // The time is taken to the nearest millisecond first.
  EXPECT_EQ(TruncDateTimeToSecond(d + (36059999.6) / 86400000.0), EncodeDateTime(2009, 3, 1, 10, 1, 0));
  EXPECT_EQ(TruncDateTimeToSecond(0.0), 0.0);
  // 23:59:59.9997 first rounds to 86400000 milliseconds, so truncation then lands on the next
  // midnight.
  EXPECT_EQ(TruncDateTimeToSecond(d + 86399999.7 / 86400000.0), EncodeDate(2009, 3, 2));
}

TEST(DateHelpers, CalendarEdgesKeepTheirDay) {
  const int dates[][3] = {{1900, 2, 28}, {1900, 3, 1},   {2000, 2, 29}, {2100, 2, 28},
                          {2100, 3, 1},  {1899, 12, 31}, {9999, 12, 31}};
  for (const auto& dt : dates) {
    int day = EncodeDate(dt[0], dt[1], dt[2]);
    int y, m, dd;
    DecodeDate(day, y, m, dd);
    EXPECT_EQ(y * 10000 + m * 100 + dd, dt[0] * 10000 + dt[1] * 100 + dt[2]);
    double x = At(dt[0], dt[1], dt[2], 12, 34, 56, 250);
    // A mid-day time never moves either result off its own day, even at these edges.
    EXPECT_EQ(std::trunc(RoundDateTimeToSecond(x)), day);
    EXPECT_EQ(std::trunc(TruncDateTimeToSecond(x)), day);
  }
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1, 1, 1), kFirstDay);
  EXPECT_EQ(EncodeDate(9999, 12, 31), kLastDay);
  // 1900 is divisible by 100 but not by 400, so it has no February 29; 2000 does.
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
}

TEST(DateHelpers, ValuesThatAreNoDateGiveZero) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        1e20,
                        -1e20,
                        2958466.5};
  for (double x : bad) {
    EXPECT_EQ(RoundDateTimeToSecond(x), 0.0) << x;
    EXPECT_EQ(TruncDateTimeToSecond(x), 0.0) << x;
  }
}

// Over every day of 1900..2100: rounding lands on day + nearest second, with
// the midnight carry; truncation lands on day + whole seconds; both are
// fixed points on whole seconds; decode/encode round-trips.
TEST(DateHelpers, PropertyOverEveryDay1900To2100) {
  const int first = EncodeDate(1900, 1, 1), last = EncodeDate(2100, 12, 31);
  // Milliseconds chosen to stay clear of exact ties.
  const int offsets[] = {0, 1, 499, 501, 999, 43200123, 86399400, 86399600, 86399999};
  for (int day = first; day <= last; ++day) {
    int y, m, d;
    DecodeDate(day, y, m, d);
    ASSERT_TRUE(IsValidDate(y, m, d));
    ASSERT_EQ(EncodeDate(y, m, d), day);
    for (int ms : offsets) {
      const double x = day + ms / 86400000.0;
      // Expected seconds: 499 ms gives 0, 501 ms gives 1, and 86399600 ms gives 86400, which must
      // carry to exactly day + 1.
      const long secsRounded = std::lround(ms / 1000.0);
      const double rounded = RoundDateTimeToSecond(x);
      if (secsRounded >= 86400)
        ASSERT_EQ(rounded, day + 1.0);
      else
        ASSERT_NEAR(rounded, day + secsRounded / 86400.0, 1e-9) << day << " " << ms;
      // A value already on a whole second must come back unchanged.
      ASSERT_EQ(RoundDateTimeToSecond(rounded), rounded);
      // Integer division drops the milliseconds: 86399999 gives 86399 whole seconds, with no
      // carry.
      const int whole = ms / 1000;
      const double truncated = TruncDateTimeToSecond(x);
      // A tolerance is used because day + whole / 86400 may differ from the helper's result in the
      // last bits.
      ASSERT_NEAR(truncated, day + whole / 86400.0, 1e-9) << day << " " << ms;
      ASSERT_EQ(TruncDateTimeToSecond(truncated), truncated);
    }
  }
}

}  // namespace
