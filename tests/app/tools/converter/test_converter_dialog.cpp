// The converter's window offscreen, over in-process formats ("Store" with
// options, "Plain" without): the checks of the first page, the page flow, the
// options buttons, the log, convert.ini and [mru], the batch run.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>

#include "app/engine/app_context.h"
#include "app/engine/plugin_host.h"
#include "app/engine/regional_dates.h"
#include "app/tools/converter/convert_job.h"
#include "app/tools/converter/converter_dialog.h"
#include "base/ini_file.h"
#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vendor_plugins.h"

namespace fs = std::filesystem;

namespace {

class ConverterDialogTest : public ::testing::Test {
 protected:
  // One program for every test, with the vendor plug-ins bound once; each
  // test points it at its own folder.
  static AppContext& Program() {
    // A function-local static builds one AppContext with the vendor plug-ins on first use. SetUp
    // then moves its program folder to each test's own.
    static AppContext* program = [] {
      auto* p = new AppContext;
      BindVendorPlugins(p->plugins);
      return p;
    }();
    return *program;
  }
  void SetUp() override {
    // Clears the vendor's stored bars and recorded calls so nothing carries over from an earlier
    // test.
    TheVendor().Reset();
    Program().SetProgramDir(dir.path());
    // Every message box is recorded instead of shown and answered with Ok, so no modal box blocks
    // the test.
    SetMessageHook([this](const QString& text, MsgKind) {
      shown << text;
      return int(MsgOk);
    });
    // The dialog is built after the program folder is set, so it works against this test's folder.
    d = std::make_unique<ConverterDialog>(nullptr, Program());
    fs::create_directories(Folder("src"));  // the batch reads only from a folder that is there
  }
  void TearDown() override {
    // The dialog goes first, then the user date format one test changes and the hooks are put
    // back.
    d.reset();
    SetUserDates(RegionalDates::FromSystem());
    SetMessageHook({});
    SetDialogHook({});
  }
  std::string Folder(const std::string& name) const { return dir.file(name); }
  void Store(const std::string& folder, const std::string& ticker, std::vector<TDateTime> dates) {
    std::lock_guard<std::mutex> l(TheVendor().m);
    // The vendor keys its data by "folder|ticker", and each bar's value is its own date, so a
    // stored map reads as {date: date}.
    for (TDateTime t : dates) TheVendor().stored[folder + "|" + ticker][t] = static_cast<float>(t);
  }
  std::map<TDateTime, float> Stored(const std::string& folder, const std::string& ticker) {
    return TheVendor().Stored(folder, ticker);
  }
  void SetFolders(const std::string& src, const std::string& dst) {
    d->sourceDirEdit->setText(QString::fromStdString(src));
    d->destDirEdit->setText(QString::fromStdString(dst));
  }
  QStringList Lines(const QListWidget* box) const {
    QStringList l;
    for (int i = 0; i < box->count(); ++i) l << box->item(i)->text();
    return l;
  }
  // Through the pages up to the ticker choice.
  void ToTickers(int srcFormat, int dstFormat) {
    d->sourceFormatBox->setCurrentIndex(srcFormat);
    d->destFormatBox->setCurrentIndex(dstFormat);
    SetFolders(Folder("src"), Folder("dst"));
    d->formatsNextButton->click();
    d->optionsNextButton->click();
    d->rangeNextButton->click();
    ASSERT_EQ(d->pages->currentWidget(), d->tickersPage);
  }

