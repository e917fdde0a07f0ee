// The program against its floors, each pair timed side by side in every
// iteration so that both halves meet the same load of the machine:
//
//   UpdateRun   `mb /update /silent` bringing 2,000 tickers (100 lists of 20,
//               ten new daily bars each, request_delay 0) up to date from a
//               local stub of the vendor, against the floor: the same 2,000
//               requests made by `curl -K` against the same stub.
//   PluginCalls the calls of that run made directly, on this one thread, with
//               the same plug-in copies and the same stub (fcInfo, scGetBars,
//               fcAppend, fcInfo a ticker): what the run costs without the
//               program around it, against the same curl floor.
//   WriteGate   the write gate each ticker's store passes, against a plain
//               file's open, flock and close.
//   SilentEnd   `mb /update /silent` with lists of which none is checked
//               (nothing to do), against the same with no lists at all.
//
// Reported: the program's median wall time (the benchmark's time), the
// floor's median wall time, the ratio of the medians, and the CPU time of
// both (children's user + system). Each mb run starts from the same stored
// bars; the stub counts the requests, and a run that did not make all 2,000
// or left a ticker behind fails the benchmark.
//
//   bench_update_floor [--benchmark_filter=...]   (curl must be installed)
//   MB_BENCH_DIR=/dev/shm bench_update_floor      the data in memory: no flush
//                                                 latency of the disk in the run
// MB_BENCH_RUNS=N times N pairs instead of 10 (the update, whose median of
// five pairs moved by a tenth from one run to the next on a shared VM) and 15
// (the end). On this VM every other start of the program takes some 20 ms
// longer, whatever it runs: an even number of pairs puts as many of each into
// the update's median, and the end's two halves take turns at going first.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/module.h"
#include "base/write_gate.h"
#include "bench/program_runs.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/support/stub_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLists = 100, kTickersPerList = 20, kNewBars = 10;

int EmOf(const std::string& path) {
  const std::size_t at = path.find("em=");
  int v = 0;
  if (at != std::string::npos) std::from_chars(path.data() + at + 3, path.data() + path.size(), v);
  return v;
}

std::string DateText(TDateTime day) {
  int y = 0, m = 0, d = 0;
  DecodeDate(static_cast<std::int32_t>(day), y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d, m, y % 100);
  return buf;
}

// 2,000 tickers stored up to ten days ago; the stub has them up to today.
class UpdateBench {
 public:
  UpdateBench() {
    dir_ = ProgramFolder("update", {"larchstore.so", "tarnfeed.so"});
    today_ = Today();
    const TDateTime today = today_;
    srv_.on("/export", [today](const StubRequest& r) {
      // Each instrument its own prices: the source refuses an answer that
      // repeats the one before for another ticker.
      const std::string price = std::to_string(50 + EmOf(r.path) % 1000) + ".25";
      StubReply reply;
      reply.body = "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>\r\n";
      for (int i = kNewBars; i >= 0; --i)
        reply.body += DateText(today - i) + ",00:00:00," + price + "," + price + "," + price + "," + price +
                      ",1000\r\n";
      return reply;
    });
    WriteText(
        dir_ + "finam.ini",
        "[main]\nurl=" +
            srv_.url("/export?market=%d&em=%d&p=%d&df=%d&mf=%d&yf=%d&dt=%d&mt=%d&yt=%d&code=%s&datf=%d") +
            "\nsite=" + srv_.url("") + "\n");
    WriteText(dir_ + "mb.ini", SerialRunIni(dir_, kLists, kTickersPerList, "FINAM", "Forex", &tickers_));
    std::string dictionary = "[Forex]\r\n";
    for (std::size_t i = 0; i < tickers_.size(); ++i) {
      const std::string& ticker = tickers_[i].second;
      dictionary += ticker + "=" + std::to_string(1000 + i) + "," + ticker + "\r\n";
    }
    WriteText(dir_ + "finam.dat", dictionary);
    ::chmod((dir_ + "mb.ini").c_str(), 0600);
  }

