// What reaches a store from an update and from a period download: only bars
// inside the request, in date order, with sane values; and a write the store
// did not keep is a failure, not a success.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>

#include "app/engine/list_update_worker.h"
#include "app/engine/period_download.h"
#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "base/clock.h"
#include "base/folder_lock.h"
#include "base/write_gate.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_plugins.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_list.h"
#include "tests/support/vendor_plugins.h"

namespace {

class QuietUpdateSink : public UpdateSink {
 public:
  void NodeChanged(const NodeUpdate&) override {}
  void TickerInfo(int, int, const std::string&) override {}
  void Rested() override {}
};

class LogSink : public DownloadSink {
 public:
  void BeginTicker(int, const DownloadLog& line) override { Add(line); }
  void ShowLog(const DownloadLog& piece) override { Add(piece); }
  void Rested() override {}
  std::string Text() {
    std::lock_guard<std::mutex> lock(m_);
    return text_;
  }

 private:
  void Add(const DownloadLog& p) {
    std::lock_guard<std::mutex> lock(m_);
    if (!p.append) text_ += "\n";
    if (p.id) text_ += "[" + std::to_string(p.id) + "]";
    text_ += p.text;
  }
  std::mutex m_;
  std::string text_;
};

const TDateTime kD = EncodeDate(2025, 1, 10);
const TDateTime kFarFuture = EncodeDate(9999, 12, 31);
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A bar of an answer: its date, and one column value to spoil (column 0 =
// none, 1..6 = open .. open interest).
struct AnswerBar {
  TDateTime date;
  int column = 0;
  float value = 0;
};

TBarSeries* Answer(const std::vector<AnswerBar>& bars) {
  std::vector<TDateTime> dates;
  for (const AnswerBar& b : bars) dates.push_back(b.date);
  TBarSeries* s = VendorBars(dates);
  for (std::size_t k = 0; k < bars.size(); ++k) {
    float* columns[] = {nullptr, s->Open, s->High, s->Low, s->Close, s->Volume, s->OpenInt};
    if (bars[k].column) columns[bars[k].column][k] = bars[k].value;
  }
  return s;
}

std::vector<TDateTime> Dates(const std::map<TDateTime, float>& stored) {
  std::vector<TDateTime> out;
  for (const auto& [date, close] : stored) out.push_back(date);
  return out;
}

class AskedBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheVendor().Reset();
    plugins = BindVendorPlugins(host);
    ASSERT_GE(plugins.store, 0);
    settings.request_delay = 1;
    settings.max_down_err = 3;
    settings.update_back_day = 1;
    settings.down_step_day = 100;
    sleeper = std::make_shared<FakeSleeper>();
    list = MakeTestList("L", dir.path() + "L", {"A"}, plugins.vendor, plugins.store);
  }
  void TearDown() override { TheVendor().Release(); }
  void Answers(const std::vector<AnswerBar>& bars) {
    std::lock_guard<std::mutex> lock(TheVendor().m);
    TheVendor().answer = [bars](const std::string&, TDateTime, TDateTime) { return Answer(bars); };
  }
  // One update run of ticker A, whose bars end on kD; the failures it left.
  std::vector<TickerFailure> Update() {
    {
      std::lock_guard<std::mutex> lock(TheVendor().m);
      TheVendor().stored[list->dir + "|A"] = {{kD - 2, 1}, {kD - 1, 1}, {kD, 1}};
    }
    QuietUpdateSink sink;
    ListUpdateWorker w(0, *list, host, settings, sink, sleeper);
    w.StartUpdate();
    EXPECT_TRUE(WaitUntil([&] { return w.isResting(); }));
    return w.Failures();
  }
  // The bars each fcWrite or fcAppend was handed.
  std::vector<int> Written() {
    std::vector<int> out;
    for (const VendorCall& c : TheVendor().calls)
      if (c.cmd == fcWrite || c.cmd == fcAppend) out.push_back(c.count);
    return out;
  }
  TempDir dir;
  ProgramSettings settings;
  PluginHost host;
  VendorIndexes plugins;
  std::shared_ptr<FakeSleeper> sleeper;
  std::unique_ptr<ListData> list;
};

