// Spreadsheet editing: the sheet texts, and whole sessions against a real
// headless LibreOffice (the program's one soffice, calc_fixture.h).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/tools/spreadsheet/sheet_text.h"
#include "app/tools/spreadsheet/spreadsheet_session.h"
#include "base/module.h"
#include "base/ui/messages.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/app/tools/spreadsheet/calc_fixture.h"
#include "tests/support/module_probe.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks the sheet-text helpers directly, then runs SpreadsheetSession through whole edits against
// the one shared headless office. The direct tests cover CleanSheetName and ReadSheetRow. Each
// session test starts an edit from a bar series and changes cells through CalcDriver. It then
// dispatches a close command and waits until the session has either ended or shown another
// message. MessageScript records every message shown and hands out scripted answers. The
// write-back given to the session copies the bars it receives into written_, so a test can compare
// them with what was shown.
const QString kModule = QStringLiteral(MB_BIN_DIR "/mb_calc.so");

TEST(SheetText, NamesLoseWhatCalcRefuses) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"SBER", "SBER"}, {"EUR/USD", "EUR-USD"}, {"a[1]*?:\\b", "a-1-----b"},
      {"'Q'", "-Q-"},   {"O'Neil", "O'Neil"},   {"Сбербанк", "Сбербанк"},
      {"", ""},
  };
  // Streaming the input names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(CleanSheetName(c.in), c.out) << c.in;
}

// A row is a bar only when its date reads and every value is empty or a
// number; otherwise the text names the row and the cell.
TEST(SheetText, RowsReadAsBarsOrSayWhatDoesNotRead) {
  // none is a default SheetCell and stands for an empty cell. The date cell holds a number with a
  // fractional part, and that number comes back unchanged as the read date.
  const SheetCell none, date{SheetCell::Number, 45000.5, {}};
  auto num = [](double v) { return SheetCell{SheetCell::Number, v, {}}; };
  auto text = [](const char* t) { return SheetCell{SheetCell::Text, 0, t}; };
  const struct {
    const char* name;
    // cells[0] is the date and cells[k] fills fields[k-1], with the column letter 'A'+k in
    // messages. So cells[4] is column E and becomes fields[3], the close that the table checks.
    SheetCell cells[7];
    const char* problem;  // empty: the row reads
    double date;
    float close;
  } cases[] = {
      {"date cell and numbers",
       {date, num(1), num(2), num(0.5), num(1.5), num(100), none},
       "",
       45000.5,
       1.5f},
      {"numbers typed as text",
       {text(" 45000 "), none, none, none, text("12.5"), none, none},
       "",
       45000,
       12.5f},
      {"empty values are 0", {date, none, none, none, text("  "), none, none}, "", 45000.5, 0},
      {"text in the date",
       {text("not a date"), num(1), none, none, none, none, none},
       "в строке 5 дата «not a date» не читается.",
       0,
       0},
      {"no date", {none, num(1), none, none, num(3), none, none}, "в строке 5 нет даты.", 0, 0},
      {"date 0", {num(0), num(1), none, none, num(3), none, none}, "в строке 5 нет даты.", 0, 0},
      {"letters in a price",
       {date, none, none, none, text("abc"), none, none},
       "в строке 5, столбце E значение «abc» не читается как число.",
       0,
       0},
      {"a decimal comma",
       {date, text("12,5"), none, none, none, none, none},
       "в строке 5, столбце B значение «12,5» не читается как число.",
       0,
       0},
      {"inf as text",
       {date, none, none, none, none, text("inf"), none},
       "в строке 5, столбце F значение «inf» не читается как число.",
       0,
       0},
      {"beyond a float",
       {date, none, none, none, none, none, num(1e39)},
       "в строке 5, столбце G значение «1e+39» не читается как число.",
       0,
       0},
  };
  for (const auto& c : cases) {
    // Both outputs start at -1, so a failed read is seen to leave the date untouched. Only d is
    // checked after a failure.
    double d = -1;
    float fields[6] = {-1, -1, -1, -1, -1, -1};
    // The row number passed, 5, is the one the message names. Blank or whitespace-only values read
    // as 0, text around a number is trimmed, and a date of 0 counts as no date. A decimal comma,
    // "inf" and 1e39 (above the largest float) are refused.
    EXPECT_EQ(ReadSheetRow(c.cells, 5, d, fields), c.problem) << c.name;
    if (*c.problem) {
      EXPECT_EQ(d, -1) << c.name << ": nothing set";
      continue;
    }
    EXPECT_EQ(d, c.date) << c.name;
    EXPECT_EQ(fields[3], c.close) << c.name;
  }
}