  TempDir dir;
  QStringList shown;
  std::unique_ptr<ConverterDialog> d;
};

TEST_F(ConverterDialogTest, FirstPageRefusesEmptyOrEqualFoldersWithMessage122) {
  fs::create_directories(Folder("x"));
  fs::create_directory_symlink(Folder("x"), Folder("link"));
  // While x exists, its trailing-slash form and the link count as equal to it. A too-long folder
  // shows kFolderTooLongText. Only the last row passes without a message and moves on to the
  // options page.
  const struct {
    std::string src, dst;
    QString message;
  } cases[] = {
      {"", Folder("b"), MessageText(kMsgConvertFieldsMissing)},
      {Folder("a"), "", MessageText(kMsgConvertFieldsMissing)},
      {Folder("a"), Folder("a"), MessageText(kMsgConvertFieldsMissing)},
      {Folder("x"), Folder("x") + "/", MessageText(kMsgConvertFieldsMissing)},
      {Folder("x"), Folder("link"), MessageText(kMsgConvertFieldsMissing)},
      {Folder(std::string(260, 'l')), Folder("b"), kFolderTooLongText},
      {Folder("x"), Folder("b"), QString()},
  };
  for (const auto& c : cases) {
    shown.clear();
    // A passing row leaves the options page showing, so each row starts again from the first page.
    d->pages->setCurrentWidget(d->formatsPage);
    SetFolders(c.src, c.dst);
    d->formatsNextButton->click();
    SCOPED_TRACE(c.src + " | " + c.dst);
    EXPECT_EQ(shown, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
    EXPECT_EQ(d->pages->currentWidget(), c.message.isEmpty() ? d->optionsPage : d->formatsPage);
  }
}

TEST_F(ConverterDialogTest, OptionsButtonsFollowThePlugins) {
  // Two formats are offered, in the order the vendor bound them: Store, then Plain.
  ASSERT_EQ(d->sourceFormatBox->count(), 2);
  EXPECT_EQ(d->sourceFormatBox->itemText(0), "Store");
  EXPECT_EQ(d->sourceFormatBox->itemText(1), "Plain");
  // Only Store, at index 0, has options, so each options button is enabled exactly when its side
  // is Store.
  for (auto [src, dst] : {std::pair{0, 1}, {0, 0}, {1, 1}, {1, 0}}) {
    d->pages->setCurrentWidget(d->formatsPage);
    d->sourceFormatBox->setCurrentIndex(src);
    d->destFormatBox->setCurrentIndex(dst);
    SetFolders(Folder("a"), Folder("b"));
    d->formatsNextButton->click();
    EXPECT_EQ(d->sourceOptionsButton->isEnabled(), src == 0);
    EXPECT_EQ(d->destOptionsButton->isEnabled(), dst == 0);
    EXPECT_EQ(d->sourceFormatLabel->text(), d->sourceFormatBox->currentText());
    EXPECT_EQ(d->destFormatLabel->text(), d->destFormatBox->currentText());
  }
  // The last pair was {1, 0}, so the destination is Store and its button is enabled.
  d->destOptionsButton->click();
  const auto calls = TheVendor().CallsOf(fcOptions);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ticker, Folder("b"));  // the folder goes as the text argument
}

TEST_F(ConverterDialogTest, PagesLeadFromFoldersToTheLogAndTheTickerChoiceIsMadeAfresh) {
  Store(Folder("src"), "SBER", {40000, 40001});
  Store(Folder("src"), "gazp", {40000});
  Store(Folder("src"), "LKOH", {40002});
  ToTickers(0, 1);
  // The list is sorted without regard to case, so gazp comes before LKOH and SBER.
  EXPECT_EQ(Lines(d->foundList), (QStringList{"gazp", "LKOH", "SBER"}));  // sorted, case aside
  d->foundList->item(2)->setSelected(true);
  d->addButton->click();
  EXPECT_EQ(Lines(d->chosenList), QStringList{"SBER"});
  d->addAllButton->click();
  EXPECT_EQ(Lines(d->foundList), QStringList{});
  d->chosenList->item(0)->setSelected(true);
  d->removeButton->click();
  // The chosen list is kept sorted too, so its item 0 after add-all is gazp, which goes back to
  // the found list.
  EXPECT_EQ(Lines(d->foundList), QStringList{"gazp"});
  d->addAllButton->click();

  // Back to the options and on again: the choice starts empty.
  d->tickersBackButton->click();
  d->rangeBackButton->click();
  EXPECT_EQ(d->pages->currentWidget(), d->optionsPage);
  d->optionsNextButton->click();
  EXPECT_EQ(Lines(d->chosenList), QStringList{});
  d->rangeNextButton->click();
  d->addAllButton->click();
  Store(Folder("src"), "MISSING", {});  // listed, but nothing to read
  d->startButton->click();
  EXPECT_EQ(d->pages->currentWidget(), d->logPage);
  d->WaitForRun();
  EXPECT_EQ(Lines(d->logList), (QStringList{"gazp done", "LKOH done", "SBER done"}));
  // The bar counts finished tickers, three here.
  EXPECT_EQ(d->progressBar->value(), 3);
  EXPECT_TRUE(fs::is_directory(Folder("dst")));  // made for the run
  EXPECT_EQ(Stored(Folder("dst"), "SBER"), Stored(Folder("src"), "SBER"));
  d->logBackButton->click();
  EXPECT_EQ(d->pages->currentWidget(), d->tickersPage);

  // "Начать" with nothing chosen says so and stays with the choice.
  d->removeAllButton->click();
  shown.clear();
  // With an empty choice, "Начать" shows kNoTickersChosenText, stays on the ticker page and leaves
  // the earlier log as it was.
  d->startButton->click();
  EXPECT_EQ(shown, QStringList{kNoTickersChosenText});
  EXPECT_EQ(d->pages->currentWidget(), d->tickersPage);
  EXPECT_EQ(Lines(d->logList), (QStringList{"gazp done", "LKOH done", "SBER done"}));
}

// The range page reads as the rest of the program: labelled bounds, dates in
// the user's digits, and today's dates rather than 1899 when none were kept.
TEST_F(ConverterDialogTest, RangePageLabelsItsBoundsAndShowsDatesAsTheUserWritesThem) {
  // The dialog takes the user date format when it is built, which is why it is rebuilt here. The
  // edit keeps day.month.year even after the format is restored right away.
  SetUserDates({RegionalDates::Order::DayMonthYear, ".", ":"});
  d = std::make_unique<ConverterDialog>(nullptr, Program());
  SetUserDates(RegionalDates::FromSystem());
  EXPECT_EQ(d->fromCheck->text(), "Начальная дата:");
  EXPECT_EQ(d->toCheck->text(), "Конечная дата:");
  d->fromEdit->setDateTime(QDateTime(QDate(2009, 7, 6), QTime(12, 0, 5)));
  EXPECT_EQ(d->fromEdit->text(), "06.07.2009 12:00:05");
  // The hook sees the window at the moment it opens and rejects it, so ExecuteWizard returns
  // without a run.
  SetDialogHook([&](QDialog&) {
    for (const QDateTimeEdit* e : {d->fromEdit, d->toEdit}) {
      EXPECT_GE(e->date(), QDate::currentDate().addYears(-1));
      EXPECT_LE(e->date(), QDate::currentDate());
    }
    return int(QDialog::Rejected);
  });
  d->ExecuteWizard();  // no [mru] dates kept yet
}

// A double click on "Начать": its second click lands where the log page has
// "<<" and must not take the user away from the result.
TEST_F(ConverterDialogTest, AClickThatArrivesWhileThePageChangesIsIgnored) {
  Store(Folder("src"), "A", {40000});
  ToTickers(0, 1);
  d->addAllButton->click();
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
  // A zero guard lets the first click through at once.
  d->clickGuardMs = 0;  // the ticker page came long enough ago
  auto centre = [&](QWidget* w) { return w->mapTo(d.get(), w->rect().center()); };
  QTest::mouseClick(d->windowHandle(), Qt::LeftButton, {}, centre(d->startButton));
  ASSERT_EQ(d->pages->currentWidget(), d->logPage);
  d->clickGuardMs = 60000;  // however slow this machine, the next click is within it
  d->WaitForRun();          // a run of one ticker is over before a second click comes
  ASSERT_TRUE(d->logBackButton->isEnabled());
  const QPoint at = centre(d->logBackButton);
  QTest::mouseClick(d->windowHandle(), Qt::LeftButton, {}, at);
  // The second click fell inside the guard, so the log page stays.
  EXPECT_EQ(d->pages->currentWidget(), d->logPage);
  EXPECT_EQ(Lines(d->logList), QStringList{"A done"});
  // Later clicks count.
  d->clickGuardMs = 0;
  QTest::mouseClick(d->windowHandle(), Qt::LeftButton, {}, at);
  EXPECT_EQ(d->pages->currentWidget(), d->tickersPage);
}

TEST_F(ConverterDialogTest, TheWindowAnswersAndShowsProgressWhileATickerConverts) {
  for (const char* t : {"A", "B", "C"}) Store(Folder("src"), t, {40000});
  ToTickers(0, 1);
  d->addAllButton->click();
  // The worker's read of B blocks until Release, and WaitHeld(1) waits until that read has
  // started.
  TheVendor().HoldRead("B");  // B's read lasts until released
  d->startButton->click();    // returns while the run goes on
  EXPECT_TRUE(TheVendor().WaitHeld(1));
  EXPECT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    // Events are processed in the loop so that the worker's reports reach the log list while the
    // run is held.
    return Lines(d->logList) == QStringList{"A done", "B read..."};
  }));
  EXPECT_EQ(d->progressBar->value(), 1);
  EXPECT_TRUE(d->Converting());
  EXPECT_FALSE(d->logBackButton->isEnabled());
  TheVendor().Release();
  d->WaitForRun();
  EXPECT_EQ(Lines(d->logList), (QStringList{"A done", "B done", "C done"}));
  EXPECT_EQ(d->progressBar->value(), 3);
  EXPECT_TRUE(d->logBackButton->isEnabled());
}

