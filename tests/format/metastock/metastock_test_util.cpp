/*
 * Builds the data the MetaStock store tests compare: generated reference bars, their conversion to
 * and from bar series through SeriesOfBars and BarsOfSeries, and the reduced form a given layout
 * keeps. Folder snapshots, restores and hidden-file listings are handed to shared support
 * functions. RefBar counts time in whole seconds, while the series counts whole days plus a
 * fraction of a day, and BarsOf rounds back to the same seconds.
 */
#include "tests/format/metastock/metastock_test_util.h"

#include <cmath>
#include <filesystem>

#include "plugins/format/metastock/core/ms_store.h"
#include "tests/support/temp_dir.h"

namespace mstest {

namespace fs = std::filesystem;

std::vector<RefBar> Bars(std::int64_t fromSeconds, int count, std::int64_t stepSeconds, float base) {
  std::vector<RefBar> out;
  for (int i = 0; i < count; ++i) {
    RefBar b;
    b.seconds = fromSeconds + i * stepSeconds;
    // i % 997 wraps the price back to base every 997 bars. With base 100, bar 3 gets 100 + 3/64 =
    // 100.046875, and its high, low and close stay exact halves and units away from it.
    const float p = base + static_cast<float>(i % 997) / 64.0f;
    b.open = p;
    b.high = p + 1;
    b.low = p - 1;
    b.close = p + 0.5f;
    b.volume = static_cast<float>(1000 + i % 5000);
    b.openInt = static_cast<float>(i % 300);
    out.push_back(b);
  }
  return out;
}

// Seconds are split into whole days plus a fraction of a day. For example, 2 * 86400 + 43200
// seconds becomes 2.5.
BarSeriesPtr Series(const std::vector<RefBar>& bars) {
  std::vector<SeriesBar> rows;
  for (const RefBar& b : bars)
    rows.push_back({static_cast<double>(b.seconds / 86400) + static_cast<double>(b.seconds % 86400) / 86400.0,
                    b.open, b.high, b.low, b.close, b.volume, b.openInt});
  return SeriesOfBars(rows);
}

// llround of date * 86400 undoes the split. It recovers whole seconds even when the fraction of
// the day is not exact in a double.
std::vector<RefBar> BarsOf(const TBarSeries* s) {
  std::vector<RefBar> out;
  for (const SeriesBar& b : BarsOfSeries(s))
    out.push_back({std::llround(b.date * 86400.0), b.open, b.high, b.low, b.close, b.volume, b.openInt});
  return out;
}

// Daily layouts lose the time of day. 5-field daily and 6-field intraday layouts lose open, and
// only 7-field daily and 8-field intraday layouts keep open interest. For example, period 'I' with
// 7 fields keeps the time and open but zeroes openInt.
std::vector<RefBar> AsStored(std::vector<RefBar> bars, char period, int fields) {
  const bool intraday = period == 'I';
  for (RefBar& b : bars) {
    if (!intraday) b.seconds -= b.seconds % 86400;
    if ((!intraday && fields == 5) || (intraday && fields == 6)) b.open = 0;
    if ((!intraday && fields != 7) || (intraday && fields != 8)) b.openInt = 0;
  }
  return bars;
}

std::vector<RefBar> StoredBars(const std::string& dir, const std::string& ticker) {
  BarSeriesPtr s(metastock::StoreRead(dir, ticker));
  return BarsOf(s.get());
}

std::map<std::string, std::string> Snapshot(const std::string& dir) { return FolderSnapshot(dir); }

void Restore(const std::string& dir, const std::map<std::string, std::string>& files) {
  RestoreFolder(dir, files);
}

std::vector<std::string> Leftovers(const std::string& dir) { return HiddenFiles(dir); }

}  // namespace mstest
