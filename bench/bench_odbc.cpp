// The ODBC table source at scale: `mb /update /silent` bringing 10,000
// tickers (100 lists of 100) up to date from one PostgreSQL table that holds
// each ticker's bar of today, against two floors timed beside it in every
// iteration, both reading the same 10,000 rows once:
//
//   psql    psql selecting the whole table (its rows to /dev/null)
//   odbc    one plain SELECT of the whole table through the same ODBC driver,
//           in this process: connect, execute, every value of every row read
//           as text
//
// Reported: mb's median wall time (the benchmark's time), the floors'
// medians, and mb's ratio to each (ratio: to psql; ratio_odbc: to the ODBC
// floor). BM_SourceCalls times the source alone the same way: the module
// loaded in this process from the same program folder, and its 10,000
// scGetBars calls on one thread (a reading of the table and the answers from
// it), without the program and its store around them. Every run starts from the same stored bars (twenty
// daily bars up to yesterday); a run that failed or left a ticker behind fails the benchmark. The server is a
// cluster of the benchmark's own, started and stopped by it, as the tests start theirs.
//
//   bench_odbc --benchmark_counters_tabular=true   (PostgreSQL, its ODBC driver and psql)
//   MB_BENCH_DIR=/dev/shm bench_odbc ...            the stored bars in memory
//   MB_BENCH_RUNS=N                                     N pairs instead of 5
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/module.h"
#include "bench/program_runs.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/source/odbc/core/odbc_client.h"
#include "tests/source/odbc/pg_cluster.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLists = 100, kTickersPerList = 100;

