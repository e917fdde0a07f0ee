// The state of update runs, with scripted plug-ins and no window: how a run
// starts, that its end arrives as an event once every worker rests, how a stop
// follows the mode the run started in, and the schedule's tick.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <map>
#include <set>
#include <tuple>

#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "app/engine/update_run.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/scripted_plugins.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_list.h"

namespace {

const TDateTime kDay = EncodeDate(2009, 3, 2);

class FakeClock : public Clock {
 public:
  TDateTime Now() const override { return wall; }
  std::int64_t SteadySeconds() const override { return steady; }
  TDateTime wall = kDay + 0.5;
  std::int64_t steady = 1000;
};

class UpdateRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheScript().Reset();
    ASSERT_TRUE(BindScriptedPlugins(host));
    settings.request_delay = 0;
    settings.max_down_err = 1;
    settings.serial_get = true;
    Script();
    lists.push_back(MakeTestList("A", dir.path() + "A", {"a1", "a2"}, 0, 0));
    lists.push_back(MakeTestList("B", dir.path() + "B", {"b1"}, 0, 0));
    run.clock = clock;
    run.Rebuild(lists);
    QObject::connect(&run, &UpdateRun::runEnded, [this](bool full, bool allowClose) {
      ends.push_back({full, allowClose});
    });
  }
  void TearDown() override { TheScript().Release(); }
  // Every ticker stored and answered with one new bar.
  static void Script() {
    for (const char* t : {"a1", "a2", "b1"}) {
      TheScript().stored[t] = kDay;
      TheScript().answers[t] = {kDay + 1};
    }
  }
  // Serves the run's posts until it has ended (or the deadline passed).
  bool Ended(std::size_t count = 1) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&run, &UpdateRun::runEnded, &loop, &QEventLoop::quit);
    deadline.start(20000);
    while (ends.size() < count && deadline.isActive()) loop.exec();
    return ends.size() >= count;
  }
  struct End {
    bool full, allowClose;
  };
  TempDir dir;
  ProgramSettings settings;
  PluginHost host;
  ListTable lists;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  UpdateRun run{host, settings};
  std::vector<End> ends;
};

TEST_F(UpdateRunTest, ARunEndsAsAnEventWhenEveryWorkerRests) {
  for (bool serial : {true, false}) {
    ends.clear();
    TheScript().Reset();
    Script();
    settings.serial_get = serial;
    ASSERT_TRUE(run.StartFull(false));
    EXPECT_TRUE(run.Running());
    EXPECT_EQ(run.RunMode(), serial ? UpdateRun::Mode::Serial : UpdateRun::Mode::Parallel);
    EXPECT_EQ(run.Maximum(), 3);
    EXPECT_FALSE(run.StartFull(false));  // never two runs at once
    ASSERT_TRUE(Ended());
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(run.AllResting());
    EXPECT_TRUE(ends[0].full && ends[0].allowClose);
    EXPECT_EQ(TheScript().Count(fcAppend), 3);
  }
}

