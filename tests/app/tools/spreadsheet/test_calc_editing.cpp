// Spreadsheet editing reached from the main window: with edit_xl on, the
// ticker panel's "Редактор данных" and the toolbar's editor open the series
// in the program's one headless LibreOffice instead of the grid, and Yes on
// closing writes back through the editor's write-back.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>
#include <optional>

#include "app/engine/app_context.h"
#include "app/engine/list_update_worker.h"
#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "app/tool_wiring.h"
#include "app/tools/editor/data_editor_window.h"
#include "app/tools/spreadsheet/spreadsheet_session.h"
#include "app/ui/details_panel.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/tool_launcher.h"
#include "base/ui/messages.h"
#include "base/ui/modal_dialogs.h"
#include "plugin_api/date_helpers.h"
#include "tests/app/tools/spreadsheet/calc_fixture.h"
#include "tests/support/edit_store.h"

namespace {

const TDateTime kDay1 = EncodeDate(2021, 1, 4);
const char kShares[] = "/data/shares/";

class CalcEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The in-process stores stay bound to the one program of the test
    // program; the windows find "EditStore" by name.
    store = BindEditStores(ctx.plugins).store;
    TheEditStore().Reset();
    ctx.SetProgramDir(dir.path());
    SetDialogHook([this](QDialog&) {
      ++dialogs;
      return int(QDialog::Rejected);
    });
  }
  void TearDown() override {
    form.reset();
    SetDialogHook({});
    DataEditorWindow::SetOpenFileHook(nullptr);
  }
  // "Shares" (GAZP, SBER) in kShares, behind the lists named before it.
  static std::string Ini(const std::string& before = "", bool withShares = true) {
    std::string names = before;
    if (withShares) names += std::string(names.empty() ? "" : ",") + "Shares";
    std::string ini = "[main]\nedit_xl=1\nlists=" + names + "\n";
    if (!before.empty()) ini += "[" + before + "]\ndir=/data/other/\nformat=EditStore\ntikers=GAZP\n";
    if (withShares) ini += "[Shares]\ndir=" + std::string(kShares) + "\nformat=EditStore\ntikers=GAZP,SBER\n";
    return ini;
  }
  void Start(const SpreadsheetOptions& options = TheOffice().Options()) {
    WriteFileBytes(ctx.settingsPath, Ini());
    form = std::make_unique<MainWindow>(ctx);
    spreadsheet = WireEditor(*form, ctx).spreadsheet;
    spreadsheet->SetOptions(options);
  }
  QTreeWidgetItem* Node(int list, int ticker) const {
    return form->tree()->topLevelItem(list)->child(ticker);
  }
  void EditTicker(int list, int ticker) {
    form->tree()->setCurrentItem(Node(list, ticker));
    form->details()->button(DetailsPanel::TickerEditor)->click();
  }
  QStringList ProgramFolder() const {
    return QDir(QString::fromStdString(dir.path())).entryList(QDir::Files);
  }

  static AppContext& Program() {
    static AppContext program;
    return program;
  }

  TempDir dir;
  AppContext& ctx = Program();
  int store = -1;
  int dialogs = 0;
  std::unique_ptr<MainWindow> form;
  SpreadsheetSession* spreadsheet = nullptr;  // the session the editor was wired with
  CalcDriver& driver = TheOffice().driver;
};

// The edit opens in Calc, not the grid; while it is open every further edit
// gives 108; Yes writes the sheet back and refreshes the ticker's node.
TEST_F(CalcEditing, TheTickerButtonEditsInCalcAndYesRefreshesTheNode) {
  ASSERT_TRUE(TheOffice().started) << TheOffice().error;
  MessageScript messages;
  const EditBars bars = DailyEditBars(kDay1, 3, 10);
  TheEditStore().Store(kShares, "GAZP", bars);
  Start();
  const QStringList programFiles = ProgramFolder();
  EditTicker(0, 0);
  ASSERT_TRUE(spreadsheet->IsOpen());
  ASSERT_TRUE(driver.HasDocument("GAZP"));
  EXPECT_EQ(dialogs, 0);

  EditTicker(0, 1);
  form->tools().editorButton()->click();
  ctx.settings.edit_xl = false;  // the grid refuses as well
  EditTicker(0, 1);
  EXPECT_EQ(messages.shown, std::vector<QString>(3, MessageText(kMsgCloseOpenEdit)));
  EXPECT_EQ(dialogs, 0);

  driver.SetNumber("GAZP", 4, 3, 42.5);  // the last bar's close
  driver.Dispatch("GAZP", ".uno:CloseDoc");
  ASSERT_TRUE(WaitFor([&] { return !spreadsheet->IsOpen(); }));
  EXPECT_EQ(messages.shown.back(), MessageText(kMsgSaveChanges));
  EditBars want = bars;
  want[2].close = 42.5f;
  EXPECT_EQ(TheEditStore().Stored(kShares, "GAZP"), want);
  EXPECT_EQ(Node(0, 0)->text(0).toStdString(), TickerNodeText(kDay1, kDay1 + 2, "GAZP"));
  const float close = form->tree()->lists()[0]->Tickers[0].Last.LastClose;  // packed: by value
  EXPECT_EQ(close, 42.5f);
  // The sheet was never saved anywhere, least of all beside the program.
  EXPECT_EQ(ProgramFolder(), programFiles);
}

