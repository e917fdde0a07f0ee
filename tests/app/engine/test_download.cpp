// The period download's worker with in-process plug-ins and a fake sleeper:
// chunks, tries and their log, the 50,000-bar collection, stops and missing
// plug-ins. No window: the sink records what the window would be told.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "app/engine/lists.h"
#include "app/engine/period_download.h"
#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "base/clock.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/support/scripted_plugins.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_list.h"
#include "tests/support/vendor_plugins.h"

namespace fs = std::filesystem;

namespace {

// The log as the window would show it, message ids written as "[id]".
class RecordingSink : public DownloadSink {
 public:
  void BeginTicker(int steps, const DownloadLog& line) override {
    std::lock_guard<std::mutex> lock(m_);
    tickerSteps_.push_back(steps);
    AddLocked(line);
  }
  void ShowLog(const DownloadLog& piece) override {
    std::lock_guard<std::mutex> lock(m_);
    AddLocked(piece);
  }
  void Rested() override {
    std::lock_guard<std::mutex> lock(m_);
    ++rested_;
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m_);
    return lines_;
  }
  std::vector<int> TickerSteps() {
    std::lock_guard<std::mutex> lock(m_);
    return tickerSteps_;
  }
  std::vector<DownloadLog> Pieces() {
    std::lock_guard<std::mutex> lock(m_);
    return pieces_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_);
    lines_.clear();
    tickerSteps_.clear();
    pieces_.clear();
  }
  int Rests() {
    std::lock_guard<std::mutex> lock(m_);
    return rested_;
  }

 private:
  void AddLocked(const DownloadLog& p) {
    pieces_.push_back(p);
    const std::string text = (p.id ? "[" + std::to_string(p.id) + "]" : "") + p.text;
    if (p.append && !lines_.empty())
      lines_.back() += text;
    else
      lines_.push_back(text);
  }
  std::mutex m_;
  std::vector<std::string> lines_;
  std::vector<int> tickerSteps_;
  std::vector<DownloadLog> pieces_;
  int rested_ = 0;
};

const TDateTime kFirst = EncodeDate(2009, 3, 2);

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheVendor().Reset();
    plugins = BindVendorPlugins(host);
    ASSERT_GE(plugins.plain, 0);
    settings.request_delay = 1;
    settings.max_down_err = 3;
    settings.down_step_day = 100;
    sleeper = std::make_shared<FakeSleeper>();
    download = std::make_unique<PeriodDownload>(host, settings, sink, sleeper);
  }
  void TearDown() override {
    TheVendor().Release();
    download.reset();
  }
  std::unique_ptr<ListData> List(const std::vector<std::string>& tickers, bool source = true,
                                 bool format = true) {
    return MakeTestList("L", dir.path() + "L", tickers, source ? plugins.vendor : kNoIndex,
                        format ? plugins.store : kNoIndex);
  }
  // Runs a download to its end.
  void Run(const ListData& l, int ticker, TDateTime from, TDateTime to) {
    ASSERT_TRUE(download->StartDownload(l, ticker, from, to));
    ASSERT_TRUE(WaitUntil([&] { return download->isResting() && sink.Rests() > 0; }));
  }
  static std::string Chunk(TDateTime a, TDateTime b) {
    return "[114]" + DownloadDayText(a) + " - " + DownloadDayText(b);
  }
  std::vector<std::pair<TDateTime, TDateTime>> Requests() {
    std::vector<std::pair<TDateTime, TDateTime>> out;
    for (const VendorCall& c : TheVendor().CallsOf(scGetBars)) out.emplace_back(c.from, c.to);
    return out;
  }
  TempDir dir;
  ProgramSettings settings;
  PluginHost host;
  VendorIndexes plugins;
  RecordingSink sink;
  std::shared_ptr<FakeSleeper> sleeper;
  std::unique_ptr<PeriodDownload> download;
};

