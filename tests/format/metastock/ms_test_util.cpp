/*
 * Builds the data and requests the MetaStock store tests use: generated reference bars, bar series
 * filled from them column by column, bars read back from a series, and the reduced form a given
 * layout keeps. Request fills a format request for a folder and ticker. Folder snapshots, restores
 * and hidden-file listings are handed to shared support functions. Time is whole seconds in RefBar
 * and days plus a fraction of a day in a series, and BarsOf rounds back to the same seconds.
 */
#include "tests/format/metastock/ms_test_util.h"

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
    const float p = base + static_cast<float>(i % 997) / 64.0f;
    b.open = p;
    b.high = p + 1;
    b.low = p - 1;
    b.close = p + 0.5f;
    b.volume = static_cast<float>(1000 + i % 5000);
    // Volume cycles from 1000 to 5999 and open interest from 0 to 299, so neighbouring bars differ
    // in every column.
    b.openInt = static_cast<float>(i % 300);
    out.push_back(b);
  }
  return out;
}

BarSeriesPtr Series(const std::vector<RefBar>& bars) {
  // One series sized to the bars. Each date is whole days plus the fraction of the day: 129600
  // seconds becomes 1 + 43200 / 86400 = 1.5.
  BarSeriesPtr s(NewBarSeries(static_cast<std::int32_t>(bars.size())));
  for (std::size_t i = 0; i < bars.size(); ++i) {
    s->Date[i] =
        static_cast<double>(bars[i].seconds / 86400) + static_cast<double>(bars[i].seconds % 86400) / 86400.0;
    s->Open[i] = bars[i].open;
    s->High[i] = bars[i].high;
    s->Low[i] = bars[i].low;
    s->Close[i] = bars[i].close;
    s->Volume[i] = bars[i].volume;
    s->OpenInt[i] = bars[i].openInt;
  }
  return s;
}

// The s && test in the loop makes a null series give an empty vector. llround turns date * 86400
// back into whole seconds despite double rounding.
std::vector<RefBar> BarsOf(const TBarSeries* s) {
  std::vector<RefBar> out;
  for (std::int32_t i = 0; s && i < s->Count; ++i)
    out.push_back({std::llround(s->Date[i] * 86400.0), s->Open[i], s->High[i], s->Low[i], s->Close[i],
                   s->Volume[i], s->OpenInt[i]});
  return out;
}

// Daily periods drop the time of day. The open is zero where the layout lacks it (5-field daily,
// 6-field intraday), and open interest is kept only by 7-field daily and 8-field intraday layouts.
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

// Dir and ticker are copied into the request's fixed fields. The data pointer is stored as given,
// and the caller keeps it alive for as long as the request is used.
TFormatRequest Request(const std::string& dir, const std::string& ticker, void* data) {
  TFormatRequest r{};
  CopyFixed255(r.Dir, dir);
  CopyFixed255(r.Ticker, ticker);
  r.Data = data;
  return r;
}

std::map<std::string, std::string> Snapshot(const std::string& dir) { return FolderSnapshot(dir); }

void Restore(const std::string& dir, const std::map<std::string, std::string>& files) {
  RestoreFolder(dir, files);
}

std::vector<std::string> Leftovers(const std::string& dir) { return HiddenFiles(dir); }

}  // namespace mstest
