// When the automatic update runs: every so many seconds, or on a grid of
// intervals inside a daily time window (which may pass midnight).
#ifndef MIRABAR_APP_ENGINE_SCHEDULE_H
#define MIRABAR_APP_ENGINE_SCHEDULE_H

#include <cstdint>

#include "plugin_api/mbapi.h"

struct TimeWindow {
  TDateTime start, end;
};

// The daily window that contains now, or else the next one. range1 and range2
// are times of day (their date part is ignored); a window whose end is not
// after its start passes midnight, and equal bounds make a 24-hour window.
TimeWindow WindowAt(TDateTime now, TDateTime range1, TDateTime range2);

// The grid step of the time-window mode in seconds: n of the unit (0 s, 1 min,
// 2 h), n clamped to 1..59 (1..23 for hours) so that the grid always advances.
std::int64_t GridStepSeconds(int n, int unit);

// The next update of the time-window mode: inside the window the first grid
// point start + k * step at or after now (strictly after now when strict, as
// after a start), before the window its start.
TDateTime NextUpdateTime(TDateTime now, TDateTime range1, TDateTime range2, int n, int unit,
                         bool strict = false);

#endif
