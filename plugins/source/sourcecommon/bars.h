// Bars inside a source: parsers fill a vector, and one function turns it into
// the contract's series at the boundary.
#ifndef MIRABAR_PLUGINS_SOURCE_SOURCECOMMON_BARS_H
#define MIRABAR_PLUGINS_SOURCE_SOURCECOMMON_BARS_H

#include <vector>

#include "plugin_api/mbapi.h"
#include "plugin_api/mbapi_helpers.h"

namespace sourcecommon {

struct Bar {
  TDateTime date = 0;
  float open = 0, high = 0, low = 0, close = 0, volume = 0, openInt = 0;
};

// A new'd series with new[]'d columns holding the bars in order; an empty
// vector gives EmptySeries().
BarSeriesPtr ToSeries(const std::vector<Bar>& bars);
// Count 0 and no columns: the answer held its header line only.
BarSeriesPtr EmptySeries();

}  // namespace sourcecommon

#endif