// A series whose values use the full width of floats and whole seconds of dates.
BarSeriesPtr MakeBars(int n) {
  // Dates step one day per bar plus i seconds, as bar 3 gets 39003 + 3/86400. Low alternates
  // between FLT_MIN and -0.05. Volume multiplies 2^24+1, which a float cannot hold exactly, by i %
  // 7. OpenInt sits near the top of the float range.
  BarSeriesPtr s(NewBarSeries(n));
  for (int i = 0; i < n; ++i) {
    s->Date[i] = 39000.0 + i + (i % 86400) / 86400.0;
    s->Open[i] = 0.1f + static_cast<float>(i) * 1.37f;
    s->High[i] = 123456.789f + static_cast<float>(i);
    s->Low[i] = i % 2 ? FLT_MIN : -0.05f;
    s->Close[i] = static_cast<float>(i) / 3.0f;
    s->Volume[i] = 16777217.0f * static_cast<float>(i % 7);
    s->OpenInt[i] = 3.4e38f;
  }
  return s;
}

// Compares bit for bit with memcmp, so 0.0 and -0.0 differ, and any change of rounding on the way
// through the sheet fails the test. Count is checked first because it sizes every compare.
bool SameBars(const TBarSeries& a, const TBarSeries& b) {
  if (a.Count != b.Count) return false;
  const size_t n = static_cast<size_t>(a.Count);
  if (std::memcmp(a.Date, b.Date, n * sizeof(double)) != 0) return false;
  const float* fa[] = {a.Open, a.High, a.Low, a.Close, a.Volume, a.OpenInt};
  const float* fb[] = {b.Open, b.High, b.Low, b.Close, b.Volume, b.OpenInt};
  for (int c = 0; c < 6; ++c)
    if (std::memcmp(fa[c], fb[c], n * sizeof(float)) != 0) return false;
  return true;
}

// The node fields set here are the ones the write-back test later finds unchanged in the target it
// receives.
SpreadsheetTarget NodeTarget(const std::string& ticker) {
  SpreadsheetTarget t;
  t.node = {"Stocks", "/data/stocks/", ticker, 0};
  return t;
}

// A module path that does not exist makes Start fail with the not-installed message, and the
// session is not left open. The test also pins the user-visible wording of that message.
TEST(SpreadsheetStart, WithoutTheModuleCalcIsNotInstalled) {
  MessageScript messages;
  SpreadsheetOptions options;
  options.modulePath = QStringLiteral("/nonexistent/mb_calc.so");
  SpreadsheetSession session(nullptr, options, nullptr);
  BarSeriesPtr bars = MakeBars(3);
  EXPECT_FALSE(session.Start(NodeTarget("SBER"), *bars));
  EXPECT_EQ(messages.shown, std::vector<QString>{MessageText(kMsgCalcNotInstalled)});
  EXPECT_EQ(MessageText(kMsgCalcNotInstalled),
            QStringLiteral("Программа LibreOffice Calc не установлена на компьютере."));
  EXPECT_FALSE(session.IsOpen());
}

// The program's own module passes the plug-ins' check: one that others can
// change is never loaded.
TEST(SpreadsheetStart, AModuleOthersCanChangeIsNeverLoaded) {
  MessageScript messages;
  TempDir dir;
  // The program's module is copied and made writable by everyone (0666). Start must then refuse it
  // with the same message, and ModuleIsLoaded confirms the copy never entered the process.
  const std::string copy = dir.file("mb_calc.so");
  std::filesystem::copy_file(kModule.toStdString(), copy);
  ASSERT_EQ(chmod(copy.c_str(), 0666), 0);
  SpreadsheetOptions options;
  options.modulePath = QString::fromStdString(copy);
  SpreadsheetSession session(nullptr, options, nullptr);
  BarSeriesPtr bars = MakeBars(3);
  EXPECT_FALSE(session.Start(NodeTarget("SBER"), *bars));
  EXPECT_EQ(messages.shown, std::vector<QString>{MessageText(kMsgCalcNotInstalled)});
  EXPECT_FALSE(ModuleIsLoaded(copy));
}

