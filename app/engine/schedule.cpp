/*
 * Computes update times in whole seconds: WindowAt finds the daily window around now from two
 * times of day, GridStepSeconds turns the setting into a step, and NextUpdateTime moves now to the
 * next grid point counted from the window's start.
 */
#include "app/engine/schedule.h"

#include <cmath>

#include "app/engine/settings.h"
#include "plugin_api/date_helpers.h"

namespace {

// Whole seconds keep the arithmetic exact: no drift over long grids.
std::int64_t ToSeconds(TDateTime t) { return std::llround(t * 86400.0); }
TDateTime FromSeconds(std::int64_t s) { return s / 86400.0; }

// The time of day of a bound, in whole minutes as the settings keep them.
std::int64_t MinuteOfDay(TDateTime t) {
  std::int64_t s = ToSeconds(t - std::floor(t));
  // A fraction that rounds up to a full day, 86400 s, folds back to minute 0.
  return (s / 60) % 1440;
}

}  // namespace

TimeWindow WindowAt(TDateTime now, TDateTime range1, TDateTime range2) {
  const std::int64_t n = ToSeconds(now);
  // Rounds toward minus infinity: n = -1 gives -86400, the previous day's start, not 0.
  const std::int64_t day = (n >= 0 ? n : n - 86399) / 86400 * 86400;
  const std::int64_t t1 = MinuteOfDay(range1) * 60, t2 = MinuteOfDay(range2) * 60;
  std::int64_t start, end;
  if (t1 < t2) {
    start = day + t1;
    end = day + t2;
    if (n >= end) {
      start += 86400;
      end += 86400;
    }
  } else if (n - day < t2) {
    // Before t2 on a window that passes midnight: t1 = 22:00, t2 = 02:00, now 01:00 gives
    // yesterday 22:00 to today 02:00.
    start = day - 86400 + t1;
    end = day + t2;
  } else {
    start = day + t1;
    end = day + 86400 + t2;
  }
  return {FromSeconds(start), FromSeconds(end)};
}

std::int64_t GridStepSeconds(int n, int unit) {
  static constexpr std::int64_t kUnit[3] = {1, 60, 3600};
  if (unit < 0 || unit > 2) unit = 1;
  return ClampGridStep(n, unit) * kUnit[unit];
}

TDateTime NextUpdateTime(TDateTime now, TDateTime range1, TDateTime range2, int n, int unit, bool strict) {
  const TimeWindow w = WindowAt(now, range1, range2);
  const std::int64_t s = ToSeconds(now), start = ToSeconds(w.start), end = ToSeconds(w.end);
  if (s <= start || s >= end) return w.start;
  const std::int64_t step = GridStepSeconds(n, unit);
  const std::int64_t passed = s - start;
  // Start 09:00, step 300, now 09:05: passed 300 gives k = 1 (09:05), or k = 2 (09:10) when
  // strict.
  std::int64_t k = strict ? passed / step + 1 : (passed + step - 1) / step;
  return FromSeconds(start + k * step);
}
