/*
 * Copies parsed bars into the plug-in contract's column series, putting bar i at position i of
 * every column.
 */
#include "plugins/source/sourcecommon/bars.h"

#include "plugin_api/mbapi_helpers.h"

namespace sourcecommon {

BarSeriesPtr EmptySeries() { return BarSeriesPtr(new TBarSeries{}); }

BarSeriesPtr ToSeries(const std::vector<Bar>& bars) {
  // Empty input never asks NewBarSeries for a series of zero columns.
  if (bars.empty()) return EmptySeries();
  // The count is narrowed to the contract's 32-bit size.
  BarSeriesPtr s(NewBarSeries(static_cast<std::int32_t>(bars.size())));
  // A failed allocation reaches the caller as null.
  if (!s) return nullptr;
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

}  // namespace sourcecommon