// The real module with an empty office folder still reports Calc as not installed.
TEST(SpreadsheetStart, WithoutTheOfficeProgramCalcIsNotInstalled) {
  MessageScript messages;
  TempDir empty;
  SpreadsheetOptions options;
  options.modulePath = kModule;
  options.officeDir = QString::fromStdString(empty.path());
  SpreadsheetSession session(nullptr, options, nullptr);
  BarSeriesPtr bars = MakeBars(3);
  EXPECT_FALSE(session.Start(NodeTarget("SBER"), *bars));
  EXPECT_EQ(messages.shown, std::vector<QString>{MessageText(kMsgCalcNotInstalled)});
}

// One bar more than MB_CALC_MAX_BARS is refused with TooLongText for that count, even with default
// options.
TEST(SpreadsheetStart, ASeriesLongerThanASheetIsRefused) {
  MessageScript messages;
  SpreadsheetSession session(nullptr, SpreadsheetOptions{}, nullptr);
  BarSeriesPtr bars(NewBarSeries(MB_CALC_MAX_BARS + 1));
  EXPECT_FALSE(session.Start(NodeTarget("SBER"), *bars));
  EXPECT_EQ(messages.shown, std::vector<QString>{SpreadsheetSession::TooLongText(MB_CALC_MAX_BARS + 1)});
}

// Sessions against the office.
class CalcSession : public ::testing::Test {
 protected:
  // Every test here needs the shared office running; if it is not, the test fails with the
  // office's start-up error.
  void SetUp() override { ASSERT_TRUE(TheOffice().started) << TheOffice().error; }
  // A session whose write-back records what it was given.
  std::unique_ptr<SpreadsheetSession> NewSession(bool writeSucceeds = true) {
    // Copies every column into a fresh series, so written_ keeps its own values after the callback
    // returns. With writeSucceeds false it reports "disk full" and returns false, which the
    // session must turn into a message.
    return std::make_unique<SpreadsheetSession>(
        nullptr, TheOffice().Options(),
        [this, writeSucceeds](const SpreadsheetTarget& t, const TBarSeries& bars, QString* error) {
          written_.emplace_back(t, BarSeriesPtr(NewBarSeries(bars.Count)));
          TBarSeries* copy = written_.back().second.get();
          std::memcpy(copy->Date, bars.Date, bars.Count * sizeof(double));
          const float* from[] = {bars.Open, bars.High, bars.Low, bars.Close, bars.Volume, bars.OpenInt};
          float* to[] = {copy->Open, copy->High, copy->Low, copy->Close, copy->Volume, copy->OpenInt};
          for (int c = 0; c < 6; ++c) std::memcpy(to[c], from[c], bars.Count * sizeof(float));
          if (!writeSucceeds) *error = QStringLiteral("disk full");
          return writeSucceeds;
        });
  }
  // The user closes the sheet; true once the session has settled again
  // (asked, answered, maybe ended).
  bool CloseAndSettle(SpreadsheetSession& s, const std::string& sheet, size_t messagesBefore,
                      const MessageScript& messages, const char* command = ".uno:CloseDoc") {
    // messagesBefore is the count already shown, so any new question or error counts as settled.
    // Ending the session without a question also counts.
    driver_->Dispatch(sheet, command);
    return WaitFor([&] { return !s.IsOpen() || messages.shown.size() > messagesBefore; });
  }

  // Points at the driver of the shared office that every test uses.
  CalcDriver* const driver_ = &TheOffice().driver;
  // One entry per write-back call: the target and a copy of the bars passed.
  std::vector<std::pair<SpreadsheetTarget, BarSeriesPtr>> written_;
};

