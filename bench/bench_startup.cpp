// Start-up of the real program: from the start of the process until its
// message loop has served everything start-up queued (the trace line
// "ready"), with lists of 20 tickers on the Finam source and a ticker
// dictionary "finam.dat" of 20,000 instruments, against the same folder
// without the source's module (no source bound: the floor). Each start is a
// fresh copy of build/bin/mb in a program folder of its own; the peak
// resident memory of the process at "ready" is reported as peak_rss_mb.
//
// The last benchmark reports the ratios of the medians measured before it:
// finam_1000_vs_floor (goal 1.5) and finam_10000_vs_1000 (goal 10).
//
//   bench_startup [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/textstore_data.h"
#include "plugins/source/finam/core/finam_tables.h"

using namespace finam;

namespace fs = std::filesystem;

namespace {

constexpr int kTickersPerList = 20;
constexpr int kDictionaryEntries = 20000;

// finam.dat: the instruments spread over the 29 markets in turn, code
// C<n> named "Instrument <n>".
std::string Dictionary() {
  std::vector<std::string> sections(kFinamMarketCount);
  for (int n = 0; n < kDictionaryEntries; ++n)
    sections[n % kFinamMarketCount] += "C" + std::to_string(n) + "=" + std::to_string(100000 + n) +
                                       ",Instrument " + std::to_string(n) + "\n";
  std::string text;
  for (int m = 0; m < kFinamMarketCount; ++m)
    text += std::string("[") + FinamMarkets()[m].platform + "]\n" + sections[m] + "\n";
  return text;
}

// mb.ini: lists of 20 tickers each, list i on market i mod 29; every
// tenth ticker is named by its instrument name rather than its code.
std::string Settings(int tickers, const std::string& dataDir) {
  const int lists = (tickers + kTickersPerList - 1) / kTickersPerList;
  std::string names;
  std::string sections;
  int next = 0;
  for (int l = 0; l < lists; ++l) {
    const std::string name = "L" + std::to_string(l);
    const int market = l % kFinamMarketCount;
    names += (l ? "," : "") + name;
    std::string tikers;
    for (int t = 0; t < kTickersPerList && next < tickers; ++t, ++next) {
      // The n-th instrument of this market is entry market + 29 n.
      const int entry =
          (market + kFinamMarketCount * (l / kFinamMarketCount * kTickersPerList + t)) % kDictionaryEntries;
      tikers += (t ? "," : "") +
                (t % 10 == 9 ? "\"Instrument " + std::to_string(entry) + "\"" : "C" + std::to_string(entry));
    }
    sections += "[" + name + "]\ndir=" + dataDir + name +
                "\nsource=FINAM\nplatform=" + FinamMarkets()[market].platform +
                "\ntime_frame=DAY\nformat=Text/CSV\ntikers=" + tikers + "\nchecked=1\n";
  }
  return "[main]\nlists=" + names + "\n" + sections;
}

void Copy(const std::string& name, const std::string& to) {
  fs::copy_file(std::string(MB_BIN_DIR) + "/" + name, to + name, fs::copy_options::overwrite_existing);
}

// A program folder with mb, the text store, settings of `tickers` tickers,
// the dictionary, and the Finam module when bound.
std::string ProgramFolder(int tickers, bool bound) {
  const std::string dir = BenchFolder() + (bound ? "finam_" : "floor_") + std::to_string(tickers) + "/";
  if (fs::exists(dir + "mb")) return dir;
  fs::create_directories(dir + "data");
  fs::create_directories(dir + "config");
  Copy("mb", dir);
  Copy("larchstore.so", dir);
  if (bound) Copy("tarnfeed.so", dir);
  std::ofstream(dir + "mb.ini") << Settings(tickers, dir + "data/");
  std::ofstream(dir + "finam.dat") << Dictionary();
  std::ofstream(dir + "finam.ini") << "[main]\nurl=http://127.0.0.1:9/export?%d\n";
  return dir;
}

long PeakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

struct Start {
  double seconds = 0;
  long peakRssKb = 0;
};

// Starts mb in dir and waits for its trace line "ready", which comes through
// a pipe; the process is killed afterwards.
Start StartOnce(const std::string& dir) {
  int trace[2];
  if (pipe2(trace, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const std::string exe = dir + "mb";
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "MB_STARTUP_TRACE=/proc/self/fd/3",
                                  "XDG_CONFIG_HOME=" + dir + "config", "HOME=" + dir + "config",
                                  "LC_ALL=C.UTF-8"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(trace[1], 3);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execle(exe.c_str(), "mb", "/silent", static_cast<char*>(nullptr), envp.data());
    _exit(127);
  }
  close(trace[1]);
  std::string seen;
  char buf[4096];
  while (seen.find("ready\n") == std::string::npos) {
    const ssize_t n = read(trace[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  Start s;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  s.peakRssKb = PeakRssKb(pid);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(trace[0]);
  if (seen.find("ready\n") == std::string::npos) throw std::runtime_error("mb ended before ready: " + seen);
  return s;
}

std::map<std::string, std::vector<double>>& Samples() {
  static std::map<std::string, std::vector<double>> samples;
  return samples;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_Startup(benchmark::State& state, int tickers, bool bound) {
  const std::string dir = ProgramFolder(tickers, bound);
  const std::string key = (bound ? "finam_" : "floor_") + std::to_string(tickers);
  long peak = 0;
  for (auto _ : state) {
    const Start s = StartOnce(dir);
    state.SetIterationTime(s.seconds);
    Samples()[key].push_back(s.seconds);
    peak = std::max(peak, s.peakRssKb);
  }
  state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1024.0;
  state.counters["tickers"] = tickers;
}

void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Samples().size());
  const double floor1k = Median(Samples()["floor_1000"]);
  const double finam1k = Median(Samples()["finam_1000"]);
  const double finam10k = Median(Samples()["finam_10000"]);
  state.counters["finam_1000_vs_floor"] = floor1k > 0 ? finam1k / floor1k : 0;
  state.counters["finam_10000_vs_1000"] = finam1k > 0 ? finam10k / finam1k : 0;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Startup, floor_1000, 1000, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK_CAPTURE(BM_Startup, finam_1000, 1000, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK_CAPTURE(BM_Startup, floor_10000, 10000, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_Startup, finam_10000, 10000, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Ratios)->Iterations(1);

BENCHMARK_MAIN();
