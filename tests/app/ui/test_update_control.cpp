// The main window's update control with scripted plug-ins and a fake clock:
// runs end only when every thread rests, automatic starts never join a run,
// and anything that rebuilds the tree or ends the program waits for the workers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "app/engine/app_context.h"
#include "app/engine/plugin_host.h"
#include "app/engine/regional_dates.h"
#include "app/engine/settings.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/tool_launcher.h"
#include "app/ui/update_control.h"
#include "base/ini_file.h"
#include "base/ui/messages.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/scripted_plugins.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A Clock whose wall time and steady seconds are plain fields, so tests can move time forward
// without waiting.
class FakeClock : public Clock {
 public:
  TDateTime Now() const override { return wall; }
  std::int64_t SteadySeconds() const override { return steady; }
  // Noon (half a day) on the same date as kDay. The clock test expects 12.00.00 from this value.
  TDateTime wall = EncodeDate(2009, 3, 2) + 0.5;
  std::int64_t steady = 1000;
};

// Midnight of the fake clock's date. Stored and answered bar dates are counted from it.
const TDateTime kDay = EncodeDate(2009, 3, 2);

class ControlTest : public ::testing::Test {
 protected:
  // The script is reset and bound to the context's plug-ins before the program folder is set, so
  // each test starts with no stored data, answers or recorded calls.
  void SetUp() override {
    TheScript().Reset();
    ASSERT_TRUE(BindScriptedPlugins(ctx.plugins));
    ctx.SetProgramDir(dir.path());
  }
  void TearDown() override {
    // Release frees any call a test left held, so the worker threads can finish. The message hook
    // and the user date format are then restored for later tests.
    TheScript().Release();
    SetMessageHook({});
    SetUserDates(RegionalDates::FromSystem());
  }
  // Lists "A" (tickers a1, a2) and "B" (b1), both stored, both answered.
  void Start(const std::string& extraMain = "") {
    // request_delay=0 keeps runs fast. extraMain is inserted into [main] ahead of "lists=". Each
    // list's folder lies under the temp folder.
    WriteFileBytes(ctx.settingsPath, "[main]\nrequest_delay=0\nmax_down_err=1\n" + extraMain +
                                         "lists=A,B\n"
                                         "[A]\ndir=" +
                                         dir.path() +
                                         "A\nsource=ScriptSource\nformat=ScriptFormat\ntikers=a1,a2\n"
                                         "[B]\ndir=" +
                                         dir.path() +
                                         "B\nsource=ScriptSource\nformat=ScriptFormat\ntikers=b1\n");
    // Every ticker has data up to kDay and gets kDay + 1 as its answer, so an update appends one
    // day per ticker.
    for (const char* t : {"a1", "a2", "b1"}) {
      TheScript().stored[t] = kDay;
      TheScript().answers[t] = {kDay + 1};
    }
    form = std::make_unique<MainWindow>(ctx);
    // The run's clock is replaced, so the schedule and status tests control time through `clock`.
    form->updates().run()->clock = clock;
  }
  bool Rests() {
    // Events are processed on each check, so the GUI thread keeps handling queued work while the
    // test waits for every worker to rest.
    return WaitUntil([&] {
      QCoreApplication::processEvents();
      return form->updates().AllResting();
    });
  }
  TempDir dir;
  AppContext ctx;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<MainWindow> form;
};

// List B is updated with GetBars held. After its one request and a refresh tick, the run is still
// Running and nothing has been appended. After release and rest, the next tick ends the run with
// one append, and B's node text reads "B" again.
TEST_F(ControlTest, ARunEndsOnlyWhenEveryThreadRests) {
  Start();
  TheScript().holdGetBars = true;
  form->tree()->setCurrentItem(form->tree()->topLevelItem(1));
  form->updates().OnUpdateList();  // the one-ticker list B
  ASSERT_TRUE(form->updates().Running());
  // Its progress reads 1 of 1 at once; the run is still not over.
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  form->updates().OnRefreshTick();
  EXPECT_TRUE(form->updates().Running());
  EXPECT_EQ(TheScript().Count(fcAppend), 0);
  TheScript().Release();
  ASSERT_TRUE(Rests());
  form->updates().OnRefreshTick();
  EXPECT_FALSE(form->updates().Running());
  EXPECT_EQ(TheScript().Count(fcAppend), 1);
  EXPECT_EQ(form->tree()->topLevelItem(1)->text(0), QString("B"));
}