// The parameter is the number of bars in the round trip.
class CalcRoundTrip : public CalcSession, public ::testing::WithParamInterface<int> {};

// Bars come back exactly; a note beside and below the data is no bar.
TEST_P(CalcRoundTrip, YesWritesBackExactlyTheBarsShown) {
  MessageScript messages;
  const int n = GetParam();
  const std::string ticker = "RT" + std::to_string(n);
  BarSeriesPtr bars = MakeBars(n);
  auto session = NewSession();
  ASSERT_TRUE(session->Start(NodeTarget(ticker), *bars));
  ASSERT_TRUE(driver_->HasDocument(ticker));
  // Column 7 lies beside the seven data columns and row n+20 lies below the last bar row n. For n
  // = 1 that is row 21, which must not become a bar.
  driver_->SetText(ticker, 7, n + 20, "a note, not a bar");
  ASSERT_TRUE(CloseAndSettle(*session, ticker, 0, messages));
  ASSERT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
  // Only the save question is shown, and exactly one write-back follows with bars identical bit
  // for bit.
  EXPECT_EQ(messages.shown, std::vector<QString>{MessageText(kMsgSaveChanges)});
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_TRUE(SameBars(*written_[0].second, *bars));
  EXPECT_TRUE(WaitFor([&] { return !driver_->HasDocument(ticker); }));
}

// Round trips with 1, 3 and 65535 bars.
INSTANTIATE_TEST_SUITE_P(Lengths, CalcRoundTrip, ::testing::Values(1, 3, 65535));

TEST_F(CalcSession, TheSheetIsNamedAfterTheTickerWithDateCellsAndTitles) {
  MessageScript messages;
  BarSeriesPtr bars = MakeBars(3);
  auto session = NewSession();
  ASSERT_TRUE(session->Start(NodeTarget("EUR/USD"), *bars));
  ASSERT_TRUE(driver_->HasDocument("EUR-USD"));
  // Titles take sheet row 0, so bar i sits in row i+1. Only column 0 holds date cells, and row 2
  // column 0 holds Date[1] exactly.
  EXPECT_TRUE(driver_->IsDateCell("EUR-USD", 0, 1));
  EXPECT_TRUE(driver_->IsDateCell("EUR-USD", 0, 3));
  EXPECT_FALSE(driver_->IsDateCell("EUR-USD", 1, 1));
  EXPECT_EQ(driver_->Number("EUR-USD", 0, 2), bars->Date[1]);
  // A price shows as its shortest decimal, which reads back as the same float.
  EXPECT_EQ(driver_->Number("EUR-USD", 1, 1), 0.1);
  // Column 4 of row 3 is Close of bar 2, 2/3 as a float, and it reads back as that same float.
  EXPECT_EQ(static_cast<float>(driver_->Number("EUR-USD", 4, 3)), bars->Close[2]);
  // Unchanged: closing ends the edit without a question.
  driver_->Dispatch("EUR-USD", ".uno:CloseDoc");
  ASSERT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(written_.empty());
  EXPECT_TRUE(WaitFor([&] { return !driver_->HasDocument("EUR-USD"); }));
}

