// What a stopped process or a full disk leaves in a folder: a process killed
// before any step of any command or at random moments of a run of commands,
// and a process whose files may not grow, leave a folder that the next
// command brings to the old or the new state, which the store and the
// independent reader accept, with MASTER and EMASTER in step and no file
// number named twice; two processes on one folder follow one another.
//
// MB_KILL_TRIALS sets the number of random kills (`make test-kill` runs many).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "plugins/format/metastock/core/ms_folder.h"
#include "plugins/format/metastock/core/ms_store.h"
#include "tests/format/metastock/metastock_test_util.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/killed_at_step.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace metastock;
using namespace mstest;

using State = std::map<std::string, std::vector<RefBar>>;

// Every ticker of the folder as the independent reader sees it once the next
// command has looked at the folder; the store must read each the same, and
// the two directory files must agree.
State StateOf(const std::string& dir) {
  StoreTickers(dir);
  const msref::RefFolder f = msref::ReadFolder(dir);
  EXPECT_TRUE(f.problems.empty()) << f.problems.front();
  const std::vector<std::string> outOfStep = msref::OutOfStep(f);
  EXPECT_TRUE(outOfStep.empty()) << outOfStep.front();
  State s;
  for (const msref::RefEntry& e : f.master) {
    const std::vector<RefBar>* bars = f.bars(e.symbol);
    s[e.symbol] = bars ? *bars : std::vector<RefBar>{};
    BarSeriesPtr read(StoreRead(dir, e.symbol));
    EXPECT_NE(read, nullptr) << e.symbol;
    EXPECT_EQ(BarsOf(read.get()), s[e.symbol]) << e.symbol;
  }
  return s;
}

struct Scenario {
  const char* name;
  std::function<bool(const std::string&)> run;
};

const std::vector<RefBar>& History() {
  static const auto bars = Bars(msref::SecondsOf(2015, 6, 1), 3000);
  return bars;
}

std::vector<Scenario> Scenarios() {
  const auto& h = History();
  auto tail = [&](std::size_t from, std::size_t to, float base) {
    auto b = Bars(h[from].seconds, static_cast<int>(to - from), 86400, base);
    return b;
  };
  return {
      {"write new",
       [](const std::string& d) {
         return StoreWrite(d, "NEW", Series(Bars(msref::SecondsOf(2020, 1, 1), 500)).get());
       }},
      {"write stored",
       [tail](const std::string& d) { return StoreWrite(d, "A", Series(tail(0, 800, 40)).get()); }},
      {"append behind",
       [&h](const std::string& d) {
         std::vector<RefBar> b(h.begin() + 1995, h.end());
         return StoreAppend(d, "A", Series(b).get());
       }},
      {"append replacing",
       [tail](const std::string& d) { return StoreAppend(d, "A", Series(tail(1500, 2400, 7)).get()); }},
      {"delete", [](const std::string& d) { return StoreDelete(d, "a"); }},
      {"rename", [](const std::string& d) { return StoreRename(d, "A", "Z"); }},
  };
}

class MsCrash : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    const auto& h = History();
    ASSERT_TRUE(StoreWrite(dir.path(), "A", Series(std::vector<RefBar>(h.begin(), h.begin() + 2000)).get()));
    ASSERT_TRUE(StoreWrite(dir.path(), "B", Series(Bars(msref::SecondsOf(2019, 1, 1), 50)).get()));
    start = Snapshot(dir.path());
    oldState = StateOf(dir.path());
    ASSERT_TRUE(scenario().run(dir.path()));
    newState = StateOf(dir.path());
    ASSERT_NE(oldState, newState);
    Restore(dir.path(), start);
  }
  const Scenario& scenario() {
    static const std::vector<Scenario> all = Scenarios();
    return all[GetParam()];
  }
  // The folder holds the old or the new state, and nothing half written.
  void ExpectOldOrNew(const std::string& when) {
    SCOPED_TRACE(when);
    const State s = StateOf(dir.path());
    EXPECT_TRUE(s == oldState || s == newState);
  }

  TempDir dir;
  std::map<std::string, std::string> start;
  State oldState, newState;
};

TEST_P(MsCrash, AKillBeforeAnyStepLeavesTheOldOrTheNewState) {
  int n = 1;
  for (; n < 50; ++n) {
    Restore(dir.path(), start);
    if (!KilledAt(n, [this] { return scenario().run(dir.path()); })) break;
    ExpectOldOrNew("killed before step " + std::to_string(n));
    // and the store goes on from there: the command again gives the new state
    ASSERT_TRUE(scenario().run(dir.path()) || StateOf(dir.path()) == newState);
    ExpectOldOrNew("run again after the kill at step " + std::to_string(n));
    EXPECT_EQ(StateOf(dir.path()), newState);
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{}) << n;
  }
  EXPECT_GT(n, 2) << "the command passed fewer steps than expected";
  EXPECT_EQ(StateOf(dir.path()), newState);
}