TEST_F(ControlTest, TheClockAndTheTickerRangesShowTheUsersDates) {
  // Year-month-day order, with "-" in dates and "." in times, is applied to the status clock and
  // to the range shown on b1's node.
  SetUserDates({RegionalDates::Order::YearMonthDay, "-", "."});
  Start();
  form->updates().OnRefreshTick();
  EXPECT_EQ(form->updates().statusClock()->text(), "12.00.00 09-03-02");
  form->tree()->setCurrentItem(form->tree()->topLevelItem(1));
  form->updates().OnUpdateList();
  ASSERT_TRUE(Rests());
  const QString node = form->tree()->topLevelItem(1)->child(0)->text(0);
  // The regex leaves the exact days open and pins the format: two-digit year first, "-" between
  // date parts, "." between time parts, then the symbol.
  EXPECT_TRUE(QRegularExpression(R"(^\[09-0\d-\d\d 00\.00 - 09-03-0\d 00\.00\] b1$)").match(node).hasMatch())
      << node.toStdString();
}

// The run starts serially, and serial_get is switched off in the middle of it. The stop still
// follows the serial mode: the button stays disabled until all workers rest, and b1 never gets a
// GetBars call.
TEST_F(ControlTest, StopFollowsTheModeTheRunStartedIn) {
  Start();
  TheScript().holdGetBars = true;
  form->updates().OnUpdateButton();  // serial: the sequencing thread starts A
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  ctx.settings.serial_get = false;   // changed during the run
  form->updates().OnUpdateButton();  // stop
  EXPECT_FALSE(form->updates().updateButton()->isEnabled());
  TheScript().Release();
  ASSERT_TRUE(Rests());
  form->updates().OnRefreshTick();
  EXPECT_FALSE(form->updates().Running());
  EXPECT_TRUE(form->updates().updateButton()->isEnabled());
  // B was never started.
  for (const ScriptedCall& c : TheScript().CallsOf(scGetBars)) EXPECT_NE(c.ticker, "b1");
  ctx.settings.serial_get = true;
}

TEST_F(ControlTest, PeriodicUpdatesStartAPeriodAfterStartUpAndNeverJoinARun) {
  Start("auto_update=1\nauto_update_period=300\n");
  // The automatic period is counted from lastAutoUpdate, so 299 seconds later is one second short
  // of the 300-second period.
  form->updates().run()->lastAutoUpdate = clock->steady;
  clock->steady += 299;
  form->updates().OnScheduleTick();
  EXPECT_FALSE(form->updates().Running());
  // A one-list run is going on when the period is up: no automatic start.
  TheScript().holdGetBars = true;
  // A one-list run is held while the period runs out.
  form->tree()->setCurrentItem(form->tree()->topLevelItem(1));
  form->updates().OnUpdateList();
  clock->steady += 1;
  form->updates().OnScheduleTick();
  // A sequencer still resting shows that no automatic serial run joined the one-list run.
  EXPECT_TRUE(form->updates().run()->Sequencer()->isResting());
  TheScript().Release();
  ASSERT_TRUE(Rests());
  form->updates().OnRefreshTick();
  ASSERT_FALSE(form->updates().Running());
  // The first tick after the end starts it.
  form->updates().OnScheduleTick();
  EXPECT_TRUE(form->updates().Running());
  EXPECT_EQ(form->updates().run()->RunMode(), UpdateRun::Mode::Serial);
  ASSERT_TRUE(Rests());
}

