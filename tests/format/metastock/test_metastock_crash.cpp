// What a stopped process or a full disk leaves in a folder: a process killed
// before any step of any command or at random moments of a run of commands,
// and a process whose files may not grow, leave a folder that the next
// command brings to the old or the new state, which the store and the
// independent reader accept, with MASTER and EMASTER in step and no file
// number named twice; two processes on one folder follow one another.
//
// MB_KILL_TRIALS sets the number of random kills (`make test-kill` runs many).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>

#include "base/change_record.h"
#include "base/file_io.h"
#include "plugins/format/metastock/core/ms_change.h"
#include "plugins/format/metastock/core/ms_folder.h"
#include "plugins/format/metastock/core/ms_store.h"
#include "tests/format/metastock/metastock_test_util.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/foreign_owner.h"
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
  (void)StoreTickers(dir);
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

// ---- records a stopped command left

bool ChangeRecordLeft(const std::string& dir) {
  return ::access((dir + ".mirabar-change").c_str(), F_OK) == 0;
}

std::vector<std::string> VisibleTickers(const std::string& dir) {
  std::vector<std::string> names;
  for (const msref::RefEntry& e : msref::ReadFolder(dir).master) names.push_back(e.symbol);
  return names;
}

// A write of a new ticker killed once its record is in place; then another
// program, which knows nothing of the record, adds a ticker of its own over
// the old MASTER and EMASTER. The next command, a listing, must not put the
// parked directory files back: the other program's ticker stays, the record
// and the parked files go, and one line says so.
TEST(MsLeftRecord, AChangeMadeSinceTheKillIsKeptAndTheRecordDropped) {
  TempDir dir, other;
  StartFolder(dir.path());
  const auto start = Snapshot(dir.path());
  Restore(other.path(), start);
  const auto added = Bars(msref::SecondsOf(2021, 3, 1), 30, 86400, 9);
  ASSERT_TRUE(StoreWrite(other.path(), "C", Series(added).get()));
  const auto withC = Snapshot(other.path());
  ASSERT_TRUE(KilledLeaving(
      [&] { Restore(dir.path(), start); },
      [&] { return StoreWrite(dir.path(), "NEW", Series(Bars(msref::SecondsOf(2020, 1, 1), 20)).get()); },
      [&] { return ChangeRecordLeft(dir.path()); }));
  // The other program writes its files in place, as a chart program does.
  for (const auto& [name, bytes] : withC) {
    std::ofstream out(dir.file(name), std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    out << bytes;
  }

  ::testing::internal::CaptureStderr();
  const std::vector<std::string> listed = StoreTickers(dir.path());
  const std::vector<std::string> said = SaidLines(::testing::internal::GetCapturedStderr());
  EXPECT_EQ(listed, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(VisibleTickers(dir.path()), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(StoredBars(dir.path(), "C"), added);
  EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(said.size(), 1u);
  if (!said.empty()) {
    EXPECT_NE(said[0].find(".mirabar-change"), std::string::npos) << said[0];
  }
  EXPECT_EQ(Snapshot(dir.path()), withC);
  // and the store goes on from there
  ASSERT_TRUE(StoreWrite(dir.path(), "NEW", Series(Bars(msref::SecondsOf(2020, 1, 1), 20)).get()));
  EXPECT_EQ(VisibleTickers(dir.path()), (std::vector<std::string>{"A", "B", "C", "NEW"}));
}

// Records and parked files that are not the user's own, or that name files
// the store never removes, planted in a shared sticky folder: none is carried
// out, the folder is refused with a line naming the file, and every file the
// user keeps stays as it was.
struct Planted {
  const char* name;
  std::string line;        // of the record; its identity filled in from the file named
  const char* identityOf;  // the file whose identity the line ends with
  bool recordForeign;      // the record is someone else's
  bool parkedLink;         // .MASTER.mirabar-new is a link to a file of the user's
  bool parkedForeign;      // .MASTER.mirabar-new is someone else's plain file
  const char* named;       // the file the refusal names
};

TEST(MsLeftRecord, RecordsAndParkedFilesNotTheUsersOwnAreLeftAlone) {
  const Planted cases[] = {
      {"someone else's record removing a data file", "remove	F1.dat", "F1.dat", true, false, false,
       ".mirabar-change"},
      {"a record removing MASTER", "remove	MASTER", "MASTER", false, false, false, ".mirabar-change"},
      {"a record removing another file", "remove	_format_.ini", "_format_.ini", false, false, false,
       ".mirabar-change"},
      {"a parked MASTER that is a link", "rename	.MASTER.mirabar-new	MASTER", "MASTER", false,
       true, false, ".MASTER.mirabar-new"},
      {"someone else's parked MASTER", "rename	.MASTER.mirabar-new	MASTER", "MASTER", false, false, true,
       ".MASTER.mirabar-new"},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, secret;
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    StartFolder(dir.path());
    WriteFileBytes(dir.file("_format_.ini"), "[main]\n");
    WriteFileBytes(secret.file("key"), "the user's own file");
    const std::string record = dir.file(".mirabar-change"), parked = dir.file(".MASTER.mirabar-new");
    WriteFileBytes(record, "mirabar change 2\n" + c.line + "\t" +
                               FileIdentityAt(AT_FDCWD, dir.file(c.identityOf)) + "\n");
    uid_t user = ::geteuid();
    if (c.recordForeign) user = UserForWhomItIsForeign(record);
    if (c.parkedLink) {
      ASSERT_EQ(::symlink(secret.file("key").c_str(), parked.c_str()), 0);
    }
    if (c.parkedForeign) {
      WriteFileBytes(parked, ReadFileBytes(dir.file("MASTER")).substr(0, 53));
      user = UserForWhomItIsForeign(parked);
    }
    const auto before = Snapshot(dir.path());

    ::testing::internal::CaptureStderr();
    bool refused = false;
    if (user == ::geteuid()) {
      // The user's commands, reading and writing, as the store runs them.
      EXPECT_EQ(StoreTickers(dir.path()), std::vector<std::string>{});
      EXPECT_EQ(StoreRead(dir.path(), "A"), nullptr);
      EXPECT_FALSE(StoreDelete(dir.path(), "B"));
      refused = !FinishInterruptedChange(dir.path());
    } else {
      EXPECT_FALSE(FinishInterruptedChange(dir.path(), &refused, user));
    }
    const std::vector<std::string> said = SaidLines(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(refused);
    EXPECT_EQ(said.size(), 1u) << "said once, however many commands met it";
    // A made-up user owns none of the files: the record, judged first, is named.
    const std::string named = user == ::geteuid() ? c.named : ".mirabar-change";
    if (!said.empty()) {
      EXPECT_NE(said[0].find(dir.file(named)), std::string::npos) << said[0];
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
    EXPECT_FALSE(IsSymbolicLink(dir.file("MASTER")));
    EXPECT_EQ(ReadFileBytes(secret.file("key")), "the user's own file");
  }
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
