// Deterministic data for the text store benchmarks: a seeded random walk of
// prices, one-minute bars from 2000-01-03, whole volumes, written as the
// store writes them under a folder's default layout.
#ifndef MIRABAR_BENCH_TEXTSTORE_DATA_H
#define MIRABAR_BENCH_TEXTSTORE_DATA_H

#include <cstdint>
#include <string>

#include "plugin_api/mbapi_helpers.h"

// Bars [first, first + count) of the walk.
BarSeriesPtr WalkBars(std::int64_t first, std::int32_t count);
// A data file of `bars` bars (streamed, so 10M bars need little memory).
void MakeDataFile(const std::string& path, std::int64_t bars);
// A folder of its own under /tmp (or $MB_BENCH_DIR), removed at exit unless
// MB_BENCH_KEEP is set.
const std::string& BenchFolder();
// A request for a ticker of that folder.
TFormatRequest BenchRequest(const std::string& ticker, void* data = nullptr);

#endif