// A batch run does only what it was asked: the schedule starts no update
// beside its conversion, and takes up again once a run that stays is done.
TEST_F(ControlTest, NoScheduledUpdateStartsBesideABatchConversion) {
  // The converter callback moves the clock 301 seconds and runs a schedule tick during the batch
  // conversion. No update may start there. It returns !batch, which is false for "/cv" and gives
  // exit code 1.
  Start("auto_update=1\nauto_update_period=300\n");
  form->updates().run()->lastAutoUpdate = clock->steady;
  bool updatedBeside = true;
  form->tools().SetConverter([&](bool batch, bool) {
    clock->steady += 301;
    form->updates().OnScheduleTick();
    updatedBeside = form->updates().Running();
    return !batch;
  });
  form->updates().ApplyCommandLine({"/cv"});
  EXPECT_FALSE(updatedBeside);
  EXPECT_EQ(form->updates().ExitCode(), 1);  // the conversion's failure is the run's status
  // Once the batch conversion is over, the first tick starts the overdue scheduled update.
  form->updates().OnScheduleTick();
  EXPECT_TRUE(form->updates().Running());
  ASSERT_TRUE(Rests());
  form->updates().OnRefreshTick();
  ASSERT_FALSE(form->updates().Running());

  // "/update" in a window that stays: the schedule takes up once its run is over.
  form->updates().ApplyCommandLine({"/u"});
  // "/u" in a window that stays. Once batchJob clears and 301 more seconds pass, the schedule
  // starts an update again.
  ASSERT_TRUE(form->updates().Running());
  ASSERT_TRUE(Rests());
  form->updates().OnRefreshTick();
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    return !form->updates().batchJob();
  }));
  clock->steady += 301;
  form->updates().OnScheduleTick();
  EXPECT_TRUE(form->updates().Running());
  ASSERT_TRUE(Rests());
}

TEST_F(ControlTest, TimeWindowUpdatesFollowTheGridAcrossMidnight) {
  // The window runs from 22:00 to 02:00 across midnight, with a time grid (auto_update_time=30,
  // auto_update_time_int=1). A tick every minute from 20:00 to 04:00 yields starts at 22:00, 22:30
  // and so on up to 01:30.
  Start(
      "auto_update=1\nauto_update_seq=1\nauto_update_time=30\nauto_update_time_int=1\n"
      "auto_update_time_range1=22:00\nauto_update_time_range2=02:00\n");
  int starts = 0;
  for (int minute = 0; minute < 8 * 60; ++minute) {  // 20:00 to 04:00
    // Set one second past each minute. Minute 240 gives (1200 + 240) / 1440 = 1.0, so the wall
    // time becomes 00:00:01 on the next day.
    clock->wall = kDay + (20 * 60 + minute) / 1440.0 + 1 / 86400.0;
    form->updates().OnScheduleTick();
    if (form->updates().Running()) {
      ++starts;
      ASSERT_TRUE(Rests());
      form->updates().OnRefreshTick();
    }
  }
  EXPECT_EQ(starts, 8);  // 22:00 ... 01:30
}

// The marker file gets "caseN" only when the command runs. Command after 0 runs after a full run
// with auto_update on, and not with it off or for a single list. After 1 runs even for a single
// list without auto_update. After 2 does not run after a full run.
TEST_F(ControlTest, UserCommandsAfterARun) {
  const std::string marker = dir.file("marker");
  auto command = [&](const std::string& word) {
    // The command appends its word to the marker through /bin/sh, so the order of lines shows the
    // order in which commands ran.
    return QString::fromStdString("/bin/sh -c \"echo " + word + " >> '" + marker + "'\"");
  };
  const struct {
    int after;
    bool autoUpdate, single;
    bool runs;
  } cases[] = {{0, true, false, true},
               {0, false, false, false},
               {0, true, true, false},
               {1, false, true, true},
               {2, true, false, false}};
  Start("auto_run=1\nauto_run_wite=1\n");
  std::string expected;
  int i = 0;
  for (const auto& c : cases) {
    ctx.settings.auto_run_after = c.after;
    ctx.settings.auto_update = c.autoUpdate;
    ctx.settings.auto_run_cmd = {command("case" + std::to_string(i))};
    if (c.single) {
      form->tree()->setCurrentItem(form->tree()->topLevelItem(0));
      form->updates().OnUpdateList();
    } else {
      form->updates().OnUpdateButton();
    }
    ASSERT_TRUE(Rests());
    form->updates().OnRefreshTick();
    ASSERT_FALSE(form->updates().Running());
    if (c.runs) {
      expected += "case" + std::to_string(i) + "\n";
      // A command can finish after its run has ended, so the marker is polled while events are
      // processed.
      ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return ReadFileBytes(marker) == expected;
      })) << i;
    }
    ++i;
  }
  // The last check also shows that no case expected not to run wrote its line later.
  EXPECT_EQ(ReadFileBytes(marker), expected);
}

