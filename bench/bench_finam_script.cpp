// The ticker dictionary rebuild from the vendor's script: parsing the four
// array lines and writing the 29 market sections, for scripts of the size the
// vendor serves (tens of thousands of instruments, lines of megabytes); and
// the dictionary's first read by the source: the file parsed and indexed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/ini_file.h"
#include "plugins/source/finam/core/finam_dictionary.h"
#include "plugins/source/finam/core/finam_script.h"

using namespace finam;

namespace {

std::string MakeScript(int count) {
  std::string ids, names, codes, markets;
  const char* marketCodes[] = {"1", "5", "200", "14", "999"};
  for (int i = 0; i < count; ++i) {
    const char* sep = i ? "," : "";
    ids += sep + std::to_string(100000 + i);
    names += (i ? "','" : "'") + std::string("Инструмент номер ") + std::to_string(i);
    codes += (i ? "','" : "'") + std::string("CODE") + std::to_string(i);
    markets += sep + std::string(marketCodes[i % 5]);
  }
  return "var aEmitentIds = [" + ids + "];\nvar aEmitentNames = [" + names + "'];\nvar aEmitentCodes = [" +
         codes + "'];\nvar aEmitentMarkets = [" + markets + "];\n";
}

void BM_RebuildDictionary(benchmark::State& state) {
  const std::string script = MakeScript(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::optional<FinamScript> parsed = ParseFinamScript(script);
    FinamDictionary d = BuildFinamDictionary(*parsed);
    benchmark::DoNotOptimize(d.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(script.size()));
  state.counters["instruments"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RebuildDictionary)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadDictionary(benchmark::State& state) {
  const std::string script = MakeScript(static_cast<int>(state.range(0)));
  const FinamDictionary d = BuildFinamDictionary(*ParseFinamScript(script));
  char path[] = "/tmp/finam_dat_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, d.text.data(), d.text.size()) != static_cast<ssize_t>(d.text.size())) {
    state.SkipWithError("cannot write the dictionary");
    return;
  }
  close(fd);
  for (auto _ : state) {
    DictionaryIndex index{std::string(path)};
    benchmark::DoNotOptimize(&index);
  }
  std::remove(path);
  state.counters["instruments"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LoadDictionary)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
