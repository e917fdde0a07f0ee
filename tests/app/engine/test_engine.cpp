// The update threads and the sequencing thread with scripted plug-ins and a
// fake sleeper: no fixed waits, every interleaving held on a latch.
#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "app/engine/list_update_worker.h"
#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "app/engine/update_sequencer.h"
#include "base/ini_file.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/scripted_plugins.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_list.h"

namespace {

class RecordingSink : public UpdateSink {
 public:
  void NodeChanged(const NodeUpdate& u) override {
    std::lock_guard<std::mutex> lock(m);
    updates.push_back(u);
  }
  void TickerInfo(int, int ticker, const std::string& text) override {
    std::lock_guard<std::mutex> lock(m);
    infos.emplace_back(ticker, text);
  }
  void Rested() override {}
  std::vector<NodeUpdate> Updates() {
    std::lock_guard<std::mutex> lock(m);
    return updates;
  }
  std::mutex m;
  std::vector<NodeUpdate> updates;
  std::vector<std::pair<int, std::string>> infos;
};

const TDateTime kDay = EncodeDate(2009, 3, 2);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheScript().Reset();
    ASSERT_TRUE(BindScriptedPlugins(host));
    settings.request_delay = 1;
    settings.max_down_err = 3;
    settings.update_back_day = 1;
    sleeper = std::make_shared<FakeSleeper>();
  }
  std::unique_ptr<ListData> List(const std::string& name, const std::vector<std::string>& tickers,
                                 bool source = true, bool format = true, bool checked = true) {
    return MakeTestList(name, dir.path() + name, tickers, source ? 0 : kNoIndex, format ? 0 : kNoIndex,
                        checked);
  }
  void RunToRest(RestableWorker& w) {
    ASSERT_TRUE(WaitUntil([&] { return w.isResting(); }));
  }
  // Lists L0..L(n-1) of one ticker each, T0..T(n-1), stored up to kDay (and
  // answered with the day after when answered), with their workers.
  struct ListsWithWorkers {
    std::vector<std::unique_ptr<ListData>> lists;
    std::vector<std::unique_ptr<ListUpdateWorker>> downs;
    std::vector<ListUpdateWorker*> raw;
  };
  ListsWithWorkers OneTickerLists(int n, bool answered) {
    ListsWithWorkers w;
    for (int i = 0; i < n; ++i) {
      const std::string t = "T" + std::to_string(i);
      TheScript().stored[t] = kDay;
      if (answered) TheScript().answers[t] = {kDay + 1};
      w.lists.push_back(List("L" + std::to_string(i), {t}));
      w.downs.push_back(
          std::make_unique<ListUpdateWorker>(i, *w.lists.back(), host, settings, sink, sleeper));
      w.raw.push_back(w.downs.back().get());
    }
    return w;
  }
  TempDir dir;
  ProgramSettings settings;
  PluginHost host;
  RecordingSink sink;
  std::shared_ptr<FakeSleeper> sleeper;
};

TEST_F(EngineTest, TriesPerTickerFollowMaxDownErr) {
  const struct {
    int maxErrors;
    bool answers;
    int tries;
  } cases[] = {{0, false, 1}, {1, false, 1}, {3, false, 3}, {3, true, 1}, {0, true, 1}};
  for (const auto& c : cases) {
    TheScript().Reset();
    sleeper = std::make_shared<FakeSleeper>();
    settings.max_down_err = c.maxErrors;
    TheScript().stored = {{"A", kDay}, {"B", kDay}};
    if (c.answers) TheScript().answers = {{"A", {kDay, kDay + 1}}, {"B", {kDay + 1}}};
    auto l = List("L", {"A", "B"});
    ListUpdateWorker d(0, *l, host, settings, sink, sleeper);
    d.StartUpdate();
    RunToRest(d);
    SCOPED_TRACE(c.maxErrors);
    EXPECT_EQ(TheScript().Count(scGetBars), 2 * c.tries);
    EXPECT_EQ(sleeper->Pauses(), 2 * c.tries);  // a pause after every try
    EXPECT_EQ(TheScript().Count(fcAppend), c.answers ? 2 : 0);
  }
}