  // Every ticker back to twenty bars up to ten days ago.
  void ResetBars() { ::ResetBars(tickers_, today_ - kNewBars); }

  bool AllUpToDate() { return AllUpTo(tickers_, today_); }

  // The requests of the last mb run, for curl.
  std::string CurlConfig() {
    const std::string path = dir_ + "requests.curl";
    std::string text;
    for (const StubRequest& r : srv_.requests())
      if (r.path.rfind("/export", 0) == 0)
        text += "url = \"" + srv_.url(r.path) + "\"\noutput = \"/dev/null\"\n";
    WriteText(path, text);
    return path;
  }

  std::size_t Requests() const { return srv_.requestCount("/export"); }
  // Of a child's run: seconds to its first request, from the first to the
  // last, and from the last to its end.
  struct Phases {
    double start = 0, lane = 0, end = 0;
  };
  Phases PhasesOf(const ChildTime& run) const {
    auto first = std::chrono::steady_clock::time_point::max();
    std::chrono::steady_clock::time_point last{};
    for (const StubRequest& r : srv_.requests())
      if (r.path.rfind("/export", 0) == 0)
        first = std::min(first, r.received), last = std::max(last, r.received);
    if (last == std::chrono::steady_clock::time_point{}) return {};
    const auto s = [](auto d) { return std::chrono::duration<double>(d).count(); };
    return {s(first - run.started), s(last - first), run.wall - s(last - run.started)};
  }
  void Forget() { srv_.forgetRequests(); }
  const std::string& dir() const { return dir_; }
  const StoredTickers& tickers() const { return tickers_; }

 private:
  std::string dir_;
  TDateTime today_ = 0;
  StubServer srv_;
  StoredTickers tickers_;
};

UpdateBench& TheUpdateBench() {
  static UpdateBench bench;
  return bench;
}

// curl -K making the requests of the last run; false when it did not make them all.
bool TimeCurlFloor(UpdateBench& bench, std::vector<double>& wall, std::vector<double>& cpu,
                   std::vector<UpdateBench::Phases>* phases = nullptr) {
  const std::string config = bench.CurlConfig();
  bench.Forget();
  const ChildTime curl = RunChild({"/usr/bin/curl", "-s", "-K", config}, bench.dir());
  if (curl.status != 0 || bench.Requests() != kLists * kTickersPerList) return false;
  wall.push_back(curl.wall), cpu.push_back(curl.cpu);
  if (phases) phases->push_back(bench.PhasesOf(curl));
  return true;
}

// Where a run's time went, as medians: to the first request (start-up), from
// the first to the last, and after the last.
void ReportPhases(benchmark::State& state, const std::string& who,
                  const std::vector<UpdateBench::Phases>& p) {
  std::vector<double> start, lane, end;
  for (const auto& x : p) start.push_back(x.start), lane.push_back(x.lane), end.push_back(x.end);
  state.counters[who + "_start_s"] = Median(start);
  state.counters[who + "_lane_s"] = Median(lane);
  state.counters[who + "_end_s"] = Median(end);
}