TEST_F(DownloadTest, ChunksCoverStepPlusOneDaysWithoutOverlap) {
  const TDateTime d = kFirst;
  using Ranges = std::vector<std::pair<TDateTime, TDateTime>>;
  const struct {
    int step;
    TDateTime to;
    Ranges chunks;
  } cases[] = {
      {100, d + 100, {{d, d + 100}}},                      // 101 days: one request
      {100, d + 101, {{d, d + 100}, {d + 101, d + 101}}},  // 102 days: two
      {100, d + 300, {{d, d + 100}, {d + 101, d + 201}, {d + 202, d + 300}}},
      {0, d + 2, {{d, d}, {d + 1, d + 1}, {d + 2, d + 2}}},  // one request per day
      {-7, d + 1, {{d, d}, {d + 1, d + 1}}},                 // a negative step counts as 0
  };
  TheVendor().answer = [](const std::string&, TDateTime from, TDateTime to) { return DailyBars(from, to); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    TheVendor().calls.clear();
    TheVendor().stored.clear();  // each case fills a ticker with nothing stored
    settings.down_step_day = c.step;
    auto l = List({"A"});
    Run(*l, 0, d + 0.75, c.to + 0.5);  // times of day are dropped
    EXPECT_EQ(Requests(), c.chunks);
    EXPECT_EQ(sink.TickerSteps().back(), static_cast<int>(c.chunks.size()));
    // Every day once, in one write.
    const auto writes = TheVendor().CallsOf(fcWrite);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].count, static_cast<int>(c.to - d) + 1);
    EXPECT_EQ(TheVendor().Count(fcAppend), 0);
    EXPECT_EQ(TheVendor().Stored(l->dir, "A").size(), static_cast<std::size_t>(c.to - d) + 1);
    sink.Clear();
  }
}

TEST_F(DownloadTest, EveryTryHasALogLineAndAPause) {
  settings.down_step_day = 9;
  const TDateTime d = kFirst;
  // The first chunk fails twice and then answers; the second fails throughout.
  int calls = 0;
  TheVendor().answer = [&](const std::string&, TDateTime from, TDateTime to) -> TBarSeries* {
    ++calls;
    return calls == 3 ? DailyBars(from, to) : nullptr;
  };
  auto l = List({"A"});
  Run(*l, 0, d, d + 19);
  const std::vector<std::string> expected = {
      "[113]",  // one ticker: no symbol after the first line
      Chunk(d, d + 9) + " ---",
      Chunk(d, d + 9) + " ---",
      Chunk(d, d + 9) + " OK",
      Chunk(d + 10, d + 19) + " ---",
      Chunk(d + 10, d + 19) + " ---",
      Chunk(d + 10, d + 19) + " err",
      "[117]",
  };
  EXPECT_EQ(sink.Lines(), expected);
  EXPECT_EQ(sleeper->Pauses(), 6);
  // The progress counts finished chunks, a skipped one included.
  std::vector<int> steps;
  for (const DownloadLog& p : sink.Pieces())
    if (p.append) steps.push_back(p.steps);
  EXPECT_EQ(steps, (std::vector<int>{0, 0, 1, 1, 1, 2}));
  ASSERT_EQ(TheVendor().CallsOf(fcWrite).size(), 1u);
  EXPECT_EQ(TheVendor().CallsOf(fcWrite)[0].count, 10);
}

TEST_F(DownloadTest, TriesFollowMaxDownErrAndAtLeastOne) {
  for (int maxErrors : {0, 1, 3}) {
    SCOPED_TRACE(maxErrors);
    TheVendor().calls.clear();
    settings.max_down_err = maxErrors;
    auto l = List({"A"});
    Run(*l, 0, kFirst, kFirst + 1);
    EXPECT_EQ(TheVendor().Count(scGetBars), std::max(maxErrors, 1));
    EXPECT_EQ(TheVendor().Count(fcWrite), 0);  // nothing received: the stored data stay
    sink.Clear();
  }
}