// The update asks from kD - 1; its answer is cut to that and to now + 1 day.
TEST_F(AskedBarsTest, AnUpdateStoresOnlyTheSaneBarsInsideWhatItAsked) {
  const TDateTime later = SystemClock().Now() + 3;
  const struct {
    const char* what;
    std::vector<AnswerBar> answer;
    std::vector<int> written;       // bars per write
    std::vector<TDateTime> stored;  // afterwards
    int tries;
  } cases[] = {
      {"a bar decades older than asked",
       {{TDateTime(EncodeDate(1990, 1, 1))}, {kD + 1}},
       {1},
       {kD - 2, kD - 1, kD, kD + 1},
       1},
      {"a bar a day before the first day asked", {{kD - 2}, {kD + 1}}, {1}, {kD - 2, kD - 1, kD, kD + 1}, 1},
      {"the first day asked is kept", {{kD - 1}, {kD + 1}}, {2}, {kD - 2, kD - 1, kD, kD + 1}, 1},
      {"a bar dated 31/12/9999", {{kD + 1}, {kFarFuture}}, {1}, {kD - 2, kD - 1, kD, kD + 1}, 1},
      {"a bar more than a day after now", {{kD + 1}, {later}}, {1}, {kD - 2, kD - 1, kD, kD + 1}, 1},
      {"only bars after now + 1 day", {{kFarFuture}}, {}, {kD - 2, kD - 1, kD}, 3},
      {"dates out of order", {{kD + 1}, {kD}}, {}, {kD - 2, kD - 1, kD}, 3},
      {"two bars at one time", {{kD + 1}, {kD + 1}}, {}, {kD - 2, kD - 1, kD}, 3},
      {"an infinite close", {{kD}, {kD + 1, 4, kInf}}, {1}, {kD - 2, kD - 1, kD}, 1},
      {"a negative infinite open", {{kD}, {kD + 1, 1, -kInf}}, {1}, {kD - 2, kD - 1, kD}, 1},
      {"a volume that is no number", {{kD}, {kD + 1, 5, kNaN}}, {1}, {kD - 2, kD - 1, kD}, 1},
      {"an absurd high", {{kD}, {kD + 1, 2, 1e30f}}, {1}, {kD - 2, kD - 1, kD}, 1},
      {"an absurd open interest", {{kD}, {kD + 1, 6, -1e20f}}, {1}, {kD - 2, kD - 1, kD}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TheVendor().Reset();
    Answers(c.answer);
    Update();
    EXPECT_EQ(Written(), c.written);
    EXPECT_EQ(Dates(TheVendor().Stored(list->dir, "A")), c.stored);
    EXPECT_EQ(TheVendor().Count(scGetBars), c.tries);
  }
}

TEST_F(AskedBarsTest, TicksMayShareATime) {
  list->Record.TimeFrame = tfTiks;
  Answers({{kD + 0.5}, {kD + 0.5}, {kD + 0.6}});
  EXPECT_TRUE(Update().empty());
  EXPECT_EQ(Written(), std::vector<int>{3});
  Answers({{kD + 0.6}, {kD + 0.5}});
  TheVendor().calls.clear();
  EXPECT_EQ(Update().size(), 1u);
  EXPECT_TRUE(Written().empty());
}

TEST_F(AskedBarsTest, APeriodDownloadStoresOnlyBarsInsideItsChunk) {
  const struct {
    const char* what;
    std::vector<AnswerBar> answer;
    std::vector<TDateTime> stored;
    const char* log;  // the chunk's last result
  } cases[] = {
      {"bars before, inside and after the days asked",
       {{kD - 100}, {kD + 5}, {kD + 10.5}, {kD + 11}, {kFarFuture}},
       {kD + 5, kD + 10.5},
       " OK"},
      {"dates out of order", {{kD + 5}, {kD + 3}}, {}, " err"},
      {"an infinite close", {{kD + 5, 4, kInf}, {kD + 6}}, {kD + 6}, " OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TheVendor().Reset();
    Answers(c.answer);
    LogSink sink;
    PeriodDownload download(host, settings, sink, sleeper);
    ASSERT_TRUE(download.StartDownload(*list, -1, kD, kD + 10));
    ASSERT_TRUE(WaitUntil([&] { return download.isResting(); }));
    EXPECT_EQ(Dates(TheVendor().Stored(list->dir, "A")), c.stored);
    EXPECT_NE(sink.Text().find(DownloadDayText(kD + 10) + c.log), std::string::npos) << sink.Text();
  }
}

// A full disk, a read-only folder: the store keeps nothing, and the engine
// says so instead of counting the ticker as brought up to date.
TEST_F(AskedBarsTest, AWriteTheStoreDidNotKeepIsAFailure) {
  Answers({{kD + 1}});
  TheVendor().refuseWrites = true;
  const std::vector<TickerFailure> failures = Update();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].list, "L");
  EXPECT_EQ(failures[0].ticker, "A");
  EXPECT_EQ(failures[0].why, "модуль формата не сохранил бары");
  EXPECT_EQ(TheVendor().Count(scGetBars), 1);  // the answer was good: no second try

  TheVendor().Reset();
  Answers({{kD + 1}});
  TheVendor().refuseWrites = true;
  LogSink sink;
  PeriodDownload download(host, settings, sink, sleeper);
  ASSERT_TRUE(download.StartDownload(*list, 0, kD, kD + 10));
  ASSERT_TRUE(WaitUntil([&] { return download.isResting(); }));
  EXPECT_NE(sink.Text().find("[117] err"), std::string::npos) << sink.Text();
}