TEST_F(CalcSession, EditsRowsAddedAndRowsDeletedReachTheWriteBack) {
  MessageScript messages;
  BarSeriesPtr bars = MakeBars(4);
  auto session = NewSession();
  {
    // The caller's records may be gone by the time the sheet closes.
    SpreadsheetTarget target = NodeTarget("EDIT");
    ASSERT_TRUE(session->Start(target, *bars));
  }
  // After the delete, old bars 1 to 3 fill rows 1 to 3 and row 4 becomes a new fourth bar. Column
  // 5 of row 3 is Volume of the new bar 2. The new bar's unset columns read as 0, as the Open[3]
  // check shows.
  driver_->DeleteRows("EDIT", 1, 1);          // bar 0 goes
  driver_->SetNumber("EDIT", 2, 1, 123.5);    // High of the new bar 0 (old bar 1)
  driver_->SetText("EDIT", 5, 3, "12.5");     // a number typed as text
  driver_->SetNumber("EDIT", 0, 4, 45000.5);  // a row added below
  driver_->SetNumber("EDIT", 4, 4, 7);
  ASSERT_TRUE(CloseAndSettle(*session, "EDIT", 0, messages));
  ASSERT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
  ASSERT_EQ(written_.size(), 1u);
  const SpreadsheetTarget& t = written_[0].first;
  EXPECT_EQ(t.node.list, "Stocks");
  EXPECT_EQ(t.node.dir, "/data/stocks/");
  EXPECT_EQ(t.node.ticker, "EDIT");
  const TBarSeries& got = *written_[0].second;
  ASSERT_EQ(got.Count, 4);
  EXPECT_EQ(got.Date[0], bars->Date[1]);
  EXPECT_EQ(got.High[0], 123.5f);
  EXPECT_EQ(got.Date[1], bars->Date[2]);
  EXPECT_EQ(got.Open[1], bars->Open[2]);
  EXPECT_EQ(got.Volume[2], 12.5f);
  EXPECT_EQ(got.Date[3], 45000.5);
  EXPECT_EQ(got.Close[3], 7.0f);
  EXPECT_EQ(got.Open[3], 0.0f);
}

TEST_F(CalcSession, NoClosesWithoutWriting) {
  MessageScript messages;
  // The single answer No closes the sheet with nothing written.
  messages.answers = {MsgNo};
  BarSeriesPtr bars = MakeBars(3);
  auto session = NewSession();
  ASSERT_TRUE(session->Start(NodeTarget("NO"), *bars));
  driver_->SetNumber("NO", 1, 1, 99);
  ASSERT_TRUE(CloseAndSettle(*session, "NO", 0, messages));
  ASSERT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
  EXPECT_EQ(messages.shown, std::vector<QString>{MessageText(kMsgSaveChanges)});
  EXPECT_TRUE(written_.empty());
  EXPECT_TRUE(WaitFor([&] { return !driver_->HasDocument("NO"); }));
}

// Every way of closing the window is refused until the question is answered.
TEST_F(CalcSession, CancelKeepsTheSheetOpenAndTheNextCloseAsksAgain) {
  MessageScript messages;
  // Three closes by CloseFrame, CloseWin and CloseDoc each ask again. Two Cancel answers keep the
  // edited 99, and the third answer, No, ends the session.
  messages.answers = {MsgCancel, MsgCancel, MsgNo};
  BarSeriesPtr bars = MakeBars(3);
  auto session = NewSession();
  ASSERT_TRUE(session->Start(NodeTarget("CANCEL"), *bars));
  driver_->SetNumber("CANCEL", 1, 1, 99);
  ASSERT_TRUE(CloseAndSettle(*session, "CANCEL", 0, messages, ".uno:CloseFrame"));
  EXPECT_EQ(session->state(), SpreadsheetSession::State::Open);
  EXPECT_TRUE(driver_->HasDocument("CANCEL"));
  EXPECT_EQ(driver_->Number("CANCEL", 1, 1), 99.0);
  ASSERT_TRUE(CloseAndSettle(*session, "CANCEL", 1, messages, ".uno:CloseWin"));
  EXPECT_TRUE(driver_->HasDocument("CANCEL"));
  ASSERT_TRUE(CloseAndSettle(*session, "CANCEL", 2, messages));
  ASSERT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
  EXPECT_EQ(messages.Count(MessageText(kMsgSaveChanges)), 3);
  EXPECT_TRUE(written_.empty());
  EXPECT_TRUE(WaitFor([&] { return !driver_->HasDocument("CANCEL"); }));
}