// Commands from a settings file that someone else can change never run; the
// rule the plug-ins follow. Each refused case is followed by one that runs: had
// the refused command been started, its line would come first.
TEST_F(ControlTest, UserCommandsFromASettingsFileOthersCanChangeNeverRun) {
  // A group or others write bit on the settings file or the program folder refuses the command.
  // After each refused run the bit is removed, and a run writing "ours" must then be the only line
  // added.
  const std::string marker = dir.file("marker");
  Start("auto_run=1\nauto_run_after=1\nauto_run_wite=1\n");
  const struct {
    bool onFolder;
    fs::perms added;
  } refused[] = {{false, fs::perms::group_write},
                 {false, fs::perms::others_write},
                 {true, fs::perms::group_write},
                 {true, fs::perms::others_write}};
  std::string expected;
  auto runWith = [&](const std::string& word) {
    ctx.settings.auto_run_cmd = {
        QString::fromStdString("/bin/sh -c \"echo " + word + " >> '" + marker + "'\"")};
    form->updates().OnUpdateButton();
    ASSERT_TRUE(Rests());
    form->updates().OnRefreshTick();
    ASSERT_FALSE(form->updates().Running());
  };
  for (const auto& c : refused) {
    const fs::path target = c.onFolder ? fs::path(dir.path()) : fs::path(ctx.settingsPath);
    // perm_options add and remove change only the given bit and leave the file's other permissions
    // as they were.
    fs::permissions(target, c.added, fs::perm_options::add);
    runWith("refused");
    fs::permissions(target, c.added, fs::perm_options::remove);
    runWith("ours");
    expected += "ours\n";
    // The test waits until the marker is at least the expected length, then compares exactly, so a
    // stray "refused" line either shows up first or makes the text too long.
    ASSERT_TRUE(WaitUntil([&] {
      QCoreApplication::processEvents();
      return ReadFileBytes(marker).size() >= expected.size();
    }));
    EXPECT_EQ(ReadFileBytes(marker), expected) << c.onFolder << " " << static_cast<int>(c.added);
  }
}

// A ticker that could not be brought up to date: the window says how many.
TEST_F(ControlTest, TickersLeftBehindAreReported) {
  // a2 has no answer. After a full run, the failures label shows one ticker left behind, and its
  // tooltip names the list, the ticker and the reason. With no batch run the exit code stays 0. A
  // second run with an answer hides the label.
  Start();
  TheScript().answers.erase("a2");
  form->updates().OnUpdateButton();
  ASSERT_TRUE(Rests());
  form->updates().OnRefreshTick();
  EXPECT_FALSE(form->updates().statusFailures()->isHidden());
  EXPECT_EQ(form->updates().statusFailures()->text(), "Не обновлено: 1");
  EXPECT_EQ(form->updates().statusFailures()->toolTip(), "A: a2: нет ответа от источника");
  EXPECT_EQ(form->updates().ExitCode(), 0);  // no batch run

  TheScript().answers["a2"] = {kDay + 2};
  form->updates().OnUpdateButton();
  ASSERT_TRUE(Rests());
  form->updates().OnRefreshTick();
  EXPECT_TRUE(form->updates().statusFailures()->isHidden());
}