TEST_F(ConverterDialogTest, ARangeThatKeepsNothingWritesNothingAndItsLineStaysUndone) {
  Store(Folder("src"), "A", {40000, 40001, 40002});
  Store(Folder("src"), "B", {39000});
  Store(Folder("dst"), "B", {38000});
  ToTickers(0, 0);
  d->rangePage->setVisible(true);
  d->rangeRadio->setChecked(true);
  EXPECT_TRUE(d->fromEdit->isEnabled());
  d->fromCheck->setChecked(true);
  // From 40000.5: A keeps 40001 and 40002, while B's only bar, 39000, is earlier, so B keeps
  // nothing and its destination keeps 38000.
  d->fromEdit->setDateTime(QDateTime(QDate(2009, 7, 6), QTime(12, 0)));  // 40000.5
  d->addAllButton->click();
  d->startButton->click();
  d->WaitForRun();
  EXPECT_EQ(Lines(d->logList), (QStringList{"A done", "B write..."}));
  EXPECT_EQ(Stored(Folder("dst"), "A"), (std::map<TDateTime, float>{{40001, 40001}, {40002, 40002}}));
  EXPECT_EQ(Stored(Folder("dst"), "B"), (std::map<TDateTime, float>{{38000, 38000}}));
  // Choosing all data disables both range edits and their checks.
  d->allDataRadio->setChecked(true);
  EXPECT_FALSE(d->fromEdit->isEnabled());
  EXPECT_FALSE(d->toCheck->isEnabled());
}

