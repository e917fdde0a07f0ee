// The period download's window offscreen: refusals, titles, the log as the
// user reads it, the button that follows the worker, closing during a run,
// and the main window's close that counts a running download.
#include <QCloseEvent>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "app/engine/settings.h"
#include "app/ui/period_download_window.h"
#include "base/ui/dialog_support.h"
#include "tests/app/ui/dialog_fixture.h"

namespace {

class DownloadWindowTest : public DialogTest {
 protected:
  PeriodDownloadWindow& Down() { return *form->downloadWindow(); }
  void SetDates(TDateTime from, TDateTime to) {
    Down().fromEdit->setDate(DateOf(from));
    Down().toEdit->setDate(DateOf(to));
  }
  bool WaitRested() {
    return QTest::qWaitFor([&] { return !Down().Running() && Down().stopCloseButton->text() == "Закрыть"; });
  }
  // A run of every day from kDay1 for the node, held at its first request.
  void StartHeld(QTreeWidgetItem* node) {
    ctx.settings.down_step_day = 0;
    ASSERT_TRUE(Down().PrepareFor(node));
    SetDates(kDay1, kDay1 + 5);
    TheVendor().Hold();
    Down().OnDownload();
    ASSERT_TRUE(TheVendor().WaitHeld(1));
  }
  QStringList Log() { return Down().logText->toPlainText().split('\n'); }
  static QString Chunk(TDateTime a, TDateTime b) {
    return "Запрос данных за период: " + QString::fromStdString(DownloadDayText(a)) + " - " +
           QString::fromStdString(DownloadDayText(b));
  }
  void SetUp() override {
    DialogTest::SetUp();
    TheVendor().answer = [](const std::string&, TDateTime from, TDateTime to) { return DailyBars(from, to); };
  }
};

TEST_F(DownloadWindowTest, AListWithoutItsSourceOrFormatIsRefused) {
  std::string ini = StandardIni() + "[Half]\nsource=Vendor\nformat=Lost\ntikers=A\n";
  ini.replace(ini.find("Shares,Gone"), 11, "Shares,Gone,Half");
  Start(ini);
  EXPECT_FALSE(Down().PrepareFor(Node(1)));
  EXPECT_FALSE(Down().PrepareFor(Node(2, 0)));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, QString("Не найден плагин: Missing"));
  EXPECT_EQ(shown[0].kind, MsgKind::Error);
  EXPECT_EQ(shown[1].text, QString("Не найден плагин: Lost"));
  EXPECT_EQ(TheVendor().calls.size(), 0u);
}

TEST_F(DownloadWindowTest, TitlesNameTheSourceTheListAndTheTicker) {
  Start(StandardIni());
  ASSERT_TRUE(Down().PrepareFor(Node(0)));
  EXPECT_EQ(Down().datesTitle->text(), QString("Vendor : Shares"));
  EXPECT_EQ(Down().Pages->currentWidget(), Down().datesPage);
  ASSERT_TRUE(Down().PrepareFor(Node(0, 1)));
  EXPECT_EQ(Down().logTitle->text(), QString("Vendor : Shares \\ SBER"));
  EXPECT_EQ(Down().logTitle->textFormat(), Qt::PlainText);
}

TEST_F(DownloadWindowTest, ARunShowsItsLogAndTheButtonFollowsTheWorker) {
  Start(StandardIni());
  ctx.settings.down_step_day = 9;
  ASSERT_TRUE(Down().PrepareFor(Node(0)));
  SetDates(kDay1, kDay1 + 12);
  TheVendor().Hold("SBER");
  Down().OnDownload();
  EXPECT_EQ(Down().Pages->currentWidget(), Down().logPage);
  ASSERT_TRUE(TheVendor().WaitHeld(1));
  // The first ticker is done and its bar full; the button still stops.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Log().contains("Сохранение данных: GAZP"); }));
  EXPECT_EQ(Down().stopCloseButton->text(), QString("Остановить"));
  EXPECT_TRUE(form->DownloadRunning());
  TheVendor().Release();
  ASSERT_TRUE(WaitRested());
  const QStringList expected = {"Старт загрузки данных: GAZP",         Chunk(kDay1, kDay1 + 9) + " OK",
                                Chunk(kDay1 + 10, kDay1 + 12) + " OK", "Сохранение данных: GAZP",
                                "Старт загрузки данных: SBER",         Chunk(kDay1, kDay1 + 9) + " OK",
                                Chunk(kDay1 + 10, kDay1 + 12) + " OK", "Сохранение данных: SBER"};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(Down().progressBar->maximum(), 2);
  EXPECT_EQ(Down().progressBar->value(), 2);
  EXPECT_EQ(TheVendor().Stored(Folder("shares"), "SBER").size(), 13u);
}