std::string IsoDate(TDateTime day) {
  int y = 0, m = 0, d = 0;
  DecodeDate(static_cast<std::int32_t>(day), y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

class MoorfeedBench {
 public:
  MoorfeedBench() {
    server_ = odbc_test::PgCluster::Start(&why_);
    if (!server_) return;
    today_ = Today();
    server_->Exec(
        "CREATE TABLE quotes(tiker text, d date, o float8, h float8, l float8, c float8, v float8)");
    server_->Exec("INSERT INTO quotes SELECT 'L' || (i / " + std::to_string(kTickersPerList) +
                  ") || 'T' || (i % " + std::to_string(kTickersPerList) + "), DATE '" + IsoDate(today_) +
                  "', 50 + i % 1000, 51 + i % 1000, 49 + i % 1000, 50.25 + i % 1000, 1000 + i "
                  "FROM generate_series(0, " +
                  std::to_string(kLists * kTickersPerList - 1) + ") AS i");
    dir_ = ProgramFolder("moorfeed", {"larchstore.so", "moorfeed.so"});
    WriteText(dir_ + "odbc.ini", "[main]\nconnect_string=" + server_->ConnectString() +
                                     "\ntable=quotes\nfield_tiker=tiker\nfield_date=d\nfield_open=o\n"
                                     "field_high=h\nfield_low=l\nfield_close=c\nfield_volume=v\n");
    ::chmod((dir_ + "odbc.ini").c_str(), 0600);
    WriteText(dir_ + "mb.ini",
              SerialRunIni(dir_, kLists, kTickersPerList, "ODBC Source", "History", &tickers_));
    ::chmod((dir_ + "mb.ini").c_str(), 0600);
  }

  bool ok() const { return server_ != nullptr; }
  const StoredTickers& tickers() const { return tickers_; }
  const std::string& why() const { return why_; }
  const std::string& dir() const { return dir_; }
  void ResetBars() { ::ResetBars(tickers_, today_ - 1); }
  bool AllUpToDate() { return AllUpTo(tickers_, today_); }

  ChildTime TimePsql() {
    // The server's own psql: Debian's /usr/bin/psql is a Perl script that
    // chooses a version first.
    return RunChild(
        {server_->BinDir() + "/psql", "-X", "-q", "-A", "-t", "-h", server_->SocketDir(), "-U",
         odbc_test::PgCluster::kUser, "-d", "postgres", "-c", "SELECT * FROM quotes", "-o", "/dev/null"},
        dir_);
  }

  // Seconds of the plain SELECT through ODBC; -1 when it did not read every row.
  double TimeOdbcSelect() {
    const auto t0 = std::chrono::steady_clock::now();
    std::size_t rows = 0;
    try {
      const odbc::Environment env;
      const odbc::Connection conn(env, server_->ConnectString());
      odbc::Statement st(conn);
      st.ExecDirect("SELECT * FROM quotes");
      const auto columns = static_cast<SQLUSMALLINT>(st.ColumnNames().size());
      while (st.Fetch()) {
        for (SQLUSMALLINT c = 1; c <= columns; ++c) benchmark::DoNotOptimize(st.GetText(c));
        ++rows;
      }
    } catch (const odbc::Error&) {
      return -1;
    }
    if (rows != tickers_.size()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

 private:
  std::string why_;
  std::unique_ptr<odbc_test::PgCluster> server_;
  std::string dir_;
  TDateTime today_ = 0;
  StoredTickers tickers_;
};

MoorfeedBench* TheBench(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static MoorfeedBench bench;
  if (!bench.ok()) {
    state.SkipWithError(("PostgreSQL cannot be used here: " + bench.why()).c_str());
    return nullptr;
  }
  // psql's login: the password of the benchmark's own throw-away cluster.
  static ScopedEnv password("PGPASSWORD", odbc_test::PgCluster::kPassword);
  return &bench;
}

// Times one run (seconds, and CPU seconds or -1) and both floors after it in
// every iteration, and reports them; a run that returns a negative time
// fails the benchmark with `failed`.
template <typename Run>
void TimeAgainstFloors(benchmark::State& state, MoorfeedBench& bench, const std::string& measured,
                       const char* failed, Run run) {
  std::vector<double> wall, cpu, psqlWall, psqlCpu, odbcWall;
  for (auto _ : state) {
    const auto [seconds, cpuSeconds] = run();
    if (seconds < 0) {
      state.SkipWithError(failed);
      break;
    }
    const ChildTime psql = bench.TimePsql();
    const double odbcSeconds = bench.TimeOdbcSelect();
    if (psql.status != 0 || odbcSeconds < 0) {
      state.SkipWithError("a floor did not read the table");
      break;
    }
    state.SetIterationTime(seconds);
    wall.push_back(seconds), cpu.push_back(cpuSeconds);
    psqlWall.push_back(psql.wall), psqlCpu.push_back(psql.cpu);
    odbcWall.push_back(odbcSeconds);
  }
  Report(state, wall, cpu, psqlWall, psqlCpu, measured);
  const double odbcFloor = Median(odbcWall);
  state.counters["odbc_s"] = odbcFloor;
  state.counters["ratio_odbc"] = odbcFloor > 0 ? Median(wall) / odbcFloor : 0;
}

void BM_TenThousandTickers(benchmark::State& state) {
  MoorfeedBench* bench = TheBench(state);
  if (!bench) return;
  const std::string mb = bench->dir() + "mb";
  TimeAgainstFloors(state, *bench, "mb", "the update run did not bring every ticker up to date", [&] {
    bench->ResetBars();
    const ChildTime run = RunChild({mb, "/update", "/silent"}, bench->dir());
    const bool whole = run.status == 0 && bench->AllUpToDate();
    return std::pair(whole ? run.wall : -1.0, run.cpu);
  });
}
BENCHMARK(BM_TenThousandTickers)->Iterations(Runs(5))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SourceCalls(benchmark::State& state) {
  MoorfeedBench* bench = TheBench(state);
  if (!bench) return;
  // The module reads odbc.ini from the working folder, as in the program.
  ScopedWorkingDir inFolder(bench->dir());
  static Module source = Module::Load(bench->dir() + "moorfeed.so");
  const auto info = source ? reinterpret_cast<TMbpsInfo>(source.Symbol(kMbpsInfoName)) : nullptr;
  const auto handle = source ? reinterpret_cast<TMbpsHandle>(source.Symbol(kMbpsHandleName)) : nullptr;
  if (!info || !handle) {
    state.SkipWithError("the ODBC module did not load");
    return;
  }
  static const bool loaded = [info] {
    auto* record = static_cast<TSourceInfo*>(std::calloc(1, sizeof(TSourceInfo)));
    return info(record) == 1;  // the record is the module's for good
  }();
  if (!loaded) {
    state.SkipWithError("the ODBC module did not load its table");
    return;
  }
  std::vector<std::string> names;
  for (const auto& stored : bench->tickers()) names.push_back(stored.second);
  // The source reads the table on a thread of its own: CPU time of the process.
  const auto processCpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  TimeAgainstFloors(state, *bench, "calls", "a ticker got no bar", [&] {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = processCpu();
    for (std::string& name : names) {
      TSourceRequest ask{nullptr, name.data(), 0, 0};
      BarSeriesPtr bars(static_cast<TBarSeries*>(handle(scGetBars, &ask)));
      if (!bars) return std::pair(-1.0, 0.0);
    }
    return std::pair(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                     processCpu() - c0);
  });
}
BENCHMARK(BM_SourceCalls)->Iterations(Runs(5))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