TEST_F(ConverterDialogTest, ConvertIniFromTheWizardRunsAsTheBatch) {
  Store(Folder("src"), "x y", {40000});
  Store(Folder("src"), "GAZP", {40001});
  // The source is Plain and the destination Store, the reverse of the earlier runs.
  ToTickers(1, 0);
  d->addAllButton->click();
  d->rangeRadio->setChecked(true);
  d->toCheck->setChecked(true);
  d->toEdit->setDateTime(QDateTime(QDate(2009, 7, 7), QTime(6, 0)));  // 40001.25
  WriteFileBytes(dir.file("convert.ini"), "[autoconvert]\nmine=kept\n");
  d->writeIniButton->click();
  // The tickers are written sorted and quoted where needed. date_begin is 0 because the from bound
  // is not ticked, and the existing mine=kept line stays first.
  EXPECT_EQ(ReadFileBytes(dir.file("convert.ini")),
            "[autoconvert]\nmine=kept\nsrc_format=Plain\nsrc_dir=" + Folder("src") +
                "\ndst_format=Store\ndst_dir=" + Folder("dst") +
                "\nall_data=0\ndate_begin=0\ndate_end=40001.25\ntikers=GAZP,\"x y\"\n");

  // The batch: no window, the same conversion.
  const ConverterDialog::BatchResult r = d->ExecuteBatch(true, true);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(Lines(d->logList), (QStringList{"GAZP done", "x y done"}));
  EXPECT_EQ(Stored(Folder("dst"), "GAZP").size(), 1u);
  EXPECT_EQ(shown, QStringList{});

  // A ticker that cannot be read counts as failed; the log grows below.
  IniFile ini(dir.file("convert.ini"));
  ini.WriteString("autoconvert", "tikers", "GAZP,NONE");
  ASSERT_TRUE(ini.UpdateFile());
  const ConverterDialog::BatchResult again = d->ExecuteBatch(true, true);
  EXPECT_FALSE(again.refused);
  EXPECT_EQ(again.failed, 1);
  // The log is not cleared between batches. NONE cannot be read, so its line stops at " write..."
  // and the batch reports one failure.
  EXPECT_EQ(Lines(d->logList), (QStringList{"GAZP done", "x y done", "GAZP done", "NONE write..."}));
}