void BM_UpdateRun(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  UpdateBench& bench = TheUpdateBench();
  const std::string mb = bench.dir() + "mb";
  std::vector<double> wall, cpu, floorWall, floorCpu;
  std::vector<UpdateBench::Phases> mbPhases, floorPhases;
  for (auto _ : state) {
    bench.ResetBars();
    bench.Forget();
    const ChildTime run = RunChild({mb, "/update", "/silent"}, bench.dir());
    if (run.status != 0 || bench.Requests() != kLists * kTickersPerList || !bench.AllUpToDate()) {
      state.SkipWithError("the update run did not bring every ticker up to date");
      break;
    }
    mbPhases.push_back(bench.PhasesOf(run));
    if (!TimeCurlFloor(bench, floorWall, floorCpu, &floorPhases)) {
      state.SkipWithError("curl did not make the 2,000 requests");
      break;
    }
    state.SetIterationTime(run.wall);
    wall.push_back(run.wall), cpu.push_back(run.cpu);
  }
  Report(state, wall, cpu, floorWall, floorCpu);
  ReportPhases(state, "mb", mbPhases);
  ReportPhases(state, "floor", floorPhases);
}
BENCHMARK(BM_UpdateRun)->Iterations(Runs(10))->UseManualTime()->Unit(benchmark::kMillisecond);

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_PluginCalls(benchmark::State& state) {
  UpdateBench& bench = TheUpdateBench();
  // The plug-ins find their files in the current folder, which the program
  // sets to its own: here the run's program folder, with its copy of the module.
  struct InFolder {
    fs::path was = fs::current_path();
    explicit InFolder(const std::string& dir) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(was); }
  } inFolder(bench.dir());
  static Module source = Module::Load(bench.dir() + "tarnfeed.so");
  const auto info = source ? reinterpret_cast<TMbpsInfo>(source.Symbol(kMbpsInfoName)) : nullptr;
  const auto handle = source ? reinterpret_cast<TMbpsHandle>(source.Symbol(kMbpsHandleName)) : nullptr;
  if (!info || !handle) {
    state.SkipWithError("the Finam module did not load");
    return;
  }
  static TSourceInfo* sourceInfo = [info] {
    auto* i = static_cast<TSourceInfo*>(std::calloc(1, sizeof(TSourceInfo)));
    info(i);
    return i;
  }();
  std::uint8_t forex = kNoIndex;
  char** const platforms = sourceInfo->Platforms;
  for (int p = 0; p < sourceInfo->PlatformCount; ++p)
    if (platforms && std::string(platforms[p]) == "Forex") forex = static_cast<std::uint8_t>(p);
  // Each ticker's list record and names, made before the clock starts: the
  // program has them from its start-up.
  struct Call {
    std::string list, dir, ticker;
    TListRecord record{};
  };
  std::vector<Call> calls(bench.tickers().size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    Call& c = calls[i];
    const auto& [data, ticker] = bench.tickers()[i];
    c.list = fs::path(data).filename().string(), c.dir = data, c.ticker = ticker;
    TListRecord& record = c.record;
    record.Name = c.list.data(), record.Dir = c.dir.data(), record.Source = const_cast<char*>("FINAM");
    record.Platform = const_cast<char*>("Forex"), record.Format = const_cast<char*>(kStoreName);
    record.SourceIndex = 0, record.PlatformIndex = forex, record.TimeFrame = tfDay;
    record.FormatIndex = 0, record.TickerCount = kTickersPerList, record.Checked = 1;
  }
  std::vector<double> wall, cpu, floorWall, floorCpu;
  for (auto _ : state) {
    bench.ResetBars();
    bench.Forget();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuSeconds();
    bool answered = true;
    for (Call& c : calls) {
      TFormatRequest r{};
      CopyFixed255(r.Dir, c.dir);
      CopyFixed255(r.Ticker, c.ticker);
      StoreCommand(fcInfo, &r);
      std::free(r.Data);
      TSourceRequest ask{&c.record, c.ticker.data(), r.Last, 0};
      BarSeriesPtr bars(static_cast<TBarSeries*>(handle(scGetBars, &ask)));
      if (!bars) {
        answered = false;
        break;
      }
      r.Data = bars.get();
      StoreCommand(fcAppend, &r);
      TFormatRequest check{};
      CopyFixed255(check.Dir, c.dir);
      CopyFixed255(check.Ticker, c.ticker);
      StoreCommand(fcInfo, &check);
      std::free(check.Data);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpuSeconds = ThreadCpuSeconds() - c0;
    if (!answered || bench.Requests() != kLists * kTickersPerList || !bench.AllUpToDate()) {
      state.SkipWithError("the calls did not bring every ticker up to date");
      break;
    }
    if (!TimeCurlFloor(bench, floorWall, floorCpu)) {
      state.SkipWithError("curl did not make the 2,000 requests");
      break;
    }
    state.SetIterationTime(seconds);
    wall.push_back(seconds), cpu.push_back(cpuSeconds);
  }
  Report(state, wall, cpu, floorWall, floorCpu, "calls");
}
BENCHMARK(BM_PluginCalls)->Iterations(Runs(10))->UseManualTime()->Unit(benchmark::kMillisecond);

