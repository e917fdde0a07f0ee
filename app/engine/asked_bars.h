// What a source answered, checked before any of it reaches a store, and what
// a store kept, checked after it was asked to write. The update workers and
// the period download both go through here.
//
// A store merges from the first bar it is given: one bar older than asked
// would replace the whole stored history, one dated 31/12/9999 would make
// every later update ask from 30/12/9999. So only bars inside the request are
// kept, never one after now + 1 day, never a price or volume that is not a
// finite number of sane size; and an answer out of date order is unusable.
// Pure functions, safe from any thread.
#ifndef MIRABAR_APP_ENGINE_ASKED_BARS_H
#define MIRABAR_APP_ENGINE_ASKED_BARS_H

#include "app/engine/plugin_calls.h"
#include "plugin_api/mbapi_helpers.h"

// What a request asked for.
struct AskedSpan {
  TDateTime from = 0;  // the first day asked; its time of day does not narrow it
  TDateTime to = 0;    // the last day asked, all of it; 0: up to now
  TDateTime now = 0;   // no bar is later than now + 1 day
  bool ticks = false;  // ticks may share a time; bars may not
};

enum class AnswerUse {
  Bars,        // bars remain to be stored
  NoBars,      // an answer, but nothing inside what was asked
  Disordered,  // dates not ascending: a failed try, nothing stored
};

struct CheckedAnswer {
  AnswerUse use = AnswerUse::NoBars;
  BarSeriesPtr bars;  // set exactly when use is Bars
};

// Prices, volumes and open interest beyond this are no quote (and would not
// fit a text line of the store).
inline constexpr double kMaxBarValue = 1e15;

// The bars of answer inside span, dated, with finite values of sane size.
// Dates must ascend over the whole answer (undated bars aside), strictly
// unless span.ticks. A null or empty answer gives NoBars.
[[nodiscard]] CheckedAnswer KeepAskedBars(BarSeriesPtr answer, const AskedSpan& span);

// True when what a store reports after a write holds the bars it was given:
// its range reaches over their first and last day (a store may keep days
// only). replaced: the write replaced the stored bars, so the range must
// begin and end on exactly those days. A store that kept nothing fails.
bool StoredHolds(const StoredTickerView& stored, const TBarSeries& bars, bool replaced);

// The first bar dated 0 (no date), or -1 when every bar has a date. Such a
// bar is never written back: a store would read it back as another day (the
// text store's "30/12/99" is 1999-12-30).
int FirstUndatedBar(const TBarSeries& s) noexcept;

#endif