TEST_F(DownloadWindowTest, AOneTickerRunLogsWithoutTheSymbol) {
  Start(StandardIni());
  ASSERT_TRUE(Down().PrepareFor(Node(0, 0)));
  SetDates(kDay1, kDay1 + 3);
  Down().OnDownload();
  ASSERT_TRUE(WaitRested());
  EXPECT_EQ(Log(),
            (QStringList{"Старт загрузки данных: ", Chunk(kDay1, kDay1 + 3) + " OK", "Сохранение данных"}));
  EXPECT_EQ(TheVendor().Count(scGetBars), 1);
}

// A range that ends before it begins is said and the dates stay to be put
// right: the run never starts, and no date of it becomes the next default.
TEST_F(DownloadWindowTest, ALastDayNotAfterTheFirstIsRefusedOnTheDatePage) {
  Start(StandardIni());
  const double remembered = Ini().ReadFloat("mru", "date_down1", -1);
  ASSERT_TRUE(Down().PrepareFor(Node(0)));
  for (const TDateTime to : {kDay1, kDay1 - 1}) {
    shown.clear();
    SetDates(kDay1, to);
    Down().OnDownload();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString(PeriodDownloadWindow::kBadRange));
    EXPECT_EQ(Down().Pages->currentWidget(), Down().datesPage);
    EXPECT_FALSE(Down().Running());
  }
  EXPECT_EQ(TheVendor().calls.size(), 0u);
  Down().cancelButton->click();
  EXPECT_EQ(Ini().ReadFloat("mru", "date_down1", -1), remembered);
}

TEST_F(DownloadWindowTest, CloseRemembersTheFirstDay) {
  Start(StandardIni());
  ASSERT_TRUE(Down().PrepareFor(Node(0)));
  SetDates(kDay1 - 400, kDay1);
  Down().OnDownload();
  ASSERT_TRUE(WaitRested());
  Down().setResult(0);
  Down().OnStopOrClose();
  EXPECT_EQ(Down().result(), QDialog::Accepted);
  EXPECT_EQ(Ini().ReadFloat("mru", "date_down1", 0), kDay1 - 400);
  // The next start of the program opens with that day.
  PeriodDownloadWindow again(form.get(), ctx);
  EXPECT_EQ(again.fromEdit->date(), DateOf(kDay1 - 400));
  EXPECT_EQ(again.toEdit->date(), QDate::currentDate());
}

// Without an earlier download the first day is the last year's; typed digits
// replace the part of the date the click went into.
TEST_F(DownloadWindowTest, TheFirstDayStartsAYearBackAndTakesTypedDigits) {
  Start(StandardIni());
  QDateEdit* from = Down().fromEdit;
  EXPECT_EQ(from->date(), QDate::currentDate().addYears(-1));
  Down().show();
  Down().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Down()));
  from->setDate(QDate(2021, 1, 4));
  auto* line = from->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  from->setFocus();
  QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 4, line->height() / 2));  // the year
  QCoreApplication::processEvents();
  QTest::keyClicks(from, "2019");
  EXPECT_EQ(from->date(), QDate(2019, 1, 4));
  Down().hide();
}