// The write gate a ticker's store passes in the update run, in a data
// folder of the run, against its floor: a plain file of the gates' folder
// opened, locked and closed, what any lock kept in a file costs. Each
// iteration times 2,000 of each, one after the other (the run's tickers).
void BM_WriteGate(benchmark::State& state) {
  UpdateBench& bench = TheUpdateBench();
  const std::string data = bench.tickers().front().first;
  const std::string gate = WriteGate::PathFor(data);
  if (gate.empty()) {
    state.SkipWithError("no gate for the data folder (cache folder missing or open to others)");
    return;
  }
  const std::string plain = gate + "-bench-floor";
  const int gates = kLists * kTickersPerList;
  const auto seconds = [](auto from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  };
  std::vector<double> wall, floorWall;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < gates; ++i) {
      const WriteGate held(data);
      if (!held.held()) {
        state.SkipWithError("the gate was not taken");
        return;
      }
    }
    wall.push_back(seconds(t0));
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < gates; ++i) {
      const int fd = ::open(plain.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        state.SkipWithError("the floor's file could not be locked");
        return;
      }
      ::close(fd);
    }
    floorWall.push_back(seconds(t0));
    state.SetIterationTime(wall.back());
  }
  ::unlink(plain.c_str());
  state.counters["gate_us"] = Median(wall) / gates * 1e6;
  state.counters["floor_us"] = Median(floorWall) / gates * 1e6;
  state.counters["ratio"] = Median(wall) / Median(floorWall);
}
BENCHMARK(BM_WriteGate)->Iterations(Runs(10))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SilentEnd(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static const std::string withLists = [] {
    const std::string dir = ProgramFolder("nothing", {"larchstore.so"});
    std::string lists, sections;
    for (int l = 0; l < 5; ++l) {
      const std::string name = "L" + std::to_string(l);
      lists += (l ? "," : "") + name;
      sections +=
          "[" + name + "]\ndir=" + dir + "data/" + name + "\nformat=" + kStoreName + "\nchecked=0\ntikers=";
      for (int t = 0; t < kTickersPerList; ++t) sections += (t ? "," : "") + name + "T" + std::to_string(t);
      sections += "\n";
    }
    WriteText(dir + "mb.ini", "[main]\nlists=" + lists + "\n" + sections);
    return dir;
  }();
  static const std::string noLists = [] {
    const std::string dir = ProgramFolder("empty", {"larchstore.so"});
    WriteText(dir + "mb.ini", "[main]\n");
    return dir;
  }();
  std::vector<double> wall, cpu, floorWall, floorCpu;
  const auto silentUpdate = [](const std::string& dir) {
    return RunChild({dir + "mb", "/update", "/silent"}, dir);
  };
  for (auto _ : state) {
    // Each half goes first in every other pair (see the top of the file).
    ChildTime run, floor;
    if (wall.size() % 2 == 0) {
      run = silentUpdate(withLists);
      floor = silentUpdate(noLists);
    } else {
      floor = silentUpdate(noLists);
      run = silentUpdate(withLists);
    }
    if (run.status != 0 || floor.status != 0) {
      state.SkipWithError("mb /update /silent failed");
      break;
    }
    state.SetIterationTime(run.wall);
    wall.push_back(run.wall), cpu.push_back(run.cpu);
    floorWall.push_back(floor.wall), floorCpu.push_back(floor.cpu);
  }
  Report(state, wall, cpu, floorWall, floorCpu);
}
BENCHMARK(BM_SilentEnd)->Iterations(Runs(15))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