// Quitting the office from another window first asks about the edited sheet.
TEST_F(CalcSession, QuittingTheOfficeWithChangesIsRefusedAndAsks) {
  MessageScript messages;
  // Quit returns false while the edited sheet is open. The question then appears, and Cancel
  // leaves the session open until a normal close answered No.
  messages.answers = {MsgCancel, MsgNo};
  BarSeriesPtr bars = MakeBars(3);
  auto session = NewSession();
  ASSERT_TRUE(session->Start(NodeTarget("QUIT"), *bars));
  driver_->SetNumber("QUIT", 1, 1, 99);
  EXPECT_FALSE(driver_->Quit());
  ASSERT_TRUE(WaitFor([&] { return messages.shown.size() == 1; }));
  EXPECT_EQ(messages.shown[0], MessageText(kMsgSaveChanges));
  EXPECT_EQ(session->state(), SpreadsheetSession::State::Open);
  EXPECT_TRUE(driver_->HasDocument("QUIT"));
  ASSERT_TRUE(CloseAndSettle(*session, "QUIT", 1, messages));
  ASSERT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
  EXPECT_TRUE(written_.empty());
  EXPECT_TRUE(WaitFor([&] { return !driver_->HasDocument("QUIT"); }));
}

// While one edit is open a second Start shows the close-open-edit message and opens no document.
// Once the first edit closes, the same session starts the second.
TEST_F(CalcSession, ASecondEditWhileOneIsOpenGives108) {
  MessageScript messages;
  BarSeriesPtr bars = MakeBars(2);
  auto session = NewSession();
  ASSERT_TRUE(session->Start(NodeTarget("FIRST"), *bars));
  EXPECT_FALSE(session->Start(NodeTarget("SECOND"), *bars));
  EXPECT_EQ(messages.shown, std::vector<QString>{MessageText(kMsgCloseOpenEdit)});
  EXPECT_FALSE(driver_->HasDocument("SECOND"));
  driver_->Dispatch("FIRST", ".uno:CloseDoc");
  ASSERT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
  // Ended: the next edit opens.
  ASSERT_TRUE(session->Start(NodeTarget("SECOND"), *bars));
  driver_->Dispatch("SECOND", ".uno:CloseDoc");
  EXPECT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
}

// Calc is there but its office does not start: the connection failure, not
// "not installed"; nothing stays open, and the next edit starts afresh.
TEST_F(CalcSession, AnOfficeThatDoesNotStartSaysSoAndTheNextEditTriesAgain) {
  MessageScript messages;
  BarSeriesPtr bars = MakeBars(2);
  auto session = NewSession();
  // UNO's own start-up in this process comes from the real office folder.
  ASSERT_TRUE(session->Start(NodeTarget("BEFORE"), *bars));
  driver_->Dispatch("BEFORE", ".uno:CloseDoc");
  ASSERT_TRUE(WaitFor([&] { return !session->IsOpen(); }));

  TempDir fake;
  WriteFileBytes(fake.file("soffice"), "#!/bin/sh\nexit 3\n");
  ASSERT_EQ(chmod(fake.file("soffice").c_str(), 0755), 0);
  ASSERT_EQ(symlink((std::string(kOfficeDir) + "fundamentalrc").c_str(), fake.file("fundamentalrc").c_str()),
            0);
  SpreadsheetOptions broken = TheOffice().Options();
  broken.officeDir = QString::fromStdString(fake.path());
  // The pipe name carries the process id and is set apart from the shared office's options.
  broken.pipeName = QStringLiteral("mirabar_broken_%1").arg(getpid());
  session->SetOptions(broken);
  EXPECT_FALSE(session->Start(NodeTarget("BROKEN"), *bars));
  // The message is ConnectionFailedText, not the not-installed one, and nothing is left open.
  EXPECT_EQ(messages.shown, std::vector<QString>{SpreadsheetSession::ConnectionFailedText()});
  EXPECT_FALSE(session->IsOpen());

  // Restoring the options lets the next Start succeed, so the failed start left no state behind.
  session->SetOptions(TheOffice().Options());
  ASSERT_TRUE(session->Start(NodeTarget("AFTER"), *bars));
  driver_->Dispatch("AFTER", ".uno:CloseDoc");
  EXPECT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
}

