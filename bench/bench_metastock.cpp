// The MetaStock store: fcRead and fcWrite of whole histories (at most 65534
// bars a ticker), the record conversion alone, fcInfo against the history's
// length, and fcAppend of a few bars onto short and long histories. The
// folder lies under /tmp, or $MB_BENCH_DIR (a RAM disk such as /dev/shm
// shows the store without the disk's flushes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ms_data.h"
#include "ms_folder.h"
#include "ms_layout.h"
#include "ms_store.h"
#include "ms_store_plugin.h"
#include "textstore_data.h"

using namespace cedar;

namespace {

void* StoreCommand(int cmd, void* arg) {
  static MetaStockPlugin store(nullptr);
  return format_common::DispatchFormatCommand(&store, cmd, arg);
}

// A ticker of `bars` one-minute bars in the 8-field intraday layout, made once.
std::string Ready(std::int64_t bars) {
  static bool options = WriteOptions(BenchFolder(), MsLayout{'I', 8, 1});
  benchmark::DoNotOptimize(options);
  const std::string ticker = "M" + std::to_string(bars);
  if (StoreInfo(BenchFolder(), ticker).hasLastValues) return ticker;
  BarSeriesPtr s = WalkBars(0, static_cast<std::int32_t>(bars));
  TFormatRequest r = BenchRequest(ticker, s.get());
  StoreCommand(fcWrite, &r);
  return ticker;
}

void BarsPerSecond(benchmark::State& state, std::int64_t bars) {
  state.SetItemsProcessed(state.iterations() * bars);
  state.counters["bars/s"] = benchmark::Counter(static_cast<double>(state.iterations() * bars),
                                                benchmark::Counter::kIsRate);
}

void BM_Read(benchmark::State& state) {
  const std::string ticker = Ready(state.range(0));
  for (auto _ : state) {
    TFormatRequest r = BenchRequest(ticker);
    BarSeriesPtr s(static_cast<TBarSeries*>(StoreCommand(fcRead, &r)));
    benchmark::DoNotOptimize(s.get());
  }
  BarsPerSecond(state, state.range(0));
}
BENCHMARK(BM_Read)->Arg(kMaxBars)->Unit(benchmark::kMicrosecond);

void BM_Write(benchmark::State& state) {
  BarSeriesPtr s = WalkBars(0, static_cast<std::int32_t>(state.range(0)));
  const std::string ticker = Ready(state.range(0));
  for (auto _ : state) {
    TFormatRequest r = BenchRequest(ticker, s.get());
    StoreCommand(fcWrite, &r);
  }
  BarsPerSecond(state, state.range(0));
}
BENCHMARK(BM_Write)->Arg(kMaxBars)->Unit(benchmark::kMicrosecond);

// The records alone, in memory: what reading and writing cost besides the files.
void BM_Decode(benchmark::State& state) {
  const LayoutShape& shape = *ShapeOf('I', 8);
  const auto n = static_cast<std::int32_t>(state.range(0));
  BarSeriesPtr s = WalkBars(0, n);
  std::vector<std::uint8_t> records(static_cast<std::size_t>(n) * 32);
  EncodeBars(*s, 0, n, shape, records.data());
  BarSeriesPtr out(NewBarSeries(n));
  for (auto _ : state) {
    DecodeBars(records.data(), n, shape, *out);
    benchmark::ClobberMemory();
  }
  BarsPerSecond(state, n);
}
BENCHMARK(BM_Decode)->Arg(kMaxBars)->Unit(benchmark::kMicrosecond);

void BM_Encode(benchmark::State& state) {
  const LayoutShape& shape = *ShapeOf('I', 8);
  const auto n = static_cast<std::int32_t>(state.range(0));
  BarSeriesPtr s = WalkBars(0, n);
  std::vector<std::uint8_t> records(static_cast<std::size_t>(n) * 32);
  for (auto _ : state) {
    EncodeBars(*s, 0, n, shape, records.data());
    benchmark::ClobberMemory();
  }
  BarsPerSecond(state, n);
}
BENCHMARK(BM_Encode)->Arg(kMaxBars)->Unit(benchmark::kMicrosecond);

// Three records whatever the history.
void BM_Info(benchmark::State& state) {
  const std::string ticker = Ready(state.range(0));
  for (auto _ : state) {
    TFormatRequest r = BenchRequest(ticker);
    StoreCommand(fcInfo, &r);
    std::free(r.Data);
  }
}
BENCHMARK(BM_Info)->Arg(1000)->Arg(10000)->Arg(kMaxBars)->Unit(benchmark::kMicrosecond);

// An update's merge: the last stored bar again, unchanged, and `new` bars
// behind it. The file is cut back between runs, outside the timing.
void Append(benchmark::State& state, bool changeLast) {
  const std::int64_t stored = state.range(0), added = state.range(1);
  const std::string ticker = Ready(stored);
  BarSeriesPtr s = WalkBars(stored - 1, static_cast<std::int32_t>(added + 1));
  if (changeLast) s->Close[0] += 1;
  BarSeriesPtr original = WalkBars(stored - 1, 1);
  for (auto _ : state) {
    TFormatRequest r = BenchRequest(ticker, s.get());
    StoreCommand(fcAppend, &r);
    state.PauseTiming();
    TFormatRequest back = BenchRequest(ticker, original.get());
    StoreCommand(fcAppend, &back);  // the history as it was
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * added);
}

void BM_AppendBehind(benchmark::State& state) { Append(state, false); }
BENCHMARK(BM_AppendBehind)->Args({1000, 10})->Args({kMaxBars - 100, 10})->Args({kMaxBars - 100, 90})
    ->Unit(benchmark::kMicrosecond);

// The last stored bar changed: the data file is written anew.
void BM_AppendChangedTail(benchmark::State& state) { Append(state, true); }
BENCHMARK(BM_AppendChangedTail)->Args({1000, 10})->Args({kMaxBars - 100, 10})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