// A delete asked for mid-run. The timer fires 50 ms into OnDeleteTicker's wait and finds no delete
// done and the settings file unchanged, then releases. Afterwards one delete is done, the run is
// over, and the run counts 2 of the 3 tickers.
TEST_F(ControlTest, DeletingATickerDuringARunWaitsForTheWorkersFirst) {
  Start();
  TheScript().holdGetBars = true;
  form->updates().OnUpdateButton();
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  const std::string before = ReadFileBytes(ctx.settingsPath);
  int deletesWhileHeld = -1;
  std::string iniWhileHeld;
  QTimer::singleShot(50, [&] {
    deletesWhileHeld = TheScript().Count(fcDelete);
    iniWhileHeld = ReadFileBytes(ctx.settingsPath);
    TheScript().Release();
  });
  // Every confirmation is answered Yes, so the delete goes ahead.
  SetMessageHook([](const QString&, MsgKind) { return int(MsgYes); });
  form->tree()->setCurrentItem(form->tree()->topLevelItem(0)->child(0));
  form->OnDeleteTicker();  // returns once the workers rest and the tree is rebuilt
  EXPECT_EQ(deletesWhileHeld, 0);
  EXPECT_EQ(iniWhileHeld, before);
  EXPECT_EQ(TheScript().Count(fcDelete), 1);
  EXPECT_TRUE(form->updates().AllResting());
  EXPECT_FALSE(form->updates().Running());
  EXPECT_EQ(form->updates().run()->TotalTickers(), 2);
}

// The first close is answered No: the run goes on and no window position is saved. The second is
// answered Yes: 50 ms into the wait the workers are not resting and the wait status names list A.
// After the release, close returns with all workers resting and the position saved.
TEST_F(ControlTest, ClosingDuringARunAsksThenWaitsUntilEveryWorkerRests) {
  Start();
  TheScript().holdGetBars = true;
  form->updates().OnUpdateButton();
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  std::vector<QString> asked;
  SetMessageHook([&](const QString& t, MsgKind) {
    asked.push_back(t);
    return asked.size() == 1 ? int(MsgNo) : int(MsgYes);
  });
  form->close();  // No: stays
  EXPECT_TRUE(form->updates().Running());
  // A saved win_pos_x is the sign that the window completed its closing.
  EXPECT_FALSE(IniFile(ctx.settingsPath).ValueExists("main", "win_pos_x"));
  bool restedBeforeClose = true;
  QString awaited;
  QTimer::singleShot(50, [&] {
    restedBeforeClose = form->updates().AllResting();
    awaited = form->waitStatus()->text();
    TheScript().Release();
  });
  form->close();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], MessageText(kMsgQuitDuringDownload));
  EXPECT_FALSE(restedBeforeClose);
  EXPECT_EQ(awaited, "Остановка обновления: ожидается ответ на запрос (список A)");
  EXPECT_TRUE(form->updates().AllResting());
  EXPECT_TRUE(IniFile(ctx.settingsPath).ValueExists("main", "win_pos_x"));
}

// A close asked for from a timer while OnDeleteTicker waits for the workers must not take effect
// at once. The delete is carried out first, and the pending close follows it.
TEST_F(ControlTest, AClosingAskedForWhileADeleteWaitsForTheWorkersComesAfterIt) {
  Start();
  TheScript().holdGetBars = true;
  form->updates().OnUpdateButton();
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  SetMessageHook([](const QString&, MsgKind) { return int(MsgYes); });
  bool closedWhileWaiting = true;
  QTimer::singleShot(20, [&] {
    form->close();
    // Checked right after close(): a hidden window or a saved position would mean the close had
    // run ahead of the delete.
    closedWhileWaiting = !form->isVisible() || IniFile(ctx.settingsPath).ValueExists("main", "win_pos_x");
    TheScript().Release();
  });
  form->show();
  form->tree()->setCurrentItem(form->tree()->topLevelItem(0)->child(0));
  form->OnDeleteTicker();
  EXPECT_FALSE(closedWhileWaiting);
  EXPECT_EQ(TheScript().Count(fcDelete), 1);  // the delete was carried out first
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    return IniFile(ctx.settingsPath).ValueExists("main", "win_pos_x");
  }));
  EXPECT_FALSE(form->isVisible());
}