// The store refuses the write: the sheet stays open and says why. Then an
// update stores two bars meanwhile: Yes to keeping them writes the sheet
// followed by them.
TEST_F(CalcEditing, ARefusedWriteOrNewerBarsKeepTheSheetOpenUntilTheyAreHeld) {
  ASSERT_TRUE(TheOffice().started) << TheOffice().error;
  MessageScript messages;
  messages.answers = {MsgYes, MsgOk, MsgYes, MsgYes};
  const EditBars bars = DailyEditBars(kDay1, 3, 10);
  TheEditStore().Store(kShares, "GAZP", bars);
  Start();
  EditTicker(0, 0);
  ASSERT_TRUE(spreadsheet->IsOpen());
  driver.SetNumber("GAZP", 4, 1, 42.5);  // the first bar's close
  TheEditStore().refuseWrites = true;
  driver.Dispatch("GAZP", ".uno:CloseDoc");
  ASSERT_TRUE(WaitFor([&] { return messages.shown.size() == 2; }));
  EXPECT_EQ(messages.shown[1], SpreadsheetSession::WriteFailedText(EditorTool::kSheetNotKept));
  EXPECT_TRUE(spreadsheet->IsOpen());
  EXPECT_EQ(TheEditStore().Stored(kShares, "GAZP"), bars);

  TheEditStore().refuseWrites = false;
  EditBars updated = bars;
  for (const EditBar& b : DailyEditBars(kDay1 + 3, 2, 40)) updated.push_back(b);
  TheEditStore().Store(kShares, "GAZP", updated);
  driver.Dispatch("GAZP", ".uno:CloseDoc");
  ASSERT_TRUE(WaitFor([&] { return !spreadsheet->IsOpen(); }));
  ASSERT_EQ(messages.shown.size(), 4u);
  EXPECT_EQ(messages.shown[3], EditorTool::SheetNewerBarsText(2));
  EditBars want = updated;
  want[0].close = 42.5f;
  EXPECT_EQ(TheEditStore().Stored(kShares, "GAZP"), want);
}

// Rows that would be stored out of date order: two at one time keep the
// sheet open with both rows named; rows out of order are written only in
// order and on Yes, No keeps the sheet open without a further word.
TEST_F(CalcEditing, SheetRowsOutOfDateOrderAreWrittenOnlyInOrder) {
  ASSERT_TRUE(TheOffice().started) << TheOffice().error;
  MessageScript messages;
  messages.answers = {MsgYes, MsgOk, MsgYes, MsgNo, MsgYes, MsgYes};
  const EditBars bars = DailyEditBars(kDay1, 3, 10);
  TheEditStore().Store(kShares, "GAZP", bars);
  Start();
  EditTicker(0, 0);
  ASSERT_TRUE(spreadsheet->IsOpen());
  auto close = [&](size_t shown) {
    driver.Dispatch("GAZP", ".uno:CloseDoc");
    return WaitFor([&] { return messages.shown.size() == shown; });
  };

  driver.SetNumber("GAZP", 0, 2, kDay1 + 2);  // sheet row 3, the middle bar, at the last one's time
  ASSERT_TRUE(close(2));
  EXPECT_TRUE(messages.shown[1].contains("строка 3 и строка 4")) << messages.shown[1].toStdString();
  EXPECT_TRUE(spreadsheet->IsOpen());

  driver.SetNumber("GAZP", 0, 2, kDay1 + 5);  // now after the last one
  ASSERT_TRUE(close(4));
  EXPECT_TRUE(messages.shown[3].contains("строка 3")) << messages.shown[3].toStdString();
  EXPECT_TRUE(messages.shown[3].contains("строка 4")) << messages.shown[3].toStdString();
  EXPECT_TRUE(spreadsheet->IsOpen());
  EXPECT_EQ(TheEditStore().Stored(kShares, "GAZP"), bars);

  ASSERT_TRUE(close(6));
  ASSERT_TRUE(WaitFor([&] { return !spreadsheet->IsOpen(); }));
  EXPECT_EQ(messages.shown[5], messages.shown[3]);
  EditBar moved = bars[1];
  moved.date = kDay1 + 5;
  EXPECT_EQ(TheEditStore().Stored(kShares, "GAZP"), (EditBars{bars[0], bars[2], moved}));
  EXPECT_EQ(messages.shown.size(), 6u);
}