TEST_F(DownloadWindowTest, ClosingDuringARunStopsItAndClosesOnceItRests) {
  Start(StandardIni());
  StartHeld(Node(0));
  Down().setResult(-1);
  Down().reject();  // the close box and Esc
  EXPECT_TRUE(Down().Running());
  EXPECT_EQ(Down().result(), -1);  // still open: the try under way completes first
  EXPECT_EQ(Down().stopCloseButton->text(), QString("Остановить"));
  TheVendor().Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Down().result() == QDialog::Rejected; }));
  EXPECT_FALSE(Down().Running());
  EXPECT_EQ(Log().mid(Log().size() - 3),
            (QStringList{Chunk(kDay1 + 1, kDay1 + 1), "Отмена загрузки", "Сохранение данных: GAZP"}));
  EXPECT_EQ(Down().progressBar->value(), 0);
  EXPECT_EQ(Down().stopCloseButton->text(), QString("Закрыть"));
  EXPECT_EQ(TheVendor().Count(scGetBars), 1);  // SBER never started
  EXPECT_EQ(TheVendor().Stored(Folder("shares"), "GAZP").size(), 1u);
}

TEST_F(DownloadWindowTest, TheButtonStopsARunAndThenCloses) {
  Start(StandardIni());
  StartHeld(Node(0));
  Down().setResult(-1);
  Down().OnStopOrClose();
  TheVendor().Release();
  ASSERT_TRUE(WaitRested());
  EXPECT_EQ(Down().result(), -1);  // stopping does not close
  EXPECT_EQ(Ini().ReadFloat("mru", "date_down1", -1), -1);
  Down().OnStopOrClose();
  EXPECT_EQ(Down().result(), QDialog::Accepted);
}

TEST_F(DownloadWindowTest, TheProgramsCloseCountsARunningDownload) {
  Start(StandardIni());
  StartHeld(Node(0));
  ASSERT_FALSE(form->updates().Running());
  answer = [](const QString&) { return int(MsgNo); };
  QCloseEvent no;
  QCoreApplication::sendEvent(form.get(), &no);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, MessageText(kMsgQuitDuringDownload));
  EXPECT_FALSE(no.isAccepted());
  EXPECT_TRUE(form->DownloadRunning());
  // Yes: the download stops, writes what it has and rests before the program ends.
  answer = nullptr;
  QTimer::singleShot(0, [] { TheVendor().Release(); });
  QCloseEvent yes;
  QCoreApplication::sendEvent(form.get(), &yes);
  EXPECT_TRUE(yes.isAccepted());
  EXPECT_FALSE(form->DownloadRunning());
  EXPECT_EQ(TheVendor().Count(fcWrite), 1);
}

TEST_F(DownloadWindowTest, StopAndWaitServesTheLogUntilTheWorkerRests) {
  Start(StandardIni());
  StartHeld(Node(0, 1));
  QTimer::singleShot(0, [] { TheVendor().Release(); });
  Down().StopAndWait();
  EXPECT_FALSE(Down().Running());
  EXPECT_EQ(Log().last(), QString("Сохранение данных"));
  EXPECT_EQ(Down().stopCloseButton->text(), QString("Закрыть"));
}

}  // namespace

namespace {

// The real modal showing: Esc during a run stops it, and the window closes
// (ShowFor returns) only once the worker rests.
TEST_F(DownloadWindowTest, EscInTheShownWindowStopsTheRunAndClosesAfterIt) {
  Start(StandardIni());
  ctx.settings.down_step_day = 0;
  TheVendor().Hold();
  SetDates(kDay1, kDay1 + 5);
  QTimer::singleShot(0, [&] {
    Down().downloadButton->click();
    ASSERT_TRUE(TheVendor().WaitHeld(1));
    QTest::keyClick(&Down(), Qt::Key_Escape);
    EXPECT_TRUE(Down().isVisible());
    TheVendor().Release();
  });
  Down().ShowFor(Node(0));
  EXPECT_FALSE(Down().isVisible());
  EXPECT_FALSE(Down().Running());
  EXPECT_EQ(Down().result(), QDialog::Rejected);
  EXPECT_TRUE(Log().contains("Отмена загрузки"));
}

}  // namespace
