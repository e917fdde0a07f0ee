// The date helpers run for every bar read or written.
#include <benchmark/benchmark.h>

#include "plugin_api/date_helpers.h"

static void BM_RoundDateTimeToSecond(benchmark::State& state) {
  double x = 39873.4166671234;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RoundDateTimeToSecond(x));
    // Moving x on every iteration gives each call a fresh input, so the rounding cannot be
    // computed once and reused.
    x += 0.000731;
  }
}
BENCHMARK(BM_RoundDateTimeToSecond);

static void BM_TruncDateTimeToSecond(benchmark::State& state) {
  double x = 39873.4166671234;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TruncDateTimeToSecond(x));
    // The start and step match the rounding benchmark, so the two timings compare directly.
    x += 0.000731;
  }
}
BENCHMARK(BM_TruncDateTimeToSecond);

BENCHMARK_MAIN();
