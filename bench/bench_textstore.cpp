// The text store on long histories: fcInfo, fcAppend, fcRead and fcWrite on
// files of one-minute bars, against the whole-file way where it differs.
//
//   bench_textstore                       the Google Benchmark set
//   bench_textstore --make-file PATH N    a data file of N bars (default layout)
//   bench_textstore --time-read PATH [PARTS]  best of 5 fcRead of PATH (at most PARTS
//                                         threads, 4 as the store): wall and CPU seconds, bars
//   bench_textstore --read-peak PATH      peak RSS of one fcRead, in a process of its own
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include "bench/textstore_data.h"
#include "plugins/format/textstore/core/text_layout.h"
#include "plugins/format/textstore/core/text_store.h"
#include "plugins/format/textstore/core/text_store_whole.h"
#include "plugins/format/textstore/text_store_plugin.h"

using namespace textstore;

namespace {

// The store as the host reaches it: the frame's dispatcher on the plug-in.
void* StoreCommand(int cmd, void* arg) {
  static textstore::TextStorePlugin store;
  return storecommon::DispatchFormatCommand(&store, cmd, arg);
}

std::string Ticker(const char* prefix, std::int64_t bars) { return prefix + std::to_string(bars); }
std::string PathOf(const std::string& ticker) { return BenchFolder() + ticker + ".txt"; }

// The data file of a ticker, made once per run.
const std::string& Ready(const std::string& ticker, std::int64_t bars) {
  static std::set<std::string> made;
  static std::string path;
  path = PathOf(ticker);
  if (made.insert(ticker).second) MakeDataFile(path, bars);
  return path;
}

void BM_Info(benchmark::State& state) {
  const std::string ticker = Ticker("B", state.range(0));
  Ready(ticker, state.range(0));
  for (auto _ : state) {
    TFormatRequest r = BenchRequest(ticker);
    StoreCommand(fcInfo, &r);
    std::free(r.Data);
  }
}
BENCHMARK(BM_Info)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_InfoWholeFile(benchmark::State& state) {
  const std::string& path = Ready(Ticker("B", state.range(0)), state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(WholeInfoOfFile(path, NoFileLayout()));
}
BENCHMARK(BM_InfoWholeFile)->Arg(1000000)->Unit(benchmark::kMillisecond);

// fcRead as the host calls it: long files are read by up to four threads.
// Time is wall time, CPU time that of all threads.
void BM_Read(benchmark::State& state) {
  const std::string ticker = Ticker("B", state.range(0));
  Ready(ticker, state.range(0));
  for (auto _ : state) {
    TFormatRequest r = BenchRequest(ticker);
    FreeBarSeries(static_cast<TBarSeries*>(StoreCommand(fcRead, &r)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Read)->Arg(1000000)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// The same read on one core.
void BM_ReadOneCore(benchmark::State& state) {
  const std::string& path = Ready(Ticker("B", state.range(0)), state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ReadBarsFile(path, NoFileLayout(), ReadSplit{1 << 18, 1}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadOneCore)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReadWholeFile(benchmark::State& state) {
  const std::string& path = Ready(Ticker("B", state.range(0)), state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(WholeReadBarsFile(path, NoFileLayout()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadWholeFile)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  BarSeriesPtr bars = WalkBars(0, static_cast<std::int32_t>(state.range(0)));
  const std::string ticker = Ticker("W", state.range(0));
  for (auto _ : state) {
    TFormatRequest r = BenchRequest(ticker, bars.get());
    StoreCommand(fcWrite, &r);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Write)->Arg(1000000)->Unit(benchmark::kMillisecond);

// 100 bars onto a long file, as an update sends them:
//   0 new: all behind the last stored bar;
//   1 again: the last 50 stored bars unchanged, then 50 new;
//   2 changed: the last 100 stored bars with other prices (the file is rewritten);
//   3 last changed: the last stored bar with another price (it was stored while
//     it formed), then 99 new: the usual answer, merged by replacing the tail.
void Append100(benchmark::State& state, bool wholeFile) {
  const std::int64_t n = state.range(0);
  const int mode = static_cast<int>(state.range(1));
  const std::string ticker = Ticker(wholeFile ? "P" : "A", n) + "_" + std::to_string(mode);
  MakeDataFile(PathOf(ticker), n);
  // The stored bars themselves only where the new ones repeat some.
  BarSeriesPtr stored = mode == 1 ? WalkBars(0, static_cast<std::int32_t>(n)) : nullptr;
  std::int64_t next = n;  // bars [0, next) are stored
  if (mode == 0 && !wholeFile) {
    // The first merge into a file made by another program looks once at its
    // line ends; the store's own files, as an update run meets them, not.
    BarSeriesPtr first = WalkBars(next, 100);
    TFormatRequest r = BenchRequest(ticker, first.get());
    StoreCommand(fcAppend, &r);
    next += 100;
  }
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::int64_t back = mode == 2 ? 100 : mode == 1 ? 50 : mode == 3 ? 1 : 0;
    BarSeriesPtr bars = WalkBars(next - back, 100);
    if (mode == 1) {  // the first 50 as stored
      for (int i = 0; i < 50; ++i) {
        const auto k = static_cast<std::size_t>(n - 50 + i);
        bars->Date[i] = stored->Date[k], bars->Open[i] = stored->Open[k];
        bars->High[i] = stored->High[k], bars->Low[i] = stored->Low[k];
        bars->Close[i] = stored->Close[k], bars->Volume[i] = stored->Volume[k];
      }
    }
    // Each round other prices than the round before, so every merge changes what is stored.
    const float delta = (++round % 2) ? 0.01f : 0.02f;
    if (mode == 2)
      for (int i = 0; i < 100; ++i) bars->Close[i] += delta;
    if (mode == 3) bars->Close[0] += delta;
    state.ResumeTiming();
    TFormatRequest r = BenchRequest(ticker, bars.get());
    if (wholeFile) {
      if (!WholeAppendBarsFile(PathOf(ticker), NoFileLayout(), ticker, bars.get())) {
        state.SkipWithError("the merge wrote nothing");
        break;
      }
    } else {
      StoreCommand(fcAppend, &r);
    }
    state.PauseTiming();
    if (mode == 1) {
      for (int i = 0; i < 50; ++i) {
        const auto k = static_cast<std::size_t>(n - 50 + i);
        stored->Date[k] = bars->Date[50 + i], stored->Open[k] = bars->Open[50 + i];
        stored->High[k] = bars->High[50 + i], stored->Low[k] = bars->Low[50 + i];
        stored->Close[k] = bars->Close[50 + i], stored->Volume[k] = bars->Volume[50 + i];
      }
    }
    next += 100 - back;
    state.ResumeTiming();
  }
  state.SetLabel(mode == 0 ? "new" : mode == 1 ? "again" : mode == 2 ? "changed" : "last changed");
}

void BM_Append100(benchmark::State& state) { Append100(state, false); }
// 1k against 10M bars: a merge behind the end reads no more of a long file
// than of a short one (the first merge after the file was made elsewhere
// looks at its line ends once).
BENCHMARK(BM_Append100)
    ->Args({1000, 0})
    ->Args({1000000, 0})
    ->Args({10000000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 2})
    ->Args({1000, 3})
    ->Args({10000000, 3})
    ->Unit(benchmark::kMillisecond);

void BM_Append100WholeFile(benchmark::State& state) { Append100(state, true); }
BENCHMARK(BM_Append100WholeFile)->Args({1000000, 2})->Unit(benchmark::kMillisecond);

std::string SelfPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Peak memory of fcRead in a fresh process, against the series it returns
// (8 + 6 * 4 bytes a bar).
void BM_ReadPeakMemory(benchmark::State& state) {
  const std::string& path = Ready(Ticker("B", state.range(0)), state.range(0));
  double peakKb = 0, seriesKb = 0;
  for (auto _ : state) {
    const std::string cmd = "'" + SelfPath() + "' --read-peak '" + path + "'";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p || std::fscanf(p, "%lf %lf", &peakKb, &seriesKb) != 2) state.SkipWithError("no answer");
    if (p) pclose(p);
  }
  state.counters["peak_MB"] = peakKb / 1024;
  state.counters["series_MB"] = seriesKb / 1024;
  state.counters["peak_per_series"] = seriesKb > 0 ? peakKb / seriesKb : 0;
}
BENCHMARK(BM_ReadPeakMemory)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kSecond);

int ReadPeak(const char* path) {
  BarSeriesPtr s(ReadBarsFile(path, NoFileLayout()));
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double seriesKb = s ? s->Count * 32.0 / 1024 : 0;
  std::printf("%ld %.0f\n", ru.ru_maxrss, seriesKb);
  return s ? 0 : 1;
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Best of 5: wall seconds, CPU seconds, bars. parts: at most so many threads.
int TimeRead(const char* path, std::size_t parts) {
  double bestWall = 1e9, bestCpu = 1e9;
  std::int32_t count = 0;
  for (int k = 0; k < 5; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuSeconds();
    BarSeriesPtr s(ReadBarsFile(path, NoFileLayout(), ReadSplit{ReadSplit{}.barsPerPart, parts}));
    bestCpu = std::min(bestCpu, CpuSeconds() - c0);
    bestWall =
        std::min(bestWall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    count = s ? s->Count : 0;
  }
  std::printf("%.6f %.6f %d\n", bestWall, bestCpu, count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read-peak") == 0) return ReadPeak(argv[2]);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--time-read") == 0)
    return TimeRead(argv[2], argc == 4 ? std::strtoul(argv[3], nullptr, 10) : ReadSplit{}.maxParts);
  if (argc == 4 && std::strcmp(argv[1], "--make-file") == 0) {
    MakeDataFile(argv[2], std::atoll(argv[3]));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
