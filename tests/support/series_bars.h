// Series as the format tests write them and read them back: one row a bar
// with every column, and a request for one ticker of a data folder.
#ifndef MIRABAR_TESTS_SUPPORT_SERIES_BARS_H
#define MIRABAR_TESTS_SUPPORT_SERIES_BARS_H

#include <string>
#include <vector>

#include "plugin_api/mbapi.h"
#include "plugin_api/mbapi_helpers.h"

struct SeriesBar {
  double date;
  float open, high, low, close, volume, openInt;
};

// A new'd series holding the bars in order (Count 0 with columns for none).
BarSeriesPtr SeriesOfBars(const std::vector<SeriesBar>& bars);
// The bars of a series; none for null.
std::vector<SeriesBar> BarsOfSeries(const TBarSeries* s);

TFormatRequest FormatRequest(const std::string& dir, const std::string& ticker, void* data = nullptr);

#endif