// A run's reports reach the tree in the order the workers made them, each
// ticker's once and all of them before the end, without waking the UI thread
// for every ticker: not even after the lists' rests, each taken at once while
// a gathering was under way.
TEST_F(UpdateRunTest, ReportsArriveInOrderBeforeTheEndAndAreTakenTogether) {
  constexpr int kLists = 30, kTickers = 15;
  // A vendor as slow as a real one: the UI thread gets its turns while the
  // run goes on.
  TheScript().getBarsDelay = std::chrono::milliseconds(1);
  lists.clear();
  for (int l = 0; l < kLists; ++l) {
    std::vector<std::string> tickers;
    for (int i = 0; i < kTickers; ++i) {
      tickers.push_back("l" + std::to_string(l) + "t" + std::to_string(i));
      TheScript().stored[tickers.back()] = kDay;
      TheScript().answers[tickers.back()] = {kDay + 1};
    }
    const std::string name = "Many" + std::to_string(l);
    lists.push_back(MakeTestList(name, dir.path() + name, tickers, 0, 0));
  }
  run.Rebuild(lists);
  struct CountTurns : QObject {
    int turns = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MetaCall) ++turns;
      return false;
    }
  } wakes;
  std::vector<std::pair<int, int>> refreshed;
  std::vector<bool> plainAtTheEnd(kLists);
  QObject::connect(&run, &UpdateRun::nodeChanged, [&](const NodeUpdate& u) {
    if (u.refreshed) refreshed.emplace_back(u.list, u.ticker);
    plainAtTheEnd[u.list] = u.listText == NodeUpdate::Plain;
  });
  run.installEventFilter(&wakes);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.StartFull(false));
  ASSERT_TRUE(Ended());
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_EQ(refreshed.size(), static_cast<std::size_t>(kLists * kTickers));
  for (std::size_t i = 0; i < refreshed.size(); ++i)
    EXPECT_EQ(refreshed[i], std::make_pair(static_cast<int>(i) / kTickers, static_cast<int>(i) % kTickers));
  EXPECT_EQ(plainAtTheEnd, std::vector<bool>(kLists, true));
  // A turn for each list's rest, and one gathering at a time: it takes the
  // reports 10 ms after the first, or with the next rest. Gatherings left
  // running by the rests would take the reports almost one by one.
  const long gatherings = ms.count() / 10 + kLists + 5;
  EXPECT_LE(wakes.turns, kLists + gatherings) << ms.count() << " ms";
  run.removeEventFilter(&wakes);
}

// A rebuild whose reads go on beside the caller: a run started meanwhile
// begins only once every ticker's stored state has reached the tree, so the
// tree never shows a construction read over what the run stored.
TEST_F(UpdateRunTest, ARunStartedDuringARebuildsReadsFollowsThem) {
  // Each refresh in the order it reached the tree: construction's leave the
  // list text alone, the run's move it.
  std::vector<std::tuple<bool, int, int>> refreshed;  // (by the run, list, ticker)
  QObject::connect(&run, &UpdateRun::nodeChanged, [&](const NodeUpdate& u) {
    if (u.refreshed) refreshed.emplace_back(u.listText != NodeUpdate::Keep, u.list, u.ticker);
  });
  run.StartRebuild(lists);
  ASSERT_TRUE(run.StartFull(false));
  ASSERT_TRUE(Ended());
  const std::vector<std::tuple<bool, int, int>> expected = {{false, 0, 0}, {false, 0, 1}, {false, 1, 0},
                                                            {true, 0, 0},  {true, 0, 1},  {true, 1, 0}};
  EXPECT_EQ(refreshed, expected);
  EXPECT_EQ(TheScript().Count(fcAppend), 3);
}

// A silent "/update": the lists the run covers are read by the run alone,
// each ticker once before its request and once after its merge; a list left
// out of it is read at start as ever, and every node still gets its range.
TEST_F(UpdateRunTest, ARunThatFollowsAtOnceReadsItsListsOnlyAsItReachesThem) {
  lists[1]->CheckedFlag = false;  // B stays out of the full update
  {
    std::lock_guard<std::mutex> lock(TheScript().m);
    TheScript().calls.clear();  // the fixture's own rebuild read them all
  }
  run.StartRebuild(lists, true);
  run.FinishRebuild();
  std::map<std::string, int> infos;
  for (const ScriptedCall& c : TheScript().CallsOf(fcInfo)) ++infos[c.ticker];
  EXPECT_EQ(infos, (std::map<std::string, int>{{"b1", 1}}));
  std::set<std::pair<int, int>> ranged;  // (list, ticker) refreshed with a stored range
  QObject::connect(&run, &UpdateRun::nodeChanged, [&](const NodeUpdate& u) {
    if (u.refreshed && u.last != 0) ranged.insert({u.list, u.ticker});
  });
  ASSERT_TRUE(run.StartFull(false));
  ASSERT_TRUE(Ended());
  infos.clear();
  for (const ScriptedCall& c : TheScript().CallsOf(fcInfo)) ++infos[c.ticker];
  EXPECT_EQ(infos, (std::map<std::string, int>{{"a1", 2}, {"a2", 2}, {"b1", 1}}));
  EXPECT_EQ(ranged, (std::set<std::pair<int, int>>{{0, 0}, {0, 1}}));
  EXPECT_EQ(TheScript().Count(fcAppend), 2);
}

