// What the benchmarks that run the built program (build/bin/mb) share: a
// program folder of their own, a child timed by its wall and CPU time, the
// stored bars of many tickers set back and checked through the text store,
// and a pair of series (the program and its floor) reported by their medians.
#ifndef MIRABAR_BENCH_PROGRAM_RUNS_H
#define MIRABAR_BENCH_PROGRAM_RUNS_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "plugin_api/mbapi.h"

// The text store's name, as its info entry gives it.
inline constexpr const char* kStoreName = "Text/CSV";

// The text store, in this process.
void* StoreCommand(int cmd, void* arg);

void WriteText(const std::string& path, const std::string& text);

struct ChildTime {
  double wall = 0, cpu = 0;
  int status = -1;
  std::chrono::steady_clock::time_point started;
};

// Runs argv with stdout and stderr on /dev/null, in folder `cwd`.
ChildTime RunChild(const std::vector<std::string>& argv, const std::string& cwd);

// A program folder of its own: mb and the given modules of the build copied
// there, ready for an mb.ini.
std::string ProgramFolder(const std::string& name, const std::vector<std::string>& modules);

TDateTime Today();

// (data folder, ticker) of every ticker of a run.
using StoredTickers = std::vector<std::pair<std::string, std::string>>;
// The text of an mb.ini for one serial run of `lists` lists "L0", "L1" ...
// of `perList` tickers "L<list>T<n>" each, from the source and platform
// given, daily, stored by the text store in folders under dir + "data/"
// (made here); the tickers go to *tickers in list order.
std::string SerialRunIni(const std::string& dir, int lists, int perList, const std::string& source,
                         const std::string& platform, StoredTickers* tickers);
// Every ticker back to twenty daily bars, the last of them on lastDay.
void ResetBars(const StoredTickers& tickers, TDateTime lastDay);
// True when every ticker's last bar is on day.
bool AllUpTo(const StoredTickers& tickers, TDateTime day);

// MB_BENCH_RUNS overrides how many pairs each benchmark times.
int Runs(int runs);
double Median(std::vector<double> v);

// The counters of a pair: the program's and the floor's medians.
// measured: what the first pair of series times ("mb", or "calls").
void Report(benchmark::State& state, const std::vector<double>& wall, const std::vector<double>& cpu,
            const std::vector<double>& floorWall, const std::vector<double>& floorCpu,
            const std::string& measured = "mb");

#endif