// Another run of the user keeps the folder's write gate (a program stopped
// while it held it) past the wait: the update and the period download write
// nothing and report the ticker as for a folder another process keeps locked.
TEST_F(AskedBarsTest, AWriteGateKeptPastTheWaitIsAFolderHeldAndNothingIsWritten) {
  const TempDir cache;
  const ScopedEnv cacheHere("XDG_CACHE_HOME", cache.path());
  const ScopedEnv noWait(kLockWaitVariable, "0");
  ASSERT_TRUE(std::filesystem::create_directory(list->dir));
  const WriteGate other(list->dir);
  ASSERT_TRUE(other.held());
  Answers({{kD + 1}});
  const std::vector<TickerFailure> failures = Update();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].why, "папку данных держит занятой другой процесс");
  EXPECT_TRUE(Written().empty());

  TheVendor().Reset();
  Answers({{kD + 1}});
  LogSink sink;
  PeriodDownload download(host, settings, sink, sleeper);
  ASSERT_TRUE(download.StartDownload(*list, 0, kD, kD + 10));
  ASSERT_TRUE(WaitUntil([&] { return download.isResting(); }));
  EXPECT_NE(sink.Text().find("[117] err"), std::string::npos) << sink.Text();
  EXPECT_TRUE(Written().empty());
}

// A data folder that cannot be written (read-only for the user; here, for a
// run as root too, a file in its place): nothing could be stored and a web
// source would not even ask, so the folder is named as the reason and the
// source is not asked, in the update and in the period download alike.
TEST_F(AskedBarsTest, AFolderThatCannotBeWrittenIsTheReasonAndNoRequestIsMade) {
  std::vector<std::string> folders = {dir.path() + "AFile"};
  WriteFileBytes(folders[0], "");
  if (geteuid() != 0) {
    folders.push_back(dir.path() + "ReadOnly");
    ASSERT_TRUE(std::filesystem::create_directory(folders[1]));
    ASSERT_EQ(chmod(folders[1].c_str(), 0555), 0);
  }
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    TheVendor().Reset();
    Answers({{kD + 1}});
    list = MakeTestList("L", folder, {"A"}, plugins.vendor, plugins.store);
    const std::vector<TickerFailure> failures = Update();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].why, "папка данных недоступна для записи: " + folder);
    EXPECT_EQ(TheVendor().Count(scGetBars), 0);

    LogSink sink;
    PeriodDownload download(host, settings, sink, sleeper);
    ASSERT_TRUE(download.StartDownload(*list, -1, kD, kD + 300));
    ASSERT_TRUE(WaitUntil([&] { return download.isResting(); }));
    EXPECT_NE(sink.Text().find(" err: папка данных недоступна для записи: " + folder), std::string::npos)
        << sink.Text();
    EXPECT_EQ(sink.Text().find("---"), std::string::npos) << sink.Text();
    EXPECT_EQ(TheVendor().Count(scGetBars), 0);
  }
}

TEST_F(AskedBarsTest, EveryTickerLeftBehindIsNamedWithItsReason) {
  settings.max_down_err = 2;
  list = MakeTestList("L", dir.path() + "L", {"A", "New", "B"}, plugins.vendor, plugins.store);
  {
    std::lock_guard<std::mutex> lock(TheVendor().m);
    TheVendor().stored[list->dir + "|B"] = {{kD, 1}};
    TheVendor().answer = [](const std::string& t, TDateTime, TDateTime) -> TBarSeries* {
      return t == "A" ? Answer({{kD + 1}}) : nullptr;
    };
  }
  const std::vector<TickerFailure> failures = Update();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].ticker, "New");
  EXPECT_EQ(failures[0].why, "данных ещё нет (их загружает «Загрузка исторических данных»)");
  EXPECT_EQ(failures[1].ticker, "B");
  EXPECT_EQ(failures[1].why, "нет ответа от источника");

  auto noSource = MakeTestList("S", dir.path() + "S", {"A"}, kNoIndex, plugins.store);
  QuietUpdateSink sink;
  ListUpdateWorker w(0, *noSource, host, settings, sink, sleeper);
  w.StartUpdate();
  ASSERT_TRUE(WaitUntil([&] { return w.isResting(); }));
  ASSERT_EQ(w.Failures().size(), 1u);
  EXPECT_EQ(w.Failures()[0].why, "модуль источника не загружен");
}

}  // namespace