// A silent "/update" of every list: the workers start with the rebuild,
// before the forms, and the run begins around them whether they are still at
// work or all done by then; nothing they found is lost, and it ends once.
TEST_F(UpdateRunTest, ARunOfEveryListStartsWithItsRebuildAndBeginsAroundItsWorkers) {
  for (bool doneBeforeTheStart : {true, false}) {
    SCOPED_TRACE(doneBeforeTheStart);
    ends.clear();
    TheScript().Reset();
    Script();
    TheScript().answers.erase("b1");  // b1 fails
    TheScript().holdGetBars = !doneBeforeTheStart;
    run.StartRebuild(lists, true);
    if (doneBeforeTheStart) {
      ASSERT_TRUE(WaitUntil([this] { return run.AllResting(); }));
      EXPECT_EQ(TheScript().Count(fcAppend), 2);
      // The rests' reports are served before the run begins: they end nothing.
      QCoreApplication::processEvents();
      EXPECT_TRUE(ends.empty());
    } else {
      ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
    }
    EXPECT_FALSE(run.Running());
    run.FinishRebuild();
    ASSERT_TRUE(run.StartFull(false));
    EXPECT_TRUE(run.Running());
    EXPECT_EQ(run.Maximum(), 3);
    TheScript().Release();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].full && ends[0].allowClose);
    EXPECT_EQ(TheScript().Count(fcAppend), 2);
    EXPECT_EQ(TheScript().Count(scGetBars), 3);  // no ticker asked twice
    ASSERT_EQ(run.Failures().size(), 1u);
    EXPECT_EQ(run.Failures()[0].ticker, "b1");
  }
}

TEST_F(UpdateRunTest, OneListRunAndStopByTheModeItStartedIn) {
  TheScript().holdGetBars = true;
  ASSERT_TRUE(run.StartList(1));
  EXPECT_EQ(run.RunMode(), UpdateRun::Mode::Single);
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  settings.serial_get = false;  // changed during the run: the stop follows the start
  run.Stop();
  TheScript().Release();
  ASSERT_TRUE(Ended());
  EXPECT_FALSE(ends[0].full);
  for (const ScriptedCall& c : TheScript().CallsOf(scGetBars)) EXPECT_EQ(c.ticker, "b1");
}

TEST_F(UpdateRunTest, WaitingForRestEndsTheRunWithoutClosing) {
  std::vector<std::pair<int, int>> refreshed;  // (list, ticker) the run refreshed
  QObject::connect(&run, &UpdateRun::nodeChanged, [&](const NodeUpdate& u) {
    if (u.refreshed && u.listText != NodeUpdate::Keep) refreshed.emplace_back(u.list, u.ticker);
  });
  TheScript().holdGetBars = true;
  ASSERT_TRUE(run.StartFull(false));
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  QTimer::singleShot(0, [] { TheScript().Release(); });
  run.WaitUntilResting();
  EXPECT_TRUE(run.AllResting());
  EXPECT_FALSE(run.Running());
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FALSE(ends[0].allowClose);
  // What the stopped run reported reached the tree before the wait returned:
  // the lists may change right after it.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 0}};  // its try, then the stop
  EXPECT_EQ(refreshed, expected);
}

TEST_F(UpdateRunTest, PeriodicScheduleStartsAPeriodAfterItsStart) {
  settings.auto_update = true;
  settings.auto_update_seq = 0;
  settings.auto_update_period = 300;
  run.ResetSchedule();
  clock->steady += 299;
  run.OnScheduleTick();
  EXPECT_FALSE(run.Running());
  clock->steady += 1;
  run.OnScheduleTick();
  EXPECT_TRUE(run.Running());
  ASSERT_TRUE(Ended());
  settings.auto_update = false;
}

}  // namespace