TEST_F(DownloadTest, TheCollectionIsWrittenOutBeforeItPasses50000Bars) {
  settings.down_step_day = 0;
  const struct {
    std::vector<int> answers;  // bars per chunk
    std::vector<std::pair<int, int>> writes;
  } cases[] = {
      {{30000, 30000}, {{fcWrite, 30000}, {fcAppend, 30000}}},
      {{25000, 25000}, {{fcWrite, 50000}}},  // exactly 50000 waits for the end
      {{60000, 0}, {{fcWrite, 60000}}},      // one larger answer is taken whole
      {{10, 60000}, {{fcWrite, 10}, {fcAppend, 60000}}},
      {{20000, 20000, 20000}, {{fcWrite, 40000}, {fcAppend, 20000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers.size());
    TheVendor().calls.clear();
    TheVendor().stored.clear();  // each case fills a ticker with nothing stored
    int chunk = 0;
    TheVendor().answer = [&](const std::string&, TDateTime from, TDateTime) {
      const int n = c.answers[chunk++];
      std::vector<TDateTime> dates;
      for (int k = 0; k < n; ++k) dates.push_back(from + k / 100000.0);
      return VendorBars(dates);
    };
    auto l = List({"A"});
    Run(*l, 0, kFirst, kFirst + static_cast<int>(c.answers.size()) - 1);
    std::vector<std::pair<int, int>> writes;
    for (const VendorCall& call : TheVendor().calls)
      if (call.cmd == fcWrite || call.cmd == fcAppend) writes.emplace_back(call.cmd, call.count);
    EXPECT_EQ(writes, c.writes);
    sink.Clear();
  }
}

TEST_F(DownloadTest, UndatedBarsNeverReachTheStore) {
  settings.down_step_day = 0;
  const TDateTime d = kFirst;
  int chunk = 0;
  TheVendor().answer = [&](const std::string&, TDateTime from, TDateTime) -> TBarSeries* {
    switch (chunk++) {
      case 0:
        return VendorBars({0, from, 0});  // the undated bars are dropped
      case 1:
        return VendorBars({0, 0});  // nothing dated: a failed try
      case 2:
        return VendorBars({});  // an empty answer is an answer, but brings nothing
      default:
        return VendorBars({from});
    }
  };
  settings.max_down_err = 2;
  auto l = List({"A"});
  Run(*l, 0, d, d + 2);
  const std::vector<std::string> expected = {"[113]",
                                             Chunk(d, d) + " OK",
                                             Chunk(d + 1, d + 1) + " ---",
                                             Chunk(d + 1, d + 1) + " нет баров за эти дни",
                                             Chunk(d + 2, d + 2) + " OK",
                                             "[117]"};
  EXPECT_EQ(sink.Lines(), expected);
  const auto stored = TheVendor().Stored(l->dir, "A");
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored.count(0.0), 0u);
}

TEST_F(DownloadTest, AWholeListStartsEveryTickerAfreshAndSkipsOneThatFails) {
  settings.down_step_day = 0;
  const TDateTime d = kFirst;
  TheVendor().answer = [](const std::string& t, TDateTime from, TDateTime to) {
    return t == "B" ? nullptr : DailyBars(from, to);
  };
  settings.max_down_err = 1;
  auto l = List({"A", "B", "C"});
  Run(*l, -1, d, d + 1);
  const std::vector<std::string> expected = {"[113]A",
                                             Chunk(d, d) + " OK",
                                             Chunk(d + 1, d + 1) + " OK",
                                             "[116]A",
                                             "[113]B",
                                             Chunk(d, d) + " err",
                                             Chunk(d + 1, d + 1) + " err",
                                             "[113]C",
                                             Chunk(d, d) + " OK",
                                             Chunk(d + 1, d + 1) + " OK",
                                             "[116]C"};
  EXPECT_EQ(sink.Lines(), expected);
  EXPECT_EQ(sink.TickerSteps(), (std::vector<int>{2, 2, 2}));
  const auto writes = TheVendor().CallsOf(fcWrite);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].ticker, "A");
  EXPECT_EQ(writes[1].ticker, "C");
  EXPECT_EQ(writes[1].dir, l->dir);
}