TEST_F(ControlTest, AStopSaysWhichListsItWaitsFor) {
  Start();
  TheScript().holdGetBars = true;
  form->updates().OnUpdateButton();
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  // The second press stops the run while the held request is still awaited. The progress bar then
  // shows a stop notice naming list A, which is hidden again once the run ends.
  form->updates().OnUpdateButton();  // stop: the request under way is still awaited
  form->updates().OnRefreshTick();
  EXPECT_TRUE(form->updates().progressBar()->isTextVisible());
  EXPECT_TRUE(form->updates().progressBar()->text().startsWith("Остановка обновления"));
  EXPECT_TRUE(form->updates().progressBar()->text().contains("A"))
      << form->updates().progressBar()->text().toStdString();
  TheScript().Release();
  ASSERT_TRUE(Rests());
  form->updates().OnRefreshTick();
  EXPECT_FALSE(form->updates().Running());
  EXPECT_FALSE(form->updates().progressBar()->isTextVisible());
}

TEST_F(ControlTest, UpdateWithoutListsClosesAtOnceForBatchRuns) {
  // With no lists at all, "/UPDATE /c" must still end by closing the window. The upper-case switch
  // is accepted, as "/CV" is below.
  WriteFileBytes(ctx.settingsPath, "[main]\n");
  form = std::make_unique<MainWindow>(ctx);
  form->updates().ApplyCommandLine({"/UPDATE", "/c"});
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    return IniFile(ctx.settingsPath).ValueExists("main", "win_pos_x");
  }));
}

// "/update /convert": the conversion runs once the update has ended, and a
// failed conversion leaves a non-zero exit status for the program.
TEST_F(ControlTest, UpdateThenConvertRunsTheConversionAfterTheRun) {
  Start();
  std::vector<std::pair<bool, bool>> calls;
  bool restedAtCall = false;
  // The converter records its arguments and whether every worker rested and the run had ended when
  // it was called. It returns false, so the exit code becomes 1.
  form->tools().SetConverter([&](bool batch, bool closeAfter) {
    calls.emplace_back(batch, closeAfter);
    restedAtCall = form->updates().AllResting() && !form->updates().Running();
    return false;
  });
  EXPECT_TRUE(form->tools().converterButton()->isEnabled());
  TheScript().holdGetBars = true;
  // "/u /CV /c": no conversion happens while GetBars is held. After the run ends it is called once
  // with batch and closeAfter both true, and the window closes.
  form->updates().ApplyCommandLine({"/u", "/CV", "/c"});
  ASSERT_TRUE(WaitUntil([] { return TheScript().Count(scGetBars) == 1; }));
  EXPECT_TRUE(calls.empty());
  TheScript().Release();
  ASSERT_TRUE(Rests());
  form->updates().OnRefreshTick();
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    return !calls.empty();
  }));
  EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{true, true}}));
  EXPECT_TRUE(restedAtCall);
  EXPECT_EQ(form->updates().ExitCode(), 1);
  EXPECT_TRUE(IniFile(ctx.settingsPath).ValueExists("main", "win_pos_x"));  // closed
}

// A batch run closes the window, which ends the program's event loops: it
// stays among the last tests.
TEST_F(ControlTest, ABatchRunNamesTheTickersItLeftBehindAndFails) {
  Start();
  // b1 gets no answer and a1 has no stored data. Both are reported on stderr behind the "mb
  // /update:" prefix, and the exit code is 1.
  TheScript().answers.erase("b1");
  TheScript().stored.erase("a1");
  // gtest's internal capture collects everything the batch run writes to stderr until
  // GetCapturedStderr is called.
  testing::internal::CaptureStderr();
  form->updates().ApplyCommandLine({"/u", "/c"});
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    return IniFile(ctx.settingsPath).ValueExists("main", "win_pos_x");
  }));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("mb /update: A: a1: данных ещё нет (их загружает «Загрузка исторических данных»)\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("mb /update: B: b1: нет ответа от источника\n"), std::string::npos) << err;
  EXPECT_EQ(form->updates().ExitCode(), 1);
}

}  // namespace
