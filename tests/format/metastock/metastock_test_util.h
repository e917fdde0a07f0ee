// Helpers of the MetaStock store tests: series made from generated bars
// and what a folder holds.
#ifndef MIRABAR_TESTS_FORMAT_METASTOCK_METASTOCK_TEST_UTIL_H
#define MIRABAR_TESTS_FORMAT_METASTOCK_METASTOCK_TEST_UTIL_H

#include <map>
#include <string>
#include <vector>

#include "plugin_api/mbapi.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/format/metastock/ref_folder.h"
#include "tests/support/series_bars.h"

namespace mstest {

using msref::RefBar;

// count bars from the date-time given, step seconds apart, prices that the
// MBF form holds exactly (multiples of 1/64 below 2^17).
std::vector<RefBar> Bars(std::int64_t fromSeconds, int count, std::int64_t stepSeconds = 86400,
                         float base = 100);
BarSeriesPtr Series(const std::vector<RefBar>& bars);
// The bars of a series, dates in whole seconds.
std::vector<RefBar> BarsOf(const TBarSeries* s);
// The bars as a layout keeps them: the columns it lacks are 0, and a daily
// layout keeps the day only.
std::vector<RefBar> AsStored(std::vector<RefBar> bars, char period, int fields);

// What the store reads for a ticker (nothing when it gives null).
std::vector<RefBar> StoredBars(const std::string& dir, const std::string& ticker);

// Every plain file of the folder and its bytes (temporaries start with '.').
std::map<std::string, std::string> Snapshot(const std::string& dir);
void Restore(const std::string& dir, const std::map<std::string, std::string>& files);
// Hidden files left in the folder.
std::vector<std::string> Leftovers(const std::string& dir);

}  // namespace mstest

#endif
