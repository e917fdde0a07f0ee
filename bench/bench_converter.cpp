// The converter against the stores' own speed: tickers converted text ->
// MetaStock -> text through the engine (fcRead, the range, fcWrite, the
// fcInfo check), against the same fcRead and fcWrite calls made directly.
// The modules are the built ones (build/bin), bound as mb binds them; without
// the MetaStock store both legs go text -> text.
//
//   bench_converter [--tickers N] [--bars N] [Google Benchmark flags]
// The default is 100 tickers of 65,534 bars (the most a MetaStock file holds).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/tools/converter/converter.h"
#include "bench/textstore_data.h"

namespace fs = std::filesystem;

namespace {

int g_tickers = 100;
int g_bars = 65534;

struct Setup {
  PluginHost host;
  int text = -1, ms = -1;
  std::string src, mid, back;
  std::vector<std::string> tickers;
};

Setup& Prepared() {
  static Setup* s = [] {
    auto* p = new Setup;
    const std::string prog = BenchFolder() + "prog/";
    fs::create_directories(prog);
    for (const char* m : {"larchstore.so", "cedarstore.so"})
      if (fs::exists(std::string(MB_BIN_DIR "/") + m))
        fs::copy_file(std::string(MB_BIN_DIR "/") + m, prog + m, fs::copy_options::overwrite_existing);
    p->host.LoadFormatPlugins(prog);
    const auto index = [&](const char* name) {
      const std::uint8_t i = p->host.FindFormat(name);
      return i == kNoIndex ? -1 : static_cast<int>(i);
    };
    p->text = index("Text/CSV");
    p->ms = index("Meta Stock");
    if (p->ms < 0) p->ms = p->text;
    p->src = BenchFolder() + "src", p->mid = BenchFolder() + "mid", p->back = BenchFolder() + "back";
    for (const std::string& d : {p->src, p->mid, p->back}) fs::create_directories(d);
    const PluginCalls calls(p->host);
    for (int t = 0; t < g_tickers; ++t) {
      p->tickers.push_back("T" + std::to_string(t));
      calls.Write(p->text, p->src, p->tickers.back(),
                  *WalkBars(static_cast<std::int64_t>(t) * g_bars, g_bars));
    }
    return p;
  }();
  return *s;
}

void Count(benchmark::State& state) {
  const double bars = static_cast<double>(g_tickers) * g_bars * 2;  // both legs
  state.counters["bars/s"] = benchmark::Counter(bars, benchmark::Counter::kIsIterationInvariantRate);
}

// The stores' own read and write, as a caller that copies nothing would make them.
void BM_StoresDirect(benchmark::State& state) {
  Setup& s = Prepared();
  if (s.text < 0) return state.SkipWithError("the text store is not built");
  const PluginCalls calls(s.host);
  for (auto _ : state) {
    for (const std::string& t : s.tickers) {
      // One series alive at a time, as in the engine.
      calls.Write(s.ms, s.mid, t, *calls.Read(s.text, s.src, t));
      calls.Write(s.text, s.back, t, *calls.Read(s.ms, s.mid, t));
    }
  }
  Count(state);
}

// The same through the converter's engine.
void BM_Engine(benchmark::State& state) {
  Setup& s = Prepared();
  if (s.text < 0) return state.SkipWithError("the text store is not built");
  const PluginCalls calls(s.host);
  ConvertPlan there{s.text, s.ms, s.src, s.mid, {}}, back{s.ms, s.text, s.mid, s.back, {}};
  for (auto _ : state) {
    for (const std::string& t : s.tickers) {
      if (ConvertTicker(calls, there, t) != TickerOutcome::Done ||
          ConvertTicker(calls, back, t) != TickerOutcome::Done)
        return state.SkipWithError(("not converted: " + t).c_str());
    }
  }
  Count(state);
}

BENCHMARK(BM_StoresDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tickers") == 0 && i + 1 < argc)
      g_tickers = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--bars") == 0 && i + 1 < argc)
      g_bars = std::atoi(argv[++i]);
    else
      rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