TEST_F(DownloadTest, AStopEndsTheRunAfterTheTryUnderWayAndWritesItsBars) {
  settings.down_step_day = 0;
  const TDateTime d = kFirst;
  TheVendor().answer = [](const std::string&, TDateTime from, TDateTime to) { return DailyBars(from, to); };
  auto l = List({"A", "B", "C"});
  TheVendor().Hold("B");
  ASSERT_TRUE(download->StartDownload(*l, -1, d, d + 1));
  ASSERT_TRUE(TheVendor().WaitHeld(1));                     // B's first chunk
  EXPECT_FALSE(download->StartDownload(*l, -1, d, d + 1));  // one run at a time
  download->StopDownload();
  TheVendor().Release();
  ASSERT_TRUE(WaitUntil([&] { return download->isResting() && sink.Rests() > 0; }));
  const std::vector<std::string> lines = sink.Lines();
  const std::vector<std::string> tail = {"[113]B", Chunk(d, d) + " OK", Chunk(d + 1, d + 1), "[115]",
                                         "[116]B"};
  ASSERT_GE(lines.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail);
  EXPECT_EQ(TheVendor().Count(scGetBars), 3);  // C never started
  const auto writes = TheVendor().CallsOf(fcWrite);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].ticker, "B");
  EXPECT_EQ(writes[1].count, 1);
  EXPECT_TRUE(sink.Pieces().back().stopped);
  // The next run starts from a clean stop request.
  TheVendor().calls.clear();
  Run(*l, 2, d, d + 1);
  EXPECT_EQ(TheVendor().Count(scGetBars), 2);
}

