/*
 * Converts a vector of Bar into a new TBarSeries, copying each field by index. Empty input gives
 * the value-initialized series from EmptySeries instead of a sized one.
 */
#include "bars.h"

#include "mbapi_helpers.h"

TBarSeries* EmptySeries() { return new TBarSeries{}; }

TBarSeries* ToSeries(const std::vector<Bar>& bars) {
  if (bars.empty()) return EmptySeries();
  TBarSeries* s = NewBarSeries(static_cast<std::int32_t>(bars.size()));
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    s->Date[i] = b.date;
    s->Open[i] = b.open;
    s->High[i] = b.high;
    s->Low[i] = b.low;
    s->Close[i] = b.close;
    s->Volume[i] = b.volume;
    s->OpenInt[i] = b.openInt;
  }
  return s;
}