TEST_F(EngineTest, RequestStartsUpdateBackDayBeforeTheLastStoredBar) {
  const TDateTime last = kDay + (10 * 3600 + 30 * 60 + 15) / 86400.0;
  for (int back : {1, 0}) {
    TheScript().Reset();
    settings.update_back_day = back;
    TheScript().stored = {{"A", last}};
    auto l = List("L", {"A"});
    ListUpdateWorker d(0, *l, host, settings, sink, sleeper);
    d.StartUpdate();
    RunToRest(d);
    auto calls = TheScript().CallsOf(scGetBars);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].from, TruncDateTimeToSecond(last - back));
  }
}

TEST_F(EngineTest, NothingStoredOrAPlugInMissingTakesTheFailurePathWithoutRequests) {
  TheScript().stored = {{"B", kDay}};
  auto l = List("L", {"A"});  // A has nothing stored
  ListUpdateWorker d(0, *l, host, settings, sink, sleeper);
  d.StartUpdate();
  RunToRest(d);
  EXPECT_EQ(TheScript().Count(scGetBars), 0);
  EXPECT_EQ(sleeper->Pauses(), 3);

  TheScript().Reset();
  TheScript().stored = {{"B", kDay}};
  auto noSource = List("S", {"B"}, false, true);
  ListUpdateWorker s(0, *noSource, host, settings, sink, sleeper);
  s.StartUpdate();
  RunToRest(s);
  EXPECT_EQ(TheScript().Count(scGetBars), 0);
  EXPECT_EQ(TheScript().Count(scTickerInfo), 0);
  // Only the node refreshes ask the format: construction and the one UpdateNode.
  EXPECT_EQ(TheScript().Count(fcInfo), 2);
  ASSERT_FALSE(sink.infos.empty());
  EXPECT_EQ(sink.infos.back().second, "no plugin");

  TheScript().Reset();
  auto noFormat = List("F", {"B"}, true, false);
  ListUpdateWorker f(0, *noFormat, host, settings, sink, sleeper);
  f.StartUpdate();
  RunToRest(f);
  EXPECT_EQ(TheScript().Count(fcInfo), 0);
  EXPECT_EQ(TheScript().Count(scGetBars), 0);
}

TEST_F(EngineTest, BarsDatedZeroNeverReachTheStore) {
  TheScript().stored = {{"A", kDay}, {"B", kDay}};
  TheScript().answers = {{"A", {0, kDay + 1}}, {"B", {0, 0}}};
  settings.max_down_err = 2;
  auto l = List("L", {"A", "B"});
  ListUpdateWorker d(0, *l, host, settings, sink, sleeper);
  d.StartUpdate();
  RunToRest(d);
  auto appends = TheScript().CallsOf(fcAppend);
  ASSERT_EQ(appends.size(), 1u);  // B's answer held nothing else: failed tries
  EXPECT_EQ(appends[0].ticker, "A");
  EXPECT_EQ(appends[0].from, kDay + 1);
  EXPECT_EQ(TheScript().Count(scGetBars), 1 + 2);
}