TEST_P(MsCrash, AFullDiskLeavesTheFolderAsItWas) {
  for (std::size_t limit : {0, 60, 1000, 3000, 20000, 57000, 60000}) {
    Restore(dir.path(), start);
    const int result = RunWithFileSizeLimit(limit, [this] { return scenario().run(dir.path()); });
    ASSERT_GE(result, 0) << limit;
    EXPECT_TRUE(Leftovers(dir.path()).empty()) << limit;
    if (result == 0) {
      EXPECT_EQ(Snapshot(dir.path()), start) << limit;
    } else {
      EXPECT_EQ(StateOf(dir.path()), newState) << limit;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, MsCrash, ::testing::Range<std::size_t>(0, 6),
                         [](const auto& info) { return ScenarioTestName(Scenarios()[info.param].name); });

// ---- random moments

void StartFolder(const std::string& dir) {
  const auto& h = History();
  ASSERT_TRUE(StoreWrite(dir, "A", Series(std::vector<RefBar>(h.begin(), h.begin() + 2000)).get()));
  ASSERT_TRUE(StoreWrite(dir, "B", Series(Bars(msref::SecondsOf(2019, 1, 1), 50)).get()));
}

// A run of commands over every write path, on histories long enough that a
// kill often falls inside a write; numbers freed by deletes are there to be
// taken again.
std::vector<FolderCommand> CommandRun() {
  using D = const std::string&;
  const auto& h = History();
  const std::vector<RefBar> behind(h.begin() + 1995, h.end());
  const auto replacing = Bars(h[2500].seconds, 400, 86400, 61);
  return {
      [](D d) { return StoreWrite(d, "C", Series(Bars(msref::SecondsOf(2010, 1, 1), 3000)).get()); },
      [behind](D d) { return StoreAppend(d, "A", Series(behind).get()); },
      [replacing](D d) { return StoreAppend(d, "A", Series(replacing).get()); },
      [](D d) { return StoreRename(d, "C", "D"); },
      [](D d) { return StoreDelete(d, "B"); },
      [](D d) {
        return StoreWrite(d, "B", Series(Bars(msref::SecondsOf(2012, 1, 1), 1500, 86400, 62)).get());
      },
      [](D d) {
        return StoreWrite(d, "A", Series(Bars(msref::SecondsOf(2011, 1, 1), 2500, 86400, 63)).get());
      },
      [](D d) {
        return StoreAppend(d, "D", Series(Bars(msref::SecondsOf(2019, 1, 1), 700, 86400, 64)).get());
      },
      [](D d) { return StoreDelete(d, "A"); },
      [](D d) { return StoreRename(d, "D", "A"); },
      [](D d) { return StoreWrite(d, "E", Series(Bars(msref::SecondsOf(2020, 1, 1), 10)).get()); },
  };
}

TEST(MsKill, AKillAtAnyMomentLeavesTheOldOrTheNewState) {
  TempDir dir;
  StartFolder(dir.path());
  const auto start = Snapshot(dir.path());
  const int inside = KillRunAtRandomMoments<State>(
      dir.path(), CommandRun(), 20261216, [&] { Restore(dir.path(), start); },
      [&] { return StateOf(dir.path()); });
  EXPECT_GT(inside, 0);
  // What killed changes parked goes with the next change of several files.
  ASSERT_TRUE(StoreWrite(dir.path(), "Z", Series(Bars(msref::SecondsOf(2020, 1, 1), 10)).get()));
  EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

// Two processes adding tickers and merging bars into one folder at once: no
// entry, no bar is lost, because each command holds the folder.
TEST(MsProcesses, TwoProcessesOnOneFolderFollowOneAnother) {
  TempDir dir;
  constexpr int kTickers = 30;
  auto work = [&](int who) {
    for (int i = 0; i < kTickers; ++i) {
      const std::string t = "P" + std::to_string(who) + "_" + std::to_string(i);
      const auto bars = Bars(msref::SecondsOf(2020, 1, 1), 20, 86400, static_cast<float>(i));
      if (!StoreWrite(dir.path(), t, Series(std::vector<RefBar>(bars.begin(), bars.begin() + 10)).get()))
        return false;
      if (!StoreAppend(dir.path(), t, Series(std::vector<RefBar>(bars.begin() + 9, bars.end())).get()))
        return false;
    }
    return true;
  };
  pid_t children[2];
  for (int who = 0; who < 2; ++who) {
    children[who] = fork();
    if (children[who] == 0) _exit(work(who) ? 0 : 1);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const State s = StateOf(dir.path());
  ASSERT_EQ(s.size(), 2u * kTickers);
  for (int who = 0; who < 2; ++who)
    for (int i = 0; i < kTickers; ++i)
      EXPECT_EQ(s.at("P" + std::to_string(who) + "_" + std::to_string(i)),
                Bars(msref::SecondsOf(2020, 1, 1), 20, 86400, static_cast<float>(i)));
  const msref::RefFolder f = msref::ReadFolder(dir.path());
  EXPECT_EQ(f.emaster.size(), 2u * kTickers);
  EXPECT_EQ(f.lastFileNumber, 2 * kTickers);
}

}  // namespace
