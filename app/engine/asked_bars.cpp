/*
 * Checks a source's answer before it reaches a store, and a store's report after a write.
 * KeepAskedBars first scans every dated bar for ascending order and rejects the whole answer at
 * the first fault. It then filters through KeepBars with a per-index test on the date window and
 * value sizes. StoredHolds compares day-rounded ranges: exact days for a replacing write, covering
 * days for a merge.
 */
#include "app/engine/asked_bars.h"

#include <cmath>

#include "plugin_api/date_helpers.h"

namespace {

// NaN and infinities fail isfinite, and the bound is applied to the absolute value, so -1e16 fails
// just like 1e16.
bool SaneValue(float v) { return std::isfinite(v) && std::fabs(v) < kMaxBarValue; }

bool SaneValues(const TBarSeries& s, std::int32_t i) {
  return SaneValue(s.Open[i]) && SaneValue(s.High[i]) && SaneValue(s.Low[i]) && SaneValue(s.Close[i]) &&
         SaneValue(s.Volume[i]) && SaneValue(s.OpenInt[i]);
}

// A date a bar can carry at all: finite and not the contract's "no date".
bool Dated(TDateTime d) { return std::isfinite(d) && d != 0; }

// The day of a date-time, as a store that keeps days sees it.
double Day(TDateTime t) { return std::floor(RoundDateTimeToSecond(t)); }

}  // namespace

CheckedAnswer KeepAskedBars(BarSeriesPtr answer, const AskedSpan& span) {
  CheckedAnswer out;
  if (!HasBars(answer.get())) return out;
  const TBarSeries& in = *answer;
  bool seen = false;
  TDateTime previous = 0;
  for (std::int32_t i = 0; i < in.Count; ++i) {
    const TDateTime d = in.Date[i];
    if (!Dated(d)) continue;
    // Equal dates pass only for ticks. One bar out of order makes the answer Disordered and leaves
    // out.bars null.
    if (seen && (d < previous || (d == previous && !span.ticks))) {
      out.use = AnswerUse::Disordered;
      return out;
    }
    seen = true;
    previous = d;
  }
  const TDateTime first = std::floor(span.from);
  const TDateTime latest = span.now + 1;
  // A to of 0 sets no upper day, so HUGE_VAL lets every date pass. Otherwise floor(to) + 1 keeps
  // the whole last day: to 45000.7 gives afterLast 45001.
  const TDateTime afterLast = span.to != 0 ? std::floor(span.to) + 1 : HUGE_VAL;
  out.bars = KeepBars(std::move(answer), [&](std::int32_t i) {
    const TDateTime d = in.Date[i];
    return Dated(d) && d >= first && d <= latest && d < afterLast && SaneValues(in, i);
  });
  if (out.bars) out.use = AnswerUse::Bars;
  return out;
}

bool StoredHolds(const StoredTickerView& stored, const TBarSeries& bars, bool replaced) {
  if (!HasBars(&bars) || stored.first == 0 || stored.last == 0) return false;
  const double first = Day(bars.Date[0]), last = Day(bars.Date[bars.Count - 1]);
  if (replaced) return Day(stored.first) == first && Day(stored.last) == last;
  return Day(stored.first) <= first && Day(stored.last) >= last;
}

int FirstUndatedBar(const TBarSeries& s) noexcept {
  for (int i = 0; i < s.Count; ++i)
    if (s.Date[i] == 0) return i;
  return -1;
}