TEST_F(CalcSession, AFailedWriteBackKeepsTheSheetOpenAndSaysSo) {
  MessageScript messages;
  // Yes saves, Ok acknowledges the failure, and No ends the next close. The failure keeps the
  // sheet and its edit of 99.
  messages.answers = {MsgYes, MsgOk, MsgNo};
  BarSeriesPtr bars = MakeBars(3);
  auto session = NewSession(false);
  ASSERT_TRUE(session->Start(NodeTarget("FAIL"), *bars));
  driver_->SetNumber("FAIL", 1, 1, 99);
  ASSERT_TRUE(CloseAndSettle(*session, "FAIL", 0, messages));
  ASSERT_TRUE(WaitFor([&] { return messages.shown.size() == 2; }));
  EXPECT_EQ(messages.shown[1], SpreadsheetSession::WriteFailedText(QStringLiteral("disk full")));
  EXPECT_EQ(session->state(), SpreadsheetSession::State::Open);
  EXPECT_TRUE(driver_->HasDocument("FAIL"));
  EXPECT_EQ(driver_->Number("FAIL", 1, 1), 99.0);
  ASSERT_TRUE(CloseAndSettle(*session, "FAIL", 2, messages));
  EXPECT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
}

// Text where a date or a price belongs: nothing is written, the message
// names the row, and the sheet stays open with the user's edits.
TEST_F(CalcSession, ARowThatDoesNotReadIsRefusedBeforeAnythingIsWritten) {
  MessageScript messages;
  // Each close answered Yes is met by a refusal that takes Ok, until the last Yes writes. Driver
  // rows count from 0 but messages count from 1, so driver row 2 is reported as row 3, and column
  // 4 as E.
  messages.answers = {MsgYes, MsgOk, MsgYes, MsgOk, MsgYes};
  BarSeriesPtr bars = MakeBars(3);
  auto session = NewSession();
  ASSERT_TRUE(session->Start(NodeTarget("CELLS"), *bars));
  driver_->SetText("CELLS", 0, 2, "not a date");  // the date of bar 1, sheet row 3
  ASSERT_TRUE(CloseAndSettle(*session, "CELLS", 0, messages));
  ASSERT_TRUE(WaitFor([&] { return messages.shown.size() == 2; }));
  EXPECT_EQ(messages.shown[1],
            SpreadsheetSession::ReadFailedText(QStringLiteral("в строке 3 дата «not a date» не читается.")));
  EXPECT_TRUE(written_.empty());
  EXPECT_EQ(session->state(), SpreadsheetSession::State::Open);

  // Restoring the date lets the read reach the second problem, the text in a close.
  driver_->SetNumber("CELLS", 0, 2, bars->Date[1]);
  driver_->SetText("CELLS", 4, 3, "abc");  // the close of bar 2, sheet row 4
  ASSERT_TRUE(CloseAndSettle(*session, "CELLS", 2, messages));
  ASSERT_TRUE(WaitFor([&] { return messages.shown.size() == 4; }));
  EXPECT_EQ(messages.shown[3], SpreadsheetSession::ReadFailedText(QStringLiteral(
                                   "в строке 4, столбце E значение «abc» не читается как число.")));
  EXPECT_TRUE(written_.empty());

  driver_->SetNumber("CELLS", 4, 3, 7);
  ASSERT_TRUE(CloseAndSettle(*session, "CELLS", 4, messages));
  ASSERT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(written_[0].second->Date[1], bars->Date[1]);
  EXPECT_EQ(written_[0].second->Close[2], 7.0f);
}

TEST_F(CalcSession, ASheetEmptiedByTheUserIsNotWritten) {
  MessageScript messages;
  // Deleting both bar rows leaves only titles. The Yes is met by a refusal answered Ok, nothing is
  // written, and No then closes.
  messages.answers = {MsgYes, MsgOk, MsgNo};
  BarSeriesPtr bars = MakeBars(2);
  auto session = NewSession();
  ASSERT_TRUE(session->Start(NodeTarget("EMPTY"), *bars));
  driver_->DeleteRows("EMPTY", 1, 2);
  ASSERT_TRUE(CloseAndSettle(*session, "EMPTY", 0, messages));
  ASSERT_TRUE(WaitFor([&] { return messages.shown.size() == 2; }));
  EXPECT_TRUE(written_.empty());
  EXPECT_TRUE(driver_->HasDocument("EMPTY"));
  ASSERT_TRUE(CloseAndSettle(*session, "EMPTY", 2, messages));
  EXPECT_TRUE(WaitFor([&] { return !session->IsOpen(); }));
}

}  // namespace
