// Reading a settings file of many sections, as the list loading reads
// mb.ini: the file parsed, then every section's keys read by name. Linear in
// the section count (goal: 100,000 sections well under a second).
//
//   bench_ini_file [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <string>

#include "base/ini_file.h"

namespace {

std::string ManySections(int count) {
  std::string text = "[main]\nlists=";
  for (int i = 0; i < count; ++i) text += (i ? ",L" : "L") + std::to_string(i);
  text += "\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "\n[L" + n + "]\ndir=/data/L" + n +
            "\nsource=FINAM\nplatform=Forex\ntime_frame=DAY\n"
            "format=Text/CSV\ntikers=A" +
            n + ",B" + n + "\nchecked=1\n";
  }
  return text;
}

void BM_ReadSections(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = ManySections(count);
  for (auto _ : state) {
    IniFile ini;
    ini.setText(text);
    std::size_t found = 0;
    for (int i = 0; i < count; ++i) {
      const std::string name = "l" + std::to_string(i);  // another letter case
      for (const char* key : {"dir", "source", "platform", "time_frame", "format", "tikers", "checked"})
        found += ini.ReadString(name, key, "").size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["sections"] = count;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_ReadSections)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