TEST_F(EngineTest, ProgressAndListTextDuringARun) {
  TheScript().stored = {{"A", kDay}, {"B", kDay}, {"C", kDay}};
  TheScript().answers = {{"A", {kDay + 1}}, {"B", {kDay + 1}}, {"C", {kDay + 1}}};
  TheScript().holdGetBars = true;
  auto l = List("L", {"A", "B", "C"});
  ListUpdateWorker d(0, *l, host, settings, sink, sleeper);
  EXPECT_EQ(d.GetProgress(), 0);
  d.StartUpdate();
  EXPECT_FALSE(d.isResting());  // a start is never seen as resting
  EXPECT_EQ(d.GetProgress(), 1);
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  EXPECT_EQ(d.GetProgress(), 1);
  TheScript().Release();
  RunToRest(d);
  EXPECT_EQ(d.GetProgress(), 0);
  std::vector<std::string> texts;
  for (const NodeUpdate& u : sink.Updates())
    if (u.listText == NodeUpdate::Progress)
      texts.push_back(std::to_string(u.current + 1));
    else if (u.listText == NodeUpdate::Plain)
      texts.push_back("plain");
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "2", "plain", "plain"}));
  // Each ticker's node shows what the store holds after the append; the store
  // is asked once before the request and once after the append, not again.
  int finished = 0;
  for (const NodeUpdate& u : sink.Updates())
    if (u.refreshed && u.listText != NodeUpdate::Keep) {
      EXPECT_EQ(u.last, kDay + 1);
      ++finished;
    }
  EXPECT_EQ(finished, 3);
  EXPECT_EQ(TheScript().Count(fcInfo), 3 /* construction */ + 3 * 2);
}

TEST_F(EngineTest, StopDuringARetryEndsBeforeTheNextTryAndTheNextRunStartsAfresh) {
  TheScript().stored = {{"A", kDay}, {"B", kDay}};  // no answers: every try fails
  sleeper->Hold(true);
  auto l = List("L", {"A", "B"});
  ListUpdateWorker d(0, *l, host, settings, sink, sleeper);
  d.StartUpdate();
  ASSERT_TRUE(WaitUntil([&] { return sleeper->Waiting() == 1; }));
  d.StopUpdate();  // cuts the pause short
  RunToRest(d);
  EXPECT_EQ(TheScript().Count(scGetBars), 1);
  EXPECT_EQ(sink.Updates().back().listText, NodeUpdate::Plain);

  sleeper->Hold(false);
  TheScript().Reset();
  TheScript().stored = {{"A", kDay}, {"B", kDay}};
  d.StartUpdate();
  RunToRest(d);
  EXPECT_EQ(TheScript().Count(scGetBars), 6);  // all tries for both tickers
  d.StopUpdate();                              // on a resting thread: nothing
  EXPECT_TRUE(d.isResting());
}

TEST_F(EngineTest, ListWithoutTickersEndsAtOnce) {
  auto l = List("Empty", {});
  ListUpdateWorker d(0, *l, host, settings, sink, sleeper);
  d.StartUpdate();
  RunToRest(d);
  EXPECT_EQ(TheScript().Count(scGetBars), 0);
  EXPECT_EQ(d.tickerCount, 0);
}

TEST_F(EngineTest, SequencingStartsCheckedListsOneAfterAnother) {
  settings.request_delay = 0;
  std::vector<std::unique_ptr<ListData>> lists;
  std::vector<std::unique_ptr<ListUpdateWorker>> downs;
  std::vector<ListUpdateWorker*> raw;
  for (int i = 0; i < 4; ++i) {
    std::vector<std::string> tickers;
    for (int t = 0; t < 3; ++t) {
      std::string name = "L" + std::to_string(i) + "T" + std::to_string(t);
      tickers.push_back(name);
      TheScript().stored[name] = kDay;
      TheScript().answers[name] = {kDay + 1};
    }
    lists.push_back(List("L" + std::to_string(i), tickers, true, true, i != 2));
    downs.push_back(std::make_unique<ListUpdateWorker>(i, *lists.back(), host, settings, sink, sleeper));
    raw.push_back(downs.back().get());
  }
  TheScript().getBarsDelay = std::chrono::milliseconds(2);
  UpdateSequencer master(raw, sink);
  for (int run = 0; run < 3; ++run) {
    master.StartUpdate();
    EXPECT_GE(master.GetProgress(), 0);
    RunToRest(master);
    for (auto& d : downs) RunToRest(*d);
  }
  EXPECT_EQ(TheScript().maxInGetBars, 1);              // never two requests at once
  EXPECT_EQ(TheScript().Count(scGetBars), 3 * 3 * 3);  // the unchecked list never runs
  for (const ScriptedCall& c : TheScript().CallsOf(scGetBars)) EXPECT_NE(c.ticker.substr(0, 2), "L2");
  for (auto& d : downs) d->terminateAndJoin();
}