TEST_F(ConverterDialogTest, BatchRefusesWhatTheWizardWouldWithItsMessagesOnlyWhenItStays) {
  const struct {
    const char* what;
    std::string ini;
    QString message;
  } cases[] = {
      {"no convert.ini", "", MessageText(kMsgNoFormatPluginToConvert)},
      {"unknown format", "[autoconvert]\nsrc_format=Nothing\ndst_format=Store\n",
       MessageText(kMsgNoFormatPluginToConvert)},
      {"empty folder", "[autoconvert]\nsrc_format=store\ndst_format=PLAIN\nsrc_dir=" + Folder("a") + "\n",
       MessageText(kMsgConvertFieldsMissing)},
      {"equal folders",
       "[autoconvert]\nsrc_format=store\ndst_format=plain\nsrc_dir=" + Folder("a") +
           "\ndst_dir=" + Folder("a") + "\n",
       MessageText(kMsgConvertFieldsMissing)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir.file("convert.ini"));
    if (!c.ini.empty()) WriteFileBytes(dir.file("convert.ini"), c.ini);
    // Only a run that stays shows a box: one that ends by itself waits for no click.
    for (auto [hidden, closeWhenDone] :
         {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
      shown.clear();
      EXPECT_TRUE(d->ExecuteBatch(hidden, closeWhenDone).refused);
      EXPECT_EQ(shown, hidden || closeWhenDone ? QStringList{} : QStringList{c.message});
    }
  }
  // No refused case reached the store's write.
  EXPECT_EQ(TheVendor().Count(fcWrite), 0);
}

TEST_F(ConverterDialogTest, BatchWithItsWindowShowsTheLogAndClosesWhenAsked) {
  Store(Folder("src"), "A", {40000});
  WriteFileBytes(dir.file("convert.ini"),
                 "[autoconvert]\nsrc_format=Store\ndst_format=Store\nsrc_dir=" + Folder("src") +
                     "\ndst_dir=" + Folder("new/dst") + "\ntikers=A\n");
  bool shownModal = false;
  SetDialogHook([&](QDialog& dialog) {
    shownModal = true;
    // exec blocks until the run closes the dialog at its end.
    return dialog.exec();  // the run closes it at its end
  });
  EXPECT_TRUE(d->ExecuteBatch(false, true).Ok());
  EXPECT_TRUE(shownModal);
  // The convert.ini button is hidden in a batch run.
  EXPECT_FALSE(d->writeIniButton->isVisible());
  EXPECT_EQ(Lines(d->logList), QStringList{"A done"});
  EXPECT_EQ(Stored(Folder("new/dst"), "A").size(), 1u);
}

TEST_F(ConverterDialogTest, WizardKeepsItsFoldersAndDatesInMru) {
  // date_conv1 is written with a decimal comma.
  WriteFileBytes(dir.file("mb.ini"), "[mru]\ndir_conv_src=/from\ndir_conv_dst=/to\ndate_conv1=40000,5\n");
  SetDialogHook([&](QDialog&) {
    EXPECT_EQ(d->sourceDirEdit->text(), "/from");
    EXPECT_EQ(d->sourceDirCopy->text(), "/from");
    EXPECT_EQ(d->destDirEdit->text(), "/to");
    EXPECT_EQ(d->fromEdit->dateTime(), QDateTime(QDate(2009, 7, 6), QTime(12, 0)));
    EXPECT_EQ(d->pages->currentWidget(), d->formatsPage);
    d->destDirEdit->setText("/elsewhere");
    d->toEdit->setDateTime(QDateTime(QDate(2009, 7, 7), QTime(6, 0)));
    return int(QDialog::Rejected);
  });
  d->ExecuteWizard();
  const IniFile ini(dir.file("mb.ini"));
  EXPECT_EQ(ini.ReadString("mru", "dir_conv_dst", ""), "/elsewhere");
  // The date is written back with '.' whatever separator it was read with.
  EXPECT_EQ(ini.ReadString("mru", "date_conv1", ""), "40000.5");  // '.' whatever was read
  EXPECT_EQ(ini.ReadString("mru", "date_conv2", ""), "40001.25");
}

TEST(ConverterDialogNoFormats, SaysSoWithMessage119) {
  AppContext empty;
  QStringList shown;
  SetMessageHook([&](const QString& text, MsgKind) {
    shown << text;
    return int(MsgOk);
  });
  bool opened = false;
  // The comma expression marks that a dialog was opened and returns 0.
  SetDialogHook([&](QDialog&) { return opened = true, 0; });
  // An AppContext with no plug-ins bound, so there is no format to convert.
  ConverterDialog d(nullptr, empty);
  d.ExecuteWizard();
  EXPECT_FALSE(opened);
  EXPECT_EQ(shown, QStringList{MessageText(kMsgNoFormatPluginToConvert)});
  SetMessageHook({});
  SetDialogHook({});
}

}  // namespace