// Stored bars that the download did not bring again stay: a stop, a chunk
// that failed or was answered without bars, days outside the range. Only the
// days the answers reach are replaced, so a download whose answers reach
// over the stored range replaces it all.
TEST_F(DownloadTest, AStopOrAFailureNeverLeavesLessThanWasStored) {
  settings.down_step_day = 0;
  settings.max_down_err = 1;
  const TDateTime d = kFirst;
  const struct {
    const char* name;
    TDateTime from, to;      // the download's range; the stored days are d .. d + 9
    int stopAt = -1;         // the chunk (from 0) whose request asks to stop
    int failing = -1;        // the chunk the source never answers
    int emptyAt = -1;        // the chunk answered without bars
    std::vector<int> fresh;  // stored days (from d) that hold the download's bars after
  } cases[] = {
      {"stopped after three chunks", d, d + 9, 2, -1, -1, {0, 1, 2}},
      {"a chunk failed", d, d + 9, -1, 4, -1, {0, 1, 2, 3, 5, 6, 7, 8, 9}},
      {"inside the stored range", d + 3, d + 5, -1, -1, -1, {3, 4, 5}},
      {"over the stored range", d - 2, d + 12, -1, -1, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"a chunk answered without bars", d, d + 9, -1, -1, 4, {0, 1, 2, 3, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TheVendor().Reset();
    sink.Clear();
    auto l = List({"A"});
    const std::string key = l->dir + "|A";
    for (int k = 0; k < 10; ++k) TheVendor().stored[key][d + k] = -1;  // the old bars
    int chunk = 0;
    TheVendor().answer = [&](const std::string&, TDateTime from, TDateTime to) -> TBarSeries* {
      const int n = chunk++;
      if (n == c.stopAt) download->StopDownload();
      if (n == c.failing) return nullptr;
      if (n == c.emptyAt) return VendorBars({});
      return DailyBars(from, to);
    };
    Run(*l, 0, c.from, c.to);
    const std::map<TDateTime, float> after = TheVendor().Stored(l->dir, "A");
    for (int k = 0; k < 10; ++k) {
      const bool fresh = std::find(c.fresh.begin(), c.fresh.end(), k) != c.fresh.end();
      ASSERT_EQ(after.count(d + k), 1u) << "day " << k << " lost";
      EXPECT_EQ(after.at(d + k), fresh ? static_cast<float>(d + k) : -1.0f) << "day " << k;
    }
    // The download's days beyond the stored ones are there too.
    for (TDateTime day = c.from; day < d; ++day) EXPECT_EQ(after.count(day), 1u);
    for (TDateTime day = d + 10; day <= c.to; ++day) EXPECT_EQ(after.count(day), 1u);
    EXPECT_EQ(TheVendor().Count(fcAppend), 0);
  }
}

// Over 50,000 bars the collection is written out early; each of these merges
// replaces only the days answered since the one before.
TEST_F(DownloadTest, MergesWrittenOutEarlyKeepEachOthersBars) {
  settings.down_step_day = 0;
  const TDateTime d = kFirst;
  auto l = List({"A"});
  for (int k = 0; k < 4; ++k) TheVendor().stored[l->dir + "|A"][d + k] = -1;
  TheVendor().answer = [](const std::string&, TDateTime from, TDateTime) {
    std::vector<TDateTime> dates;
    for (int k = 0; k < 30000; ++k) dates.push_back(from + k / 100000.0);
    return VendorBars(dates);
  };
  Run(*l, 0, d, d + 1);
  const std::map<TDateTime, float> after = TheVendor().Stored(l->dir, "A");
  EXPECT_EQ(after.size(), 60002u);
  EXPECT_EQ(after.count(d + 1 + 29999 / 100000.0), 1u);
  EXPECT_EQ(after.at(d + 29999 / 100000.0), static_cast<float>(d + 29999 / 100000.0));
  EXPECT_EQ(after.at(d + 2), -1);
  EXPECT_EQ(after.at(d + 3), -1);
  EXPECT_EQ(TheVendor().Count(fcWrite), 2);
}

// An answer stands in for the stored bars from its first bar's day to its
// last one's, within its chunk: a stored day inside that span that it brings
// no bar for goes, as a replace would drop it; every other stored day stays,
// and a chunk that brought none of its days says so instead of "OK".
TEST_F(DownloadTest, OnlyTheDaysAnAnswerReachesAreReplaced) {
  settings.max_down_err = 1;
  const TDateTime d = kFirst;
  using Answer = std::function<TBarSeries*(TDateTime from, TDateTime to)>;
  const struct {
    const char* name;
    int step;
    TDateTime from, to;  // the stored days are d .. d + 9
    Answer answer;
    std::vector<int> fresh;  // stored days (from d) that hold the download's bars after
    std::vector<int> gone;   // stored days (from d) no longer stored
    int okChunks;
  } cases[] = {
      {"the dates asked ignored: always a later week",
       2,
       d,
       d + 9,
       [&](TDateTime, TDateTime) { return DailyBars(d + 30, d + 36); },
       {},
       {},
       0},
      {"only a header line", 2, d, d + 9, [](TDateTime, TDateTime) { return VendorBars({}); }, {}, {}, 0},
      {"every chunk's last day left out",
       2,
       d,
       d + 9,
       [](TDateTime from, TDateTime to) { return to > from ? DailyBars(from, to - 1) : VendorBars({}); },
       {0, 1, 3, 4, 6, 7},
       {},
       3},
      {"a day missing inside the answer",
       9,
       d,
       d + 9,
       [&](TDateTime, TDateTime) {
         return VendorBars({d + 2, d + 3, d + 5, d + 6});
       },
       {2, 3, 5, 6},
       {4},
       1},
      {"answered days and others in one chunk",
       9,
       d,
       d + 9,
       [&](TDateTime, TDateTime) {
         return VendorBars({d - 5, d + 7, d + 8, d + 40});
       },
       {7, 8},
       {},
       1},
      // Each chunk's bars go out in a write of their own (the two pass 50,000).
      {"two chunks of 30,000 bars with an empty one between",
       0,
       d + 1,
       d + 3,
       [](TDateTime from, TDateTime) {
         if (from == kFirst + 2) return VendorBars({});
         std::vector<TDateTime> dates;
         for (int k = 0; k < 30000; ++k) dates.push_back(from + k / 100000.0);
         return VendorBars(dates);
       },
       {1, 3},
       {},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TheVendor().Reset();
    sink.Clear();
    settings.down_step_day = c.step;
    auto l = List({"A"});
    for (int k = 0; k < 10; ++k) TheVendor().stored[l->dir + "|A"][d + k] = -1;  // the old bars
    TheVendor().answer = [&](const std::string&, TDateTime from, TDateTime to) { return c.answer(from, to); };
    Run(*l, 0, c.from, c.to);
    const std::map<TDateTime, float> after = TheVendor().Stored(l->dir, "A");
    for (int k = 0; k < 10; ++k) {
      const auto has = [&](const std::vector<int>& days) {
        return std::count(days.begin(), days.end(), k) > 0;
      };
      if (has(c.gone)) {
        EXPECT_EQ(after.count(d + k), 0u) << "day " << k;
        continue;
      }
      ASSERT_EQ(after.count(d + k), 1u) << "day " << k << " lost";
      EXPECT_EQ(after.at(d + k), has(c.fresh) ? static_cast<float>(d + k) : -1.0f) << "day " << k;
    }
    // Nothing outside the range asked.
    EXPECT_GE(after.begin()->first, d);
    EXPECT_LT(after.rbegin()->first, d + 10);
    if (c.okChunks == 0) {
      EXPECT_EQ(TheVendor().Count(fcWrite) + TheVendor().Count(fcAppend), 0);
    }
    int ok = 0, empty = 0;
    for (const std::string& line : sink.Lines()) {
      ok += line.ends_with(" OK");
      empty += line.ends_with(" нет баров за эти дни");
    }
    EXPECT_EQ(ok, c.okChunks);
    EXPECT_EQ(ok + empty, sink.TickerSteps().back());
  }
}

TEST_F(DownloadTest, MissingPlugInsAreNeverCalled) {
  const TDateTime d = kFirst;
  TheVendor().answer = [](const std::string&, TDateTime from, TDateTime to) { return DailyBars(from, to); };
  settings.max_down_err = 2;
  auto noSource = List({"A"}, false, true);
  Run(*noSource, 0, d, d + 1);
  EXPECT_EQ(TheVendor().Count(scGetBars), 0);
  EXPECT_EQ(sink.Lines().back(), Chunk(d, d + 1) + " err");
  EXPECT_EQ(sleeper->Pauses(), 2);
  auto noFormat = List({"A"}, true, false);
  Run(*noFormat, 0, d, d + 1);
  EXPECT_EQ(TheVendor().Count(scGetBars), 1);
  EXPECT_EQ(TheVendor().Count(fcWrite) + TheVendor().Count(fcAppend), 0);
}

TEST_F(DownloadTest, ALastDayNotAfterTheFirstStartsNothing) {
  auto l = List({"A"});
  EXPECT_FALSE(download->StartDownload(*l, -1, kFirst, kFirst));
  EXPECT_FALSE(download->StartDownload(*l, -1, kFirst + 1, kFirst));
  EXPECT_TRUE(download->isResting());
  EXPECT_EQ(TheVendor().calls.size(), 0u);
}

TEST_F(DownloadTest, APauseIsCutShortByAStop) {
  settings.down_step_day = 0;
  TheVendor().answer = [](const std::string&, TDateTime from, TDateTime to) { return DailyBars(from, to); };
  sleeper->Hold(true);
  auto l = List({"A"});
  ASSERT_TRUE(download->StartDownload(*l, 0, kFirst, kFirst + 30));
  ASSERT_TRUE(WaitUntil([&] { return sleeper->Waiting() == 1; }));
  download->StopDownload();
  ASSERT_TRUE(WaitUntil([&] { return download->isResting(); }));
  EXPECT_EQ(TheVendor().Count(scGetBars), 1);
  EXPECT_EQ(TheVendor().CallsOf(fcWrite).size(), 1u);
  sleeper->Hold(false);
}

}  // namespace

// A hand-written list whose tickers would share one data file: the second is
// not downloaded (its bars would replace the first one's) and the log says so.
TEST_F(DownloadTest, OfTwoTickersWithOneDataFileOnlyTheFirstIsDownloaded) {
  auto l = List({"EUR/USD", "EUR-USD"});
  l->SharesDataFileWith = EarlierSharingDataFile({"EUR/USD", "EUR-USD"});
  Run(*l, -1, kFirst, kFirst + 10);
  std::vector<std::string> asked;
  for (const VendorCall& c : TheVendor().CallsOf(scGetBars)) asked.push_back(c.ticker);
  EXPECT_FALSE(asked.empty());
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "EUR-USD"), 0);
  const std::vector<std::string> lines = sink.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("EUR-USD"), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find(" err: "), std::string::npos) << lines.back();
}