TEST_F(EngineTest, StopWhileAListRunsStartsNoLaterList) {
  ListsWithWorkers w = OneTickerLists(3, false);
  auto& downs = w.downs;
  UpdateSequencer master(w.raw, sink);
  TheScript().holdGetBars = true;
  master.StartUpdate();
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  master.StopUpdate();
  RunToRest(master);
  EXPECT_FALSE(downs[0]->isResting());  // the master does not wait for it...
  TheScript().Release();
  RunToRest(*downs[0]);  // ...but it was asked to stop
  EXPECT_EQ(TheScript().Count(scGetBars), 1);
  EXPECT_TRUE(downs[1]->isResting());
  EXPECT_TRUE(downs[2]->isResting());
  // A list running by hand is waited for, not started twice.
  TheScript().Reset();
  TheScript().stored = {{"T0", kDay}, {"T1", kDay}, {"T2", kDay}};
  TheScript().holdGetBars = true;
  downs[0]->StartUpdate();
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  master.StartUpdate();
  // Released only once the master waits for the running list.
  ASSERT_TRUE(WaitUntil([&] { return master.GetProgress() == 1; }));
  TheScript().Release();
  RunToRest(master);
  for (auto& d : downs) RunToRest(*d);
  EXPECT_EQ(TheScript().Count(scGetBars), 3 * 3);  // three tries per list, the first list once
  for (auto& d : downs) d->terminateAndJoin();
}

// The lists' runs follow each other on one thread of the sequencer's; ending
// the sequencer reaches the list it is at, which tries no further.
TEST_F(EngineTest, ListsRunOnOneThreadAndEndingTheSequencerStopsTheListItIsAt) {
  ListsWithWorkers w = OneTickerLists(3, true);
  auto& downs = w.downs;
  auto master = std::make_unique<UpdateSequencer>(w.raw, sink);
  master->StartUpdate();
  RunToRest(*master);
  std::set<std::thread::id> threads;
  for (const ScriptedCall& c : TheScript().CallsOf(scGetBars)) threads.insert(c.thread);
  EXPECT_EQ(TheScript().Count(scGetBars), 3);
  EXPECT_EQ(threads.size(), 1u);

  TheScript().Reset();
  TheScript().stored = {{"T0", kDay}, {"T1", kDay}, {"T2", kDay}};  // no answers: three tries each
  TheScript().holdGetBars = true;
  master->StartUpdate();
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  master->terminateAndJoin();  // returns without waiting for the held request
  TheScript().Release();
  RunToRest(*downs[0]);
  EXPECT_EQ(TheScript().Count(scGetBars), 1);
  master.reset();
  for (auto& d : downs) d->terminateAndJoin();
}

TEST_F(EngineTest, NoListCheckedEndsWithAllTickersCounted) {
  auto a = List("A", {"x", "y"}, true, true, false);
  auto b = List("B", {"z"}, true, true, false);
  ListUpdateWorker da(0, *a, host, settings, sink, sleeper), db(1, *b, host, settings, sink, sleeper);
  UpdateSequencer master({&da, &db}, sink);
  master.StartUpdate();
  RunToRest(master);
  EXPECT_EQ(TheScript().Count(scGetBars), 0);
}

}  // namespace

