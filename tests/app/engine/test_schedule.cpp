// The schedule of the automatic update, as pure arithmetic.
#include <gtest/gtest.h>

#include "app/engine/schedule.h"
#include "plugin_api/date_helpers.h"

namespace {

double T(int h, int m, int s = 0) { return (h * 3600 + m * 60 + s) / 86400.0; }
TDateTime At(int day, int h, int m, int s = 0) { return EncodeDate(2009, 3, day) + T(h, m, s); }

TEST(Schedule, NextUpdateTimeInAndAroundTheWindow) {
  const struct {
    TDateTime now;
    double r1, r2;
    int n, unit;
    TDateTime next;
  } cases[] = {
      {At(10, 12, 2), T(10, 30), T(19, 0), 5, 1, At(10, 12, 5)},
      {At(10, 8, 0), T(10, 30), T(19, 0), 5, 1, At(10, 10, 30)},
      {At(10, 20, 0), T(10, 30), T(19, 0), 5, 1, At(11, 10, 30)},
      {At(10, 23, 10), T(22, 0), T(2, 0), 30, 1, At(10, 23, 30)},
      // After midnight the window that began yesterday goes on.
      {At(11, 0, 10), T(22, 0), T(2, 0), 30, 1, At(11, 0, 30)},
      {At(11, 1, 45), T(22, 0), T(2, 0), 30, 1, At(11, 2, 0)},
      {At(11, 3, 0), T(22, 0), T(2, 0), 30, 1, At(11, 22, 0)},
      // Equal bounds: a window of 24 hours from 10:00.
      {At(10, 15, 7), T(10, 0), T(10, 0), 1, 2, At(10, 16, 0)},
      {At(10, 9, 59), T(10, 0), T(10, 0), 1, 2, At(10, 10, 0)},
      // Exactly at the start the bound is not yet inside.
      {At(10, 10, 30), T(10, 30), T(19, 0), 5, 1, At(10, 10, 30)},
      {At(10, 12, 0, 30), T(10, 30), T(19, 0), 30, 0, At(10, 12, 0, 30)},
      // A step of 0 cannot stall the grid.
      {At(10, 12, 2), T(10, 30), T(19, 0), 0, 1, At(10, 12, 2)},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(NextUpdateTime(c.now, c.r1, c.r2, c.n, c.unit), c.next, 1e-9)
        << c.now << " " << c.r1 << " " << c.r2;
}

TEST(Schedule, AfterAStartTheNextIsStrictlyLater) {
  EXPECT_NEAR(NextUpdateTime(At(10, 12, 5), T(10, 30), T(19, 0), 5, 1, true), At(10, 12, 10), 1e-9);
  EXPECT_NEAR(NextUpdateTime(At(10, 12, 5), T(10, 30), T(19, 0), 5, 1, false), At(10, 12, 5), 1e-9);
}

TEST(Schedule, GridStepsStayInRange) {
  EXPECT_EQ(GridStepSeconds(0, 0), 1);
  EXPECT_EQ(GridStepSeconds(90, 1), 59 * 60);
  EXPECT_EQ(GridStepSeconds(30, 2), 23 * 3600);
  EXPECT_EQ(GridStepSeconds(5, 7), 5 * 60);
}

// Three simulated days of ticks once a minute: every grid point of every
// window is hit once, across midnight and from one day to the next.
TEST(Schedule, ThreeDaysOfTicksHitEveryGridPoint) {
  const struct {
    double r1, r2;
    int perDay;
  } windows[] = {{T(10, 30), T(19, 0), 102}, {T(22, 0), T(2, 0), 8}};
  for (const auto& w : windows) {
    TDateTime next = 0;
    int starts = 0;
    for (int minute = 0; minute < 3 * 1440; ++minute) {
      const TDateTime now = At(10, 0, 0) + minute / 1440.0 + 1 / 86400.0;
      const TimeWindow win = WindowAt(now, w.r1, w.r2);
      if (next < win.start) next = NextUpdateTime(now, w.r1, w.r2, 5 * (w.perDay == 8 ? 6 : 1), 1);
      if (now > win.start && now < win.end && now >= next) {
        ++starts;
        next = NextUpdateTime(now, w.r1, w.r2, 5 * (w.perDay == 8 ? 6 : 1), 1, true);
      }
    }
    // The night window is entered at 00:00:01, after its 00:00 point (3), then
    // two whole nights (8 each), then 22:00 to 23:30 of the last evening (4).
    EXPECT_EQ(starts, w.perDay == 8 ? 3 + 8 + 8 + 4 : 3 * w.perDay) << w.r1;
  }
}

}  // namespace