namespace {

struct RealStore {
  const char* module;
  const char* name;
  const char* label;
};

void PrintTo(const RealStore& s, std::ostream* os) { *os << s.label; }

// The download against the program's own stores, with a year of stored bars.
class DownloadIntoStore : public ::testing::TestWithParam<RealStore> {
 protected:
  void SetUp() override {
    TheVendor().Reset();
    plugins = BindVendorPlugins(host);
    fs::copy_file(std::string(MB_BIN_DIR "/") + GetParam().module, prog.file(GetParam().module));
    host.LoadFormatPlugins(prog.path());
    format = host.FindFormat(GetParam().name);
    ASSERT_NE(format, kNoIndex);
    settings.request_delay = 0;
    settings.max_down_err = 1;
    list = MakeTestList("L", data.path() + "L", {"GAZP"}, plugins.vendor, format);
    fs::create_directories(list->dir);
    download = std::make_unique<PeriodDownload>(host, settings, sink, std::make_shared<FakeSleeper>());
    // Every day of 2020, closes the store keeps exactly.
    std::vector<TDateTime> days;
    for (TDateTime day = kYearStart; day <= kYearEnd; ++day) days.push_back(day);
    BarSeriesPtr year(VendorBars(days));
    for (std::int32_t k = 0; k < year->Count; ++k) {
      year->Close[k] = year->Open[k] = year->High[k] = year->Low[k] = 100 + k * 0.25f;
      year->Volume[k] = 1000;
    }
    PluginCalls(host).Write(format, list->dir, "GAZP", *year);
    before = FileBytes();
    stored = PluginCalls(host).Read(format, list->dir, "GAZP");
    ASSERT_TRUE(HasBars(stored.get()));
    ASSERT_EQ(stored->Count, 366);
  }
  void TearDown() override {
    download.reset();
    TheVendor().Release();
  }
  void Run(TDateTime from, TDateTime to) {
    ASSERT_TRUE(download->StartDownload(*list, 0, from, to));
    ASSERT_TRUE(WaitUntil([&] { return download->isResting() && sink.Rests() > 0; }));
  }
  // Every file of the list's folder and its bytes.
  std::map<std::string, std::string> FileBytes() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(list->dir))
      if (e.is_regular_file()) files[e.path().filename().string()] = ReadFileBytes(e.path().string());
    return files;
  }
  static constexpr TDateTime kYearStart = 43831;  // 01/01/2020
  static constexpr TDateTime kYearEnd = 44196;    // 31/12/2020
  TempDir prog, data;
  ProgramSettings settings;
  PluginHost host;
  VendorIndexes plugins;
  int format = kNoIndex;
  std::unique_ptr<ListData> list;
  RecordingSink sink;
  std::unique_ptr<PeriodDownload> download;
  std::map<std::string, std::string> before;
  BarSeriesPtr stored;
};