// The tree is built anew while the sheet is open: the bars go to the folder
// the edit began with, and the node is found again by list and ticker, or
// left alone when its list is gone.
TEST_F(CalcEditing, TheTreeRebuiltDuringAnEditStillWritesBack) {
  ASSERT_TRUE(TheOffice().started) << TheOffice().error;
  const struct {
    const char* name;
    std::string ini;
    int list;  // where Shares is afterwards, -1 gone
  } cases[] = {{"moved", Ini("Other"), 1}, {"gone", Ini("Other", false), -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageScript messages;
    TheEditStore().Reset();
    TheEditStore().Store(kShares, "SBER", DailyEditBars(kDay1, 2, 20));
    TheEditStore().Store("/data/other/", "GAZP", DailyEditBars(kDay1, 1, 5));
    Start();
    EditTicker(0, 1);
    ASSERT_TRUE(driver.HasDocument("SBER"));
    WriteFileBytes(ctx.settingsPath, c.ini);
    form->LoadLists();
    driver.SetNumber("SBER", 0, 3, kDay1 + 5);  // a bar added below
    driver.SetNumber("SBER", 4, 3, 30);
    driver.Dispatch("SBER", ".uno:CloseDoc");
    ASSERT_TRUE(WaitFor([&] { return !spreadsheet->IsOpen(); }));
    EXPECT_EQ(messages.shown, std::vector<QString>{MessageText(kMsgSaveChanges)});
    EXPECT_EQ(TheEditStore().Stored(kShares, "SBER").size(), 3u);
    EXPECT_EQ(TheEditStore().Stored("/data/other/", "GAZP").size(), 1u);
    const std::string text = TickerNodeText(kDay1, kDay1 + 5, "SBER");
    if (c.list >= 0) {
      EXPECT_EQ(Node(c.list, 1)->text(0).toStdString(), text);
    }
    EXPECT_EQ(form->tree()->findItems(QString::fromStdString(text), Qt::MatchRecursive).size(),
              c.list >= 0 ? 1 : 0);
    form.reset();
  }
}

// File mode: the file picked in the editor's dialog opens in a sheet named
// after it, and Yes saves it back through the plug-in that opened it.
TEST_F(CalcEditing, TheFileButtonEditsTheFileInCalcAndYesSavesIt) {
  ASSERT_TRUE(TheOffice().started) << TheOffice().error;
  MessageScript messages;
  const EditBars bars = DailyEditBars(kDay1, 2, 10);
  TheEditStore().file = bars;
  // A file on disk: the save is told from the file's new version.
  QDir(QString::fromStdString(dir.path())).mkdir("data");
  const std::string path = dir.file("data/quotes.v1.bars");
  WriteFileBytes(path, "bars 2\n");
  DataEditorWindow::SetOpenFileHook([this, path](const QString&, const QStringList&, int) {
    return std::optional<PickedFile>(PickedFile{QString::fromStdString(path), store});
  });
  Start();
  const size_t callsBefore = TheEditStore().Calls().size();  // the tree's own fcInfo
  form->tools().editorButton()->click();
  ASSERT_TRUE(driver.HasDocument("quotes.v1"));
  driver.SetNumber("quotes.v1", 1, 1, 9.5);  // the first bar's open
  driver.Dispatch("quotes.v1", ".uno:CloseDoc");
  ASSERT_TRUE(WaitFor([&] { return !spreadsheet->IsOpen(); }));
  EditBars want = bars;
  want[0].open = 9.5f;
  EXPECT_EQ(TheEditStore().saved, want);
  const std::vector<int> commands = TheEditStore().Commands();
  EXPECT_EQ(std::vector<int>(commands.begin() + callsBefore, commands.end()),
            (std::vector<int>{fcOpenFile, fcSaveFile}));
  EXPECT_EQ(dialogs, 0);
}

// Without the module both buttons say 109 before reading or asking for a
// file, and the next press tries again.
TEST_F(CalcEditing, WithoutTheModuleEveryPressGives109AndReadsNothing) {
  MessageScript messages;
  TheEditStore().Store(kShares, "GAZP", DailyEditBars(kDay1, 3, 10));
  SpreadsheetOptions missing;
  missing.modulePath = QStringLiteral("/nonexistent/mb_calc.so");
  Start(missing);
  int asked = 0;
  DataEditorWindow::SetOpenFileHook([&](const QString&, const QStringList&, int) {
    ++asked;
    return std::nullopt;
  });
  const size_t callsBefore = TheEditStore().Calls().size();
  EditTicker(0, 0);
  EditTicker(0, 0);
  form->tools().editorButton()->click();
  EXPECT_EQ(messages.shown, std::vector<QString>(3, MessageText(kMsgCalcNotInstalled)));
  EXPECT_EQ(TheEditStore().Calls().size(), callsBefore);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(spreadsheet->IsOpen());
}

}  // namespace
