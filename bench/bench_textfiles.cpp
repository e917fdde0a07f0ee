// The text-file source on long files: a request for the last 100 bars costs
// about the same on a file of 1k lines and on one of 1M lines, since the
// backward scan reads the tail of the file, not the file.
//
//   bench_textfiles    the Google Benchmark set (files of one-minute bars made once)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/textstore_data.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/core/text_layout.h"
#include "plugins/source/textfiles/core/text_source.h"

namespace {

// A scanned source over one folder holding BENCH.txt of `lines` bars.
textfiles::TextFileSource& SourceOf(std::int64_t lines) {
  static std::map<std::int64_t, std::unique_ptr<textfiles::TextFileSource>> sources;
  auto& s = sources[lines];
  if (!s) {
    const std::string base = BenchFolder() + "lake" + std::to_string(lines) + "/";
    const std::string folder = base + "data";
    std::filesystem::create_directories(folder);
    if (!textstore::WriteTextLayout(folder, textstore::NoFileLayout()))
      throw std::runtime_error("cannot write the layout of " + folder);
    MakeDataFile(folder + "/BENCH.txt", lines);
    std::FILE* ini = std::fopen((base + "text.ini").c_str(), "wb");
    std::fprintf(ini, "[main]\ndirs=%s|\n", folder.c_str());
    std::fclose(ini);
    s = std::make_unique<textfiles::TextFileSource>(base);
    s->Load();
  }
  return *s;
}

void BM_LastHundredBars(benchmark::State& state) {
  const std::int64_t lines = state.range(0);
  textfiles::TextFileSource& source = SourceOf(lines);
  // The date of bar lines - 100 of the walk (one a minute from 2000-01-03).
  const TDateTime from =
      TruncDateTimeToSecond(EncodeDate(2000, 1, 3) + static_cast<double>(lines - 100) / 1440.0);
  TListRecord list{};
  char ticker[] = "BENCH";
  TSourceRequest req{&list, ticker, from, 0};
  for (auto _ : state) {
    BarSeriesPtr bars(source.GetBars(req));
    if (!bars || bars->Count != 100) state.SkipWithError("not the last 100 bars");
    benchmark::DoNotOptimize(bars.get());
  }
}
BENCHMARK(BM_LastHundredBars)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