// A source that sends the same last week whatever it is asked, or only its
// header line for the history it no longer serves, takes nothing away.
TEST_P(DownloadIntoStore, AnswersWithoutTheDaysAskedLeaveTheStoredYearAlone) {
  settings.down_step_day = 30;
  const TDateTime today = std::floor(SystemClock().Now());
  const std::function<TBarSeries*(TDateTime, TDateTime)> sources[] = {
      [&](TDateTime, TDateTime) { return DailyBars(today - 6, today); },
      [](TDateTime, TDateTime) { return VendorBars({}); },
  };
  for (const auto& answer : sources) {
    sink.Clear();
    TheVendor().answer = [&](const std::string&, TDateTime from, TDateTime to) { return answer(from, to); };
    Run(kYearStart, kYearEnd);
    EXPECT_EQ(FileBytes(), before);
    const std::vector<std::string> lines = sink.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.ends_with(" нет баров за эти дни"); }),
              12);  // every chunk of 31 days
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(" OK"); }),
        0);
  }
}

// Chunks answered in part: the days the answers reach take their bars, every
// other stored bar stays exactly as it was.
TEST_P(DownloadIntoStore, StoredBarsOutsideTheAnswersStayExactly) {
  const TDateTime today = std::floor(SystemClock().Now());
  const TDateTime mid = kYearStart + 182;  // 01/07/2020
  const struct {
    const char* name;
    int step;
    TDateTime from, to;
    std::function<TBarSeries*(TDateTime, TDateTime)> answer;
    std::vector<std::pair<TDateTime, TDateTime>> fresh;  // the days that take the answer's bars
  } cases[] = {
      {"the dates asked ignored: always the last week",
       30,
       kYearStart,
       today,
       [&](TDateTime, TDateTime) { return DailyBars(today - 6, today); },
       {{today - 6, today}}},
      {"old chunks answered with a header line only",
       30,
       kYearStart,
       kYearEnd,
       [&](TDateTime from, TDateTime to) { return from < mid ? VendorBars({}) : DailyBars(from, to); },
       {{kYearStart + 186, kYearEnd}}},  // the chunks start on 06/07/2020 and every 31 days after
      {"the last 10 days in 3-day chunks, each without its last day",
       2,
       kYearEnd - 9,
       kYearEnd,
       [](TDateTime from, TDateTime to) { return to > from ? DailyBars(from, to - 1) : VendorBars({}); },
       {{kYearEnd - 9, kYearEnd - 8}, {kYearEnd - 6, kYearEnd - 5}, {kYearEnd - 3, kYearEnd - 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginCalls(host).Write(format, list->dir, "GAZP", *stored);
    ASSERT_EQ(FileBytes(), before);
    settings.down_step_day = c.step;
    TheVendor().calls.clear();
    TheVendor().answer = [&](const std::string&, TDateTime from, TDateTime to) { return c.answer(from, to); };
    Run(c.from, c.to);
    const auto freshDay = [&](TDateTime day) {
      return std::any_of(c.fresh.begin(), c.fresh.end(),
                         [&](const auto& span) { return span.first <= day && day <= span.second; });
    };
    const BarSeriesPtr after = PluginCalls(host).Read(format, list->dir, "GAZP");
    ASSERT_TRUE(HasBars(after.get()));
    // The old bars of every other day, every column as it was, in order.
    // The record is packed: its column pointers are read by name, never
    // through a member pointer, which would assume them aligned.
    const auto columns = [](const TBarSeries& s) {
      return std::array<const float*, 5>{s.Open, s.High, s.Low, s.Close, s.Volume};
    };
    const auto afterColumns = columns(*after), storedColumns = columns(*stored);
    std::int32_t kept = 0;
    for (std::int32_t i = 0, j = 0; i < stored->Count; ++i) {
      if (freshDay(std::floor(stored->Date[i]))) continue;
      while (j < after->Count && after->Date[j] < stored->Date[i]) ++j;
      ASSERT_LT(j, after->Count) << "day " << stored->Date[i] << " lost";
      EXPECT_EQ(after->Date[j], stored->Date[i]);
      for (std::size_t k = 0; k < afterColumns.size(); ++k)
        EXPECT_EQ(afterColumns[k][j], storedColumns[k][i]) << "day " << stored->Date[i];
      ++kept;
    }
    // The rest are the answers' bars, each with its own close.
    std::int32_t fresh = 0;
    for (std::int32_t j = 0; j < after->Count; ++j)
      if (freshDay(std::floor(after->Date[j]))) {
        EXPECT_EQ(after->Close[j], static_cast<float>(after->Date[j])) << after->Date[j];
        ++fresh;
      }
    EXPECT_EQ(kept + fresh, after->Count);
    EXPECT_GT(fresh, 0);
    // The text store's lines of the kept days are the very lines it had.
    if (std::string(GetParam().label) == "TextStore") {
      const auto lines = [](const std::string& bytes) {
        std::vector<std::string> out;
        for (std::size_t at = 0, end; at < bytes.size(); at = end + 1) {
          end = std::min(bytes.find('\n', at), bytes.size());
          out.push_back(bytes.substr(at, end - at));
        }
        return out;
      };
      const auto now = FileBytes();
      ASSERT_EQ(now.size(), 1u);
      const std::vector<std::string> old = lines(before.begin()->second), cur = lines(now.begin()->second);
      const std::size_t oldLines = old.size() - stored->Count;  // the header, if any
      for (std::int32_t i = 0; i < stored->Count; ++i)
        if (!freshDay(std::floor(stored->Date[i]))) {
          EXPECT_NE(std::find(cur.begin(), cur.end(), old[oldLines + i]), cur.end()) << old[oldLines + i];
        }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, DownloadIntoStore,
                         ::testing::Values(RealStore{"larchstore.so", "Text/CSV", "TextStore"},
                                           RealStore{"cedarstore.so", "Meta Stock", "MetaStock"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
