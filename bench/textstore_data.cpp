/*
 * Produces repeatable bar data for the text store benchmarks and the temporary folder they work
 * in. WalkBars makes a series from a seed fixed by its first index, and MakeDataFile formats such
 * series line by line into one file. BenchFolder and BenchRequest point every request at the same
 * private folder.
 */
#include "bench/textstore_data.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "plugin_api/date_helpers.h"
#include "plugins/format/textstore/core/text_layout.h"
#include "plugins/format/textstore/core/text_write.h"

using namespace textstore;

BarSeriesPtr WalkBars(std::int64_t first, std::int32_t count) {
  BarSeriesPtr s(NewBarSeries(count));
  // The seed and the starting price depend only on first, so a call gives the same bars on every
  // run; first 1234 starts at 100 + 234/100 = 102.34.
  std::mt19937_64 rng(static_cast<std::uint64_t>(first) * 7919 + 1);
  std::normal_distribution<double> step(0, 0.05);
  double price = 100 + static_cast<double>(first % 1000) / 100;
  const double start = EncodeDate(2000, 1, 3);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t n = first + i;
    // Bar n lies n minutes after the start date, cut to the second.
    s->Date[i] = TruncDateTimeToSecond(start + static_cast<double>(n) / 1440.0);
    const double open = price;
    // The walk is kept at 1.0 or above; open and close are rounded to cents, and high and low sit
    // 0.01 beyond them.
    price = std::max(1.0, price + step(rng));
    s->Open[i] = static_cast<float>(std::round(open * 100) / 100);
    s->Close[i] = static_cast<float>(std::round(price * 100) / 100);
    s->High[i] = std::max(s->Open[i], s->Close[i]) + 0.01f;
    s->Low[i] = std::min(s->Open[i], s->Close[i]) - 0.01f;
    s->Volume[i] = static_cast<float>(rng() % 100000);
  }
  return s;
}

void MakeDataFile(const std::string& path, std::int64_t bars) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  const TextLayout layout = NoFileLayout();
  LineFormatter fmt(layout, "BENCH", true);
  std::string buf;
  // Bars go out in chunks of 100000, reusing buf, so memory stays bounded by one chunk.
  for (std::int64_t at = 0; at < bars; at += 100000) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(100000, bars - at));
    BarSeriesPtr s = WalkBars(at, n);
    buf.clear();
    for (std::int32_t i = 0; i < n; ++i) fmt.AppendBar(*s, i, buf);
    std::fwrite(buf.data(), 1, buf.size(), f);
  }
  std::fclose(f);
}

namespace {
struct Folder {
  std::string path;
  Folder() {
    const char* base = std::getenv("MB_BENCH_DIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/mbbench.XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // The trailing slash lets callers append file names directly.
    path = tmpl + "/";
  }
  ~Folder() {
    if (std::getenv("MB_BENCH_KEEP")) return;  // for a profiler's look afterwards
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::string& BenchFolder() {
  // Made on first use and removed at program exit by Folder's destructor.
  static Folder folder;
  return folder.path;
}

TFormatRequest BenchRequest(const std::string& ticker, void* data) {
  TFormatRequest r{};
  CopyFixed255(r.Dir, BenchFolder());
  CopyFixed255(r.Ticker, ticker);
  r.Data = data;
  return r;
}
