/*
 * Tools shared by the benchmarks that run the built program: one in-process text store for writing
 * and checking stored bars, a spawner that times a child by wall clock and by its own CPU use, and
 * helpers that build a private program folder and the text of an mb.ini for a serial run. The
 * tickers that SerialRunIni lists are the ones ResetBars sets back and AllUpTo checks. Report
 * reduces the collected series to their medians.
 */
#include "bench/program_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "bench/textstore_data.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/text_store_plugin.h"

extern char** environ;

namespace fs = std::filesystem;

// The plugin is built on the first call and serves every later one, so all writes and info
// requests in the process go through one instance.
void* StoreCommand(int cmd, void* arg) {
  static textstore::TextStorePlugin store;
  return storecommon::DispatchFormatCommand(&store, cmd, arg);
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// argv[0] is used as the program path as given, with no PATH search. If the spawn or the wait
// fails, status stays -1 and cpu 0, while wall still holds the elapsed time.
ChildTime RunChild(const std::vector<std::string>& argv, const std::string& cwd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  ChildTime t;
  // Wall time spans the spawn and the wait together, so it includes the cost of starting the
  // child.
  const auto t0 = std::chrono::steady_clock::now();
  t.started = t0;
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    rusage ru{};
    if (wait4(pid, &t.status, 0, &ru) == pid) {
      // CPU is the child's user plus system time: 1 s 500000 us user and 0 s 250000 us system give
      // 1.75 s.
      t.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
              static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    }
  }
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  posix_spawn_file_actions_destroy(&actions);
  return t;
}

std::string ProgramFolder(const std::string& name, const std::vector<std::string>& modules) {
  const std::string dir = BenchFolder() + name + "/";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  std::vector<std::string> files = {"mb"};
  files.insert(files.end(), modules.begin(), modules.end());
  // mb and each module come from MB_BIN_DIR, overwriting copies left by an earlier run.
  for (const std::string& f : files)
    fs::copy_file(std::string(MB_BIN_DIR) + "/" + f, dir + f, fs::copy_options::overwrite_existing);
  return dir;
}

TDateTime Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string SerialRunIni(const std::string& dir, int lists, int perList, const std::string& source,
                         const std::string& platform, StoredTickers* tickers) {
  std::string names, sections;
  for (int l = 0; l < lists; ++l) {
    const std::string name = "L" + std::to_string(l), data = dir + "data/" + name;
    fs::create_directories(data);
    std::string tikers;
    for (int t = 0; t < perList; ++t) {
      const std::string ticker = name + "T" + std::to_string(t);
      tickers->push_back({data, ticker});
      tikers += (t ? "," : "") + ticker;
    }
    // With lists 2 and perList 2 this gives names "L0,L1" and, for L0, tikers "L0T0,L0T1"; a comma
    // goes only before the second and later entries.
    names += (l ? "," : "") + name;
    sections += "[" + name + "]\ndir=" + data + "\nsource=" + source + "\nplatform=" + platform +
                "\ntime_frame=DAY\nformat=" + kStoreName + "\ntikers=" + tikers + "\n";
  }
  return "[main]\nrequest_delay=0\nserial_get=1\nupdate_back_day=0\nlists=" + names + "\n" + sections;
}

void ResetBars(const StoredTickers& tickers, TDateTime lastDay) {
  // One series serves every ticker: with lastDay D the dates run from D-19 to D, with all prices
  // 10 and volume 100.
  BarSeriesPtr s(NewBarSeries(20));
  for (int i = 0; i < 20; ++i) {
    s->Date[i] = lastDay - 19 + i;
    s->Open[i] = s->High[i] = s->Low[i] = s->Close[i] = 10;
    s->Volume[i] = 100;
  }
  for (const auto& [data, ticker] : tickers) {
    TFormatRequest r{};
    CopyFixed255(r.Dir, data);
    CopyFixed255(r.Ticker, ticker);
    r.Data = s.get();
    StoreCommand(fcWrite, &r);
  }
}

bool AllUpTo(const StoredTickers& tickers, TDateTime day) {
  for (const auto& [data, ticker] : tickers) {
    TFormatRequest r{};
    CopyFixed255(r.Dir, data);
    CopyFixed255(r.Ticker, ticker);
    // r.Data starts null from the zero initialisation, so freeing it does nothing when the info
    // call leaves it unset.
    StoreCommand(fcInfo, &r);
    std::free(r.Data);
    // Last is floored so that a bar time within the day still matches the whole day number.
    if (std::floor(r.Last) != day) return false;
  }
  return true;
}

int Runs(int runs) {
  const char* text = std::getenv("MB_BENCH_RUNS");
  // A value that atoi reads as zero or less, such as "0" or "abc", falls back to runs; "5" gives
  // 5.
  return text && std::atoi(text) > 0 ? std::atoi(text) : runs;
}

// v is taken by value, so sorting leaves the caller's series alone. An empty series gives 0;
// {3,1,2} gives 2 and {4,1,3,2} gives (2+3)/2 = 2.5.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Report(benchmark::State& state, const std::vector<double>& wall, const std::vector<double>& cpu,
            const std::vector<double>& floorWall, const std::vector<double>& floorCpu,
            const std::string& measured) {
  const double program = Median(wall), floor = Median(floorWall);
  state.counters[measured + "_s"] = program;
  state.counters["floor_s"] = floor;
  // A floor median of 0, as from an empty floor series, reports ratio 0 instead of dividing by
  // zero.
  state.counters["ratio"] = floor > 0 ? program / floor : 0;
  state.counters[measured + "_cpu_s"] = Median(cpu);
  state.counters["floor_cpu_s"] = Median(floorCpu);
}
