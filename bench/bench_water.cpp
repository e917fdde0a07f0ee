// One frame of the about box's ripple: it has to fit well inside a timer tick
// of 16 ms on the UI thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/ui/about_box.h"

static void BM_WaterFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> source(static_cast<std::size_t>(w) * h, 0xFF808080u);
  std::vector<std::uint32_t> target = source;
  RippleWater water;
  water.SetSize(w, h);
  int frame = 0;
  for (auto _ : state) {
    // A drop now and then keeps the surface moving, as the mouse does.
    if (frame++ % 8 == 0) water.Drop(w / 2 + frame % 50, h / 2, 15, 300, water.Page());
    water.Render(source.data(), target.data());
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_WaterFrame)->Args({400, 250})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