// A hand-written list whose tickers would share one data file: the rule of
// the dialogs holds where the lists are read. The first is updated, the
// second is not (its bars would replace the first one's) and is reported.
TEST_F(EngineTest, OfTwoTickersWithOneDataFileOnlyTheFirstIsUpdated) {
  TheScript().stored = {{"EUR/USD", kDay}, {"EUR-USD", kDay}, {"GBP", kDay}};
  TheScript().answers = {{"EUR/USD", {kDay + 1}}, {"EUR-USD", {kDay + 1}}, {"GBP", {kDay + 1}}};
  IniFile ini;
  ini.setText("[main]\nlists=L\n[L]\ndir=" + dir.path() +
              "L\nsource=ScriptSource\nplatform=History\n"
              "format=ScriptFormat\ntikers=EUR/USD,EUR-USD,GBP,EUR/USD\n");
  ListTable lists = ReadLists(ini, host);
  ASSERT_EQ(lists.size(), 1u);
  ListUpdateWorker d(0, *lists[0], host, settings, sink, sleeper);
  d.StartUpdate();
  RunToRest(d);
  std::vector<std::string> appended;
  for (const ScriptedCall& c : TheScript().CallsOf(fcAppend)) appended.push_back(c.ticker);
  // The same name twice names one ticker: the dialogs keep only one, and
  // updating it twice loses nothing.
  EXPECT_EQ(appended, (std::vector<std::string>{"EUR/USD", "GBP", "EUR/USD"}));
  ASSERT_EQ(d.Failures().size(), 1u);
  EXPECT_EQ(d.Failures()[0].ticker, "EUR-USD");
  EXPECT_NE(d.Failures()[0].why.find("EUR/USD"), std::string::npos) << d.Failures()[0].why;
  // A rename that parts them lets the second be updated too.
  d.RenameTicker(1, "EURUSD");
  TheScript().stored["EURUSD"] = kDay;
  TheScript().answers["EURUSD"] = {kDay + 1};
  d.StartUpdate();
  RunToRest(d);
  EXPECT_TRUE(d.Failures().empty());
}

namespace {

// A sink that fails (as a post of the tree would when memory runs out) once
// the third ticker's progress is reported.
class FailingSink : public RecordingSink {
 public:
  void NodeChanged(const NodeUpdate& u) override {
    if (u.ticker == 2 && u.listText == NodeUpdate::Progress) throw std::runtime_error("нет памяти");
    RecordingSink::NodeChanged(u);
  }
};

}  // namespace

// A failure inside a list's run at its third ticker: that ticker and every
// one after it are reported as not updated, with the reason; the ones before
// keep their own outcome, and the list's name is shown plain again.
TEST_F(EngineTest, AFailureInsideTheRunReportsEveryTickerItDidNotReach) {
  const std::vector<std::string> tickers = {"A", "B", "C", "D", "E"};
  for (const std::string& t : tickers) TheScript().stored[t] = kDay;
  TheScript().answers = {{"A", {kDay + 1}}, {"C", {kDay + 1}}, {"D", {kDay + 1}}, {"E", {kDay + 1}}};
  settings.max_down_err = 1;
  FailingSink failing;
  auto l = List("L", tickers);
  ListUpdateWorker d(0, *l, host, settings, failing, sleeper);
  d.StartUpdate();
  RunToRest(d);
  std::vector<std::string> failed;
  for (const TickerFailure& f : d.Failures()) {
    failed.push_back(f.ticker);
    EXPECT_EQ(f.list, "L");
    if (f.ticker != "B") {
      EXPECT_NE(f.why.find("нет памяти"), std::string::npos) << f.why;
    }
  }
  EXPECT_EQ(failed, (std::vector<std::string>{"B", "C", "D", "E"}));
  EXPECT_EQ(TheScript().Count(fcAppend), 2);  // A, and C before its report failed
  const std::vector<NodeUpdate> updates = failing.Updates();
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back().listText, NodeUpdate::Plain);
  EXPECT_EQ(updates.back().ticker, -1);
}
