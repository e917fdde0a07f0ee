// The data editor's window and the split dialog, offscreen, through
// in-process format plug-ins; every modal dialog and message is answered by
// the test.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/engine/app_context.h"
#include "app/engine/plugin_host.h"
#include "app/tools/editor/bar_table_model.h"
#include "app/tools/editor/data_editor_window.h"
#include "app/tools/editor/split_dialog.h"
#include "app/tools/editor/write_back.h"
#include "base/ini_file.h"
#include "base/ui/messages.h"
#include "base/ui/modal_dialogs.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/edit_store.h"
#include "tests/support/temp_dir.h"

namespace {

// The grid form for these tests is day, month, year with "/" and ":".
const RegionalDates kDmy{RegionalDates::Order::DayMonthYear, "/", ":"};
// First day of the stored series. DailyEditBars lays one bar per day from here, with closes rising
// by one from its third argument: 10, 11, 12.
const TDateTime kDay1 = EncodeDate(2021, 1, 4);

class DataEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's format plug-ins are bound into the shared context, idx holds their indexes, and
    // the store's content is cleared for each test.
    idx = BindEditStores(ctx.plugins);
    TheEditStore().Reset();
    // Settings go into the test's own folder, where file mode records the last folder picked.
    ctx.settingsPath = dir.file("mb.ini");
    // Each message is recorded and answered OK until Answer replaces the hook.
    SetMessageHook([this](const QString& text, MsgKind kind) {
      shown.push_back({text, kind});
      return MsgOk;
    });
    // Each shown dialog is counted and answered by onEditor for the editor window or onSplit for
    // its split dialog; any other dialog is rejected.
    SetDialogHook([this](QDialog& d) {
      ++dialogs;
      if (&d == editor.get() && onEditor) return onEditor();
      if (editor && &d == editor->splitDialog && onSplit) return onSplit();
      return int(QDialog::Rejected);
    });
    // The Russian locale makes the model read typed numbers with a decimal comma, as "12,5" below
    // shows.
    editor = std::make_unique<DataEditorWindow>(nullptr, ctx, kDmy, QLocale(QLocale::Russian));
  }
  void TearDown() override {
    // The hooks are global and capture this, so they are cleared before the fixture goes.
    SetDialogHook(nullptr);
    SetMessageHook(nullptr);
    DataEditorWindow::SetOpenFileHook(nullptr);
  }
  // Market "Shares", folder "/data/", ticker "GAZP", read through the test store's plug-in.
  EditTarget Gazp() const { return {"Shares", "/data/", "GAZP", idx.store}; }
  // Message boxes are answered in turn from answers (OK once they run out).
  // (The hook is copied for every box: its turn is kept here.)
  void Answer(std::vector<int> answers) {
    answers_ = std::move(answers);
    SetMessageHook([this](const QString& text, MsgKind kind) {
      shown.push_back({text, kind});
      // The text is pushed first, so shown.size() - 1 is this box's turn. With {MsgCancel,
      // MsgYes}, the first box gets Cancel, the second Yes and a third OK.
      return answers_.size() > shown.size() - 1 ? answers_[shown.size() - 1] : int(MsgOk);
    });
  }
  std::vector<int> answers_;
  bool Edit(int row, int column, const QString& text) {
    return editor->model->setData(editor->model->index(row, column), text, Qt::EditRole);
  }

  static AppContext ctx;  // one program: its plug-ins bound anew for each test
  EditStoreIndexes idx;
  TempDir dir;
  struct Shown {
    QString text;
    MsgKind kind;
  };
  std::vector<Shown> shown;
  int dialogs = 0;
  std::function<int()> onEditor, onSplit;
  std::unique_ptr<DataEditorWindow> editor;
};
AppContext DataEditorTest::ctx;

}  // namespace

TEST_F(DataEditorTest, NoFormatPluginGivesMessage107AndReadsNothing) {
  // A context over the temporary folder with no plug-ins bound.
  AppContext empty(dir.path());
  DataEditorWindow lonely(nullptr, empty, kDmy);
  EXPECT_FALSE(lonely.EditTicker(Gazp()));
  EXPECT_FALSE(lonely.EditFile());
  // Each entry point gives the message once and opens no dialog.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, MessageText(kMsgNoFormatPluginToEdit));
  EXPECT_EQ(shown[0].kind, MsgKind::Error);
  EXPECT_EQ(dialogs, 0);
}

TEST_F(DataEditorTest, OpenSpreadsheetEditGivesMessage108) {
  TheEditStore().Store("/data/", "GAZP", DailyEditBars(kDay1, 3, 10));
  // With a spreadsheet edit open, the editor refuses before it reads anything.
  editor->spreadsheetEditOpen = [] { return true; };
  EXPECT_FALSE(editor->EditTicker(Gazp()));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, MessageText(kMsgCloseOpenEdit));
  EXPECT_TRUE(TheEditStore().Calls().empty());
}

TEST_F(DataEditorTest, AFolderTooLongIsRefusedNeverCut) {
  EditTarget t = Gazp();
  // The folder is 302 characters long. It is refused whole, and the store is never called with any
  // part of it.
  t.dir = "/" + std::string(300, 'd') + "/";
  EXPECT_FALSE(editor->EditTicker(t));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, DataEditorWindow::kTooLong);
  EXPECT_TRUE(TheEditStore().Calls().empty());
}

TEST_F(DataEditorTest, NothingStoredEndsSilently) {
  EXPECT_FALSE(editor->EditTicker(Gazp()));
  // One read finds nothing, and the editor ends with no window and no message.
  EXPECT_EQ(TheEditStore().Commands(), std::vector<int>{fcRead});
  EXPECT_EQ(dialogs, 0);
  EXPECT_TRUE(shown.empty());
}

// Bars an update stores while the editor is open are never written over:
// the user goes back to the edit (Cancel), and then keeps them (Yes).
TEST_F(DataEditorTest, BarsStoredWhileTheEditorIsOpenAreKept) {
  const EditBars read = DailyEditBars(kDay1, 3, 10);
  EditBars updated = read;
  // Two more bars after the three that were read, with closes 40 and 41.
  for (const EditBar& b : DailyEditBars(kDay1 + 3, 2, 40)) updated.push_back(b);
  TheEditStore().Store("/data/", "GAZP", read);
  // Cancel answers the question about newer bars, then Yes answers it when it is asked again.
  Answer({MsgCancel, MsgYes});
  int shows = 0;
  onEditor = [&] {
    if (shows++ == 0) {
      EXPECT_TRUE(Edit(2, BarTableModel::CloseColumn, "25.5"));
      // Stored after the edit, so the check made at OK finds two bars more than were read.
      TheEditStore().Store("/data/", "GAZP", updated);  // mb /update meanwhile
    } else {
      EXPECT_EQ(editor->model->Series()->Close[2], 25.5f) << "the edit is shown again";
    }
    return int(QDialog::Accepted);
  };
  // At the second OK, the Yes keeps the new bars: what is written is the updated series with the
  // edited close.
  const std::optional<WriteBackResult> r = editor->EditTicker(Gazp());
  ASSERT_TRUE(r);
  EXPECT_EQ(shows, 2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, DataEditorWindow::NewerBarsText(2));
  EXPECT_EQ(shown[0].kind, MsgKind::QuestionWithCancel);
  EditBars want = updated;
  want[2].close = 25.5f;
  EXPECT_EQ(TheEditStore().Stored("/data/", "GAZP"), want);
  // The info read after the write reports the last new bar, close 41.
  EXPECT_EQ(r->values.LastClose, 41);
}

// Any other change of the stored series: back to the edit (No), or read the
// stored series anew (Yes), which the editor then shows; nothing is written.
TEST_F(DataEditorTest, AStoredSeriesChangedOtherwiseIsReadAnewOrLeft) {
  const EditBars read = DailyEditBars(kDay1, 3, 10);
  EditBars changed = read;
  changed[0].close = 77;
  TheEditStore().Store("/data/", "GAZP", read);
  // No sends the user back to the edit; Yes reads the stored series anew.
  Answer({MsgNo, MsgYes});
  int shows = 0;
  onEditor = [&] {
    switch (shows++) {
      case 0:
        EXPECT_TRUE(Edit(1, BarTableModel::CloseColumn, "25.5"));
        TheEditStore().Store("/data/", "GAZP", changed);
        return int(QDialog::Accepted);
      case 1:
        EXPECT_EQ(editor->model->Series()->Close[1], 25.5f);
        return int(QDialog::Accepted);
      default:
        EXPECT_EQ(editor->model->Series()->Close[0], 77.0f) << "read anew";
        EXPECT_EQ(editor->model->Series()->Close[1], read[1].close);
        // The third show holds the series read anew, and Reject ends with nothing written.
        return int(QDialog::Rejected);
    }
  };
  EXPECT_FALSE(editor->EditTicker(Gazp()));
  EXPECT_EQ(shows, 3);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, DataEditorWindow::kStoredChanged);
  EXPECT_EQ(shown[0].kind, MsgKind::Question);
  EXPECT_EQ(TheEditStore().Stored("/data/", "GAZP"), changed);
  const std::vector<int> commands = TheEditStore().Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), int{fcWrite}), 0);
}

// A write the store refuses (read-only folder, full disk) is said, and the
// editor shows the edit again instead of closing.
TEST_F(DataEditorTest, AWriteTheStoreRefusedKeepsTheEdit) {
  const EditBars read = DailyEditBars(kDay1, 3, 10);
  TheEditStore().Store("/data/", "GAZP", read);
  // The store refuses every write, so the first OK cannot keep the edit.
  TheEditStore().refuseWrites = true;
  int shows = 0;
  onEditor = [&] {
    if (shows++ == 0) {
      EXPECT_TRUE(Edit(1, BarTableModel::CloseColumn, "25.5"));
      return int(QDialog::Accepted);
    }
    EXPECT_EQ(editor->model->Series()->Close[1], 25.5f) << "the edit is kept";
    return int(QDialog::Rejected);
  };
  EXPECT_FALSE(editor->EditTicker(Gazp()));
  EXPECT_EQ(shows, 2);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, DataEditorWindow::kNotKept);
  EXPECT_EQ(shown[0].kind, MsgKind::Error);
  EXPECT_EQ(TheEditStore().Stored("/data/", "GAZP"), read);
}

TEST_F(DataEditorTest, CancelWritesNothing) {
  const EditBars bars = DailyEditBars(kDay1, 3, 10);
  TheEditStore().Store("/data/", "GAZP", bars);
  onEditor = [this] {
    editor->model->Delete(0);
    Edit(0, BarTableModel::CloseColumn, "99");
    return int(QDialog::Rejected);
  };
  EXPECT_FALSE(editor->EditTicker(Gazp()));
  EXPECT_EQ(TheEditStore().Commands(), std::vector<int>{fcRead});
  EXPECT_EQ(TheEditStore().Stored("/data/", "GAZP"), bars);
  // After Cancel the editor holds no series, whatever was edited.
  EXPECT_EQ(editor->model->rowCount(), 0);
}

TEST_F(DataEditorTest, OkWritesTheEditedSeriesThenReadsInfo) {
  TheEditStore().Store("/data/", "GAZP", DailyEditBars(kDay1, 3, 10));
  onEditor = [this] {
    EXPECT_EQ(editor->windowTitle(), "Редактор данных: GAZP");
    editor->show();  // the newest bar's date becomes the current cell
    EXPECT_EQ(editor->grid->currentIndex(), editor->model->index(2, BarTableModel::DateColumn));
    editor->hide();
    EXPECT_TRUE(Edit(2, BarTableModel::CloseColumn, "25.5"));
    // The refused date leaves row 2's date as it was.
    EXPECT_FALSE(Edit(2, BarTableModel::DateColumn, "not a date"));
    editor->grid->setCurrentIndex(editor->model->index(0, 1));
    // Row 0 is current, so the first bar is the one deleted.
    editor->DeleteClicked();
    return int(QDialog::Accepted);
  };
  const std::optional<WriteBackResult> r = editor->EditTicker(Gazp());
  ASSERT_TRUE(r);
  // The read, the check that the store still holds it, the write, its range.
  EXPECT_EQ(TheEditStore().Commands(), (std::vector<int>{fcRead, fcRead, fcInfo, fcWrite, fcInfo}));
  const EditBars stored = DailyEditBars(kDay1, 3, 10);
  EditBars want = {stored[1], stored[2]};
  want[1].close = 25.5f;
  EXPECT_EQ(TheEditStore().Stored("/data/", "GAZP"), want);
  EXPECT_EQ(r->values.LastClose, 25.5f);
  // After the delete the bars lie on the 5th and 6th, written in the range form with two-digit
  // years.
  EXPECT_EQ(r->nodeText, "[05/01/21 00:00 - 06/01/21 00:00] GAZP");
}

TEST_F(DataEditorTest, OkIsRefusedWhileABarHasNoDate) {
  TheEditStore().Store("/data/", "GAZP", DailyEditBars(kDay1, 2, 10));
  onEditor = [this] {
    editor->grid->setCurrentIndex(editor->model->index(0, 4));
    editor->AddClicked();
    // Row 1 is the added zero bar, so OK is refused with kUndated and the current cell moves to
    // its date.
    editor->accept();
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_EQ(editor->grid->currentIndex(), editor->model->index(1, BarTableModel::DateColumn));
    // Noon on the first day falls between the two stored bars, so the order holds and no further
    // question is asked.
    Edit(1, BarTableModel::DateColumn, "04/01/2021 12:00");
    editor->accept();
    return editor->result();
  };
  ASSERT_TRUE(editor->EditTicker(Gazp()));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, DataEditorWindow::kUndated);
  EXPECT_EQ(TheEditStore().Stored("/data/", "GAZP").size(), 3u);
}

TEST_F(DataEditorTest, RowButtonsKeepTheSelectedRow) {
  TheEditStore().Store("/data/", "GAZP", DailyEditBars(kDay1, 3, 10));
  onEditor = [this] {
    // Dates are taken relative to the first day, so a zero bar shows as -kDay1.
    auto dates = [this] {
      std::vector<double> d;
      for (int i = 0; i < editor->model->Count(); ++i) d.push_back(editor->model->Series()->Date[i] - kDay1);
      return d;
    };
    editor->grid->setCurrentIndex(editor->model->index(1, 3));
    editor->InsertClicked();  // the zero bar takes the selected row
    EXPECT_EQ(editor->CurrentBar(), 1);
    EXPECT_EQ(dates(), (std::vector<double>{0, -kDay1, 1, 2}));
    editor->AddClicked();  // after it
    EXPECT_EQ(dates(), (std::vector<double>{0, -kDay1, -kDay1, 1, 2}));
    // Row 1 stays current, so the two deletes take both zero bars in turn.
    editor->DeleteClicked();
    editor->DeleteClicked();
    EXPECT_EQ(dates(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(editor->CurrentBar(), 1);
    // Trunc keeps rows up to the current one, row 1, and the current column stays.
    editor->TruncClicked();
    EXPECT_EQ(dates(), (std::vector<double>{0, 1}));
    EXPECT_EQ(editor->grid->currentIndex().column(), 3);
    return int(QDialog::Rejected);
  };
  editor->EditTicker(Gazp());
}

TEST_F(DataEditorTest, SplitAdjustsTheBarsBeforeTheDateAndKeepsTheRows) {
  TheEditStore().Store("/data/", "GAZP", DailyEditBars(kDay1, 3, 10));
  onSplit = [this] {
    SplitDialog& s = *editor->splitDialog;
    // The dialog keeps its time of day, 16:00:15.546, so the split falls late on the 5th. The bars
    // at midnight on the 4th and 5th come before it and are halved by the default 1 for 2, 10 to 5
    // and 11 to 5.5; the 6th's close of 12 stays.
    s.splitDateEdit->setDate(QDate(2021, 1, 5));  // the 4th and the 5th are adjusted
    s.accept();
    return s.result();
  };
  onEditor = [this] {
    editor->SplitClicked();
    EXPECT_EQ(editor->model->rowCount(), 3);
    return int(QDialog::Accepted);
  };
  editor->EditTicker(Gazp());
  const EditBars stored = TheEditStore().Stored("/data/", "GAZP");
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].close, 5);
  EXPECT_EQ(stored[1].close, 5.5f);
  EXPECT_EQ(stored[2].close, 12);
  EXPECT_EQ(stored[0].volume, 100);
  // Volume and open interest are unchanged, since the volume box was left unticked.
  EXPECT_EQ(stored[0].openInt, 7);
}

TEST_F(DataEditorTest, FileModeOpensWithThePickedTypeAndSavesWithTheSame) {
  // Bars the test store gives back when it opens a file.
  TheEditStore().file = DailyEditBars(kDay1, 2, 3);
  std::filesystem::create_directory(dir.file("where"));
  const QString path = QString::fromStdString(dir.file("where/x.bars"));
  WriteFileBytes(path.toStdString(), "bars 2\n");
  QStringList filtersSeen;
  // No folder is remembered yet, so the first pick starts from empty. It receives one filter per
  // type, EditStore and EditPlain, and returns the file with the test store's type.
  DataEditorWindow::SetOpenFileHook([&](const QString& folder, const QStringList& filters, int) {
    EXPECT_EQ(folder, "");
    filtersSeen = filters;
    return std::optional<PickedFile>(PickedFile{path, idx.store});
  });
  onEditor = [this, path] {
    EXPECT_EQ(editor->windowTitle(), "Редактор данных: " + path);
    Edit(0, BarTableModel::OpenColumn, "1.25");
    return int(QDialog::Accepted);
  };
  EXPECT_TRUE(editor->EditFile());
  EXPECT_EQ(filtersSeen, (QStringList{"EditStore (*.bars)", "EditPlain (*.plain)"}));
  const std::vector<EditCall> calls = TheEditStore().Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].cmd, fcOpenFile);
  EXPECT_EQ(calls[0].dir, path.toStdString());
  EXPECT_EQ(calls[1].cmd, fcSaveFile);
  // The save goes through the same plug-in the file was opened with.
  EXPECT_EQ(calls[1].plugin, "EditStore");
  EXPECT_EQ(TheEditStore().saved.at(0).open, 1.25f);
  // The picked file's folder is remembered with a trailing slash.
  EXPECT_EQ(IniFile(ctx.settingsPath).ReadString("mru", "dir_editor", ""), dir.file("where/"));

  // The next pick starts in that folder, on the type chosen last.
  int filterSeen = -1;
  QString folderSeen;
  DataEditorWindow::SetOpenFileHook([&](const QString& folder, const QStringList&, int filter) {
    folderSeen = folder;
    filterSeen = filter;
    return std::nullopt;
  });
  // The second pick starts in that folder on the last type chosen; cancelling it ends the edit.
  EXPECT_FALSE(editor->EditFile());
  EXPECT_EQ(folderSeen, QString::fromStdString(dir.file("where/")));
  EXPECT_EQ(filterSeen, idx.store);
}

// The contract's save answers nothing: a store that left the picked file as
// it was (here one that refuses every write) is not taken for a save; the
// editor says so and reports the edit as not done.
TEST_F(DataEditorTest, AFileModeSaveTheStoreRefusedIsSaidSo) {
  TheEditStore().file = DailyEditBars(kDay1, 2, 3);
  TheEditStore().refuseWrites = true;
  const std::string path = dir.file("x.bars");
  WriteFileBytes(path, "bars 2\n");
  DataEditorWindow::SetOpenFileHook([&](const QString&, const QStringList&, int) {
    return std::optional<PickedFile>(PickedFile{QString::fromStdString(path), idx.store});
  });
  onEditor = [this] {
    Edit(0, BarTableModel::OpenColumn, "1.25");
    return int(QDialog::Accepted);
  };
  EXPECT_FALSE(editor->EditFile());
  EXPECT_EQ(TheEditStore().Commands(), (std::vector<int>{fcOpenFile, fcSaveFile}));
  // The refused save left the file's bytes as they were.
  EXPECT_EQ(ReadFileBytes(path), "bars 2\n");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, FileNotSavedText(QString::fromStdString(path)));
  EXPECT_EQ(shown[0].kind, MsgKind::Error);
}

// File mode saves what OK lets through, as node mode writes: bars out of
// date order only in order and with the user's Yes.
TEST_F(DataEditorTest, FileModeSavesBarsOutOfDateOrderOnlyInOrder) {
  const EditBars bars = DailyEditBars(kDay1, 3, 3);
  // Once refusing and once agreeing to write the bars out of date order.
  for (int answer : {int(MsgNo), int(MsgYes)}) {
    SCOPED_TRACE(answer);
    TheEditStore().Reset();
    TheEditStore().file = bars;
    shown.clear();
    // A real file: a save is judged by what it did to the file.
    const std::string path = dir.file("x.bars");
    WriteFileBytes(path, "bars 3\n");
    DataEditorWindow::SetOpenFileHook([&](const QString&, const QStringList&, int) {
      return std::optional<PickedFile>(PickedFile{QString::fromStdString(path), idx.store});
    });
    Answer({answer});
    onEditor = [this] {
      // The first bar moves to kDay1 + 6, after the other two bars, so OK asks whether to save
      // them in order.
      Edit(0, BarTableModel::DateColumn, "10/01/2021");
      editor->accept();
      return editor->result();
    };
    editor->EditFile();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, MsgKind::Question);
    if (answer == MsgNo) {
      // After No the store saw only the open: nothing was saved.
      EXPECT_EQ(TheEditStore().Commands(), std::vector<int>{fcOpenFile});
    } else {
      EditBar first = bars[0];
      first.date = kDay1 + 6;
      // After Yes the bars are saved sorted, with the moved bar last.
      EXPECT_EQ(TheEditStore().saved, (EditBars{bars[1], bars[2], first}));
    }
  }
}

TEST_F(DataEditorTest, CancelledOpenDialogWritesNothing) {
  DataEditorWindow::SetOpenFileHook([](const QString&, const QStringList&, int) { return std::nullopt; });
  EXPECT_FALSE(editor->EditFile());
  EXPECT_TRUE(TheEditStore().Calls().empty());
  // No folder is remembered when nothing was picked.
  EXPECT_FALSE(IniFile(ctx.settingsPath).ValueExists("mru", "dir_editor"));
  EXPECT_EQ(dialogs, 0);
}

TEST_F(DataEditorTest, ResizeSharesTheWidthAmongTheNumberColumns) {
  editor->show();  // a hidden window hears of its size only when shown
  const int first = editor->grid->columnWidth(0), date = editor->grid->columnWidth(1);
  editor->resize(1200, 500);
  // Each of the six number columns gets an equal share of what the index column, the date column
  // and 25 pixels leave: at 1200 wide, (1200 - first - date - 25) / 6.
  const int w = (1200 - first - date - 25) / 6;
  for (int c = BarTableModel::OpenColumn; c < BarTableModel::ColumnCount; ++c)
    EXPECT_EQ(editor->grid->columnWidth(c), w);
  EXPECT_EQ(editor->grid->columnWidth(1), date);
  // Narrower than the window opens, a price keeps the room it needs.
  editor->resize(300, 500);
  // Below that share, each column keeps at least the width of "9999999.99" in the grid's font.
  for (int c = BarTableModel::OpenColumn; c < BarTableModel::ColumnCount; ++c)
    EXPECT_GE(editor->grid->columnWidth(c), editor->grid->fontMetrics().horizontalAdvance("9999999.99"));
  EXPECT_FALSE(editor->testButton->isEnabled());
  editor->hide();
}

// ---- the split dialog ----

TEST_F(DataEditorTest, AnEditNotTakenSaysSoUnderTheGridUntilTheNextOne) {
  editor->model->SetSeries(BarSeriesPtr(SeriesOf(EditBars{{kDay1, 1, 1, 1, 1, 10, 0}})));
  editor->show();
  // Text with a currency word is refused. The notice under the grid quotes it, and the close stays
  // 1.
  EXPECT_FALSE(Edit(0, BarTableModel::CloseColumn, "12,5 руб"));
  EXPECT_TRUE(editor->noticeLabel->isVisible());
  EXPECT_TRUE(editor->noticeLabel->text().contains("12,5 руб"));
  EXPECT_EQ(editor->model->Series()->Close[0], 1);
  EXPECT_TRUE(Edit(0, BarTableModel::CloseColumn, "12,5"));
  // The next accepted edit hides the notice.
  EXPECT_FALSE(editor->noticeLabel->isVisible());
  EXPECT_EQ(editor->model->Series()->Close[0], 12.5f);
  // Nor does it stay for the next series.
  EXPECT_FALSE(Edit(0, BarTableModel::DateColumn, "32.13.2021"));
  EXPECT_TRUE(editor->noticeLabel->isVisible());
  // Giving the model a new series hides it too.
  editor->model->SetSeries(BarSeriesPtr(SeriesOf(EditBars{{kDay1, 1, 1, 1, 1, 10, 0}})));
  EXPECT_FALSE(editor->noticeLabel->isVisible());
  editor->hide();
}

TEST_F(DataEditorTest, SplitDialogVolumeFieldsFollowTheBox) {
  SplitDialog& s = *editor->splitDialog;
  // The volume ratio fields are off until the box is ticked, and they follow it both ways.
  EXPECT_FALSE(s.volumeNumEdit->isEnabled());
  EXPECT_FALSE(s.volumeDenEdit->isEnabled());
  s.volumesCheck->setChecked(true);
  EXPECT_TRUE(s.volumeNumEdit->isEnabled());
  EXPECT_TRUE(s.volumeForLabel->isEnabled());
  s.volumesCheck->setChecked(false);
  EXPECT_FALSE(s.volumeDenEdit->isEnabled());
}

TEST_F(DataEditorTest, SplitDialogKeepsThePickersTimeOfDay) {
  SplitDialog& s = *editor->splitDialog;
  // The picker opens on 27 March 2009, and the ratio starts at 1 for 2.
  EXPECT_EQ(s.splitDateEdit->date(), QDate(2009, 3, 27));
  s.accept();
  EXPECT_EQ(s.result(), QDialog::Accepted);
  // The accepted date carries the picker's time of day: 39899.66684659724 is that day at
  // 16:00:15.546.
  EXPECT_DOUBLE_EQ(s.Params().date, 39899.66684659724);
  EXPECT_EQ(s.Params().priceNum, 1);
  EXPECT_EQ(s.Params().priceDen, 2);
  s.splitDateEdit->setDate(QDate(2009, 3, 30));
  s.accept();
  // Three days later the fraction is kept: 39899.666… + 3 = 39902.666….
  EXPECT_DOUBLE_EQ(s.Params().date, 39902.66684659724);
}

TEST_F(DataEditorTest, SplitDialogAMistypedFieldNeverBringsBackTheLastRatio) {
  SplitDialog& s = *editor->splitDialog;
  s.accept();  // 1 for 2 kept
  // The result is set back so that a refused accept can be told apart from the earlier one.
  s.setResult(QDialog::Rejected);
  s.priceNumEdit->setText("1");
  s.priceDenEdit->setText("3,0x");
  s.accept();
  EXPECT_EQ(s.result(), QDialog::Rejected);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, SplitDialog::kBadRatio);
  // The refusal leaves Params at the last accepted ratio, whose denominator is 2.
  EXPECT_EQ(s.Params().priceDen, 2);
  s.priceDenEdit->setText("3,0");
  s.accept();
  EXPECT_EQ(s.result(), QDialog::Accepted);
  EXPECT_EQ(s.Params().priceDen, 3);
  // A point reads as the locale's comma does, and a group of thousands too.
  s.priceNumEdit->setText("1.5");
  s.priceDenEdit->setText("1 000");
  s.accept();
  EXPECT_EQ(s.Params().priceNum, 1.5f);
  // "1.5" and "1 000" read as the Russian locale's cells read them.
  EXPECT_EQ(s.Params().priceDen, 1000);
  // With the box ticked the volume ratio is read too.
  s.setResult(QDialog::Rejected);
  s.volumesCheck->setChecked(true);
  s.volumeDenEdit->setText("x");
  s.accept();
  EXPECT_EQ(s.result(), QDialog::Rejected);
  // A bad volume field refuses the whole accept, so Params keeps the flag from the earlier one,
  // which was off.
  EXPECT_FALSE(s.Params().adjustVolumes);
  s.volumeDenEdit->setText("4");
  s.accept();
  EXPECT_TRUE(s.Params().adjustVolumes);
  EXPECT_EQ(s.Params().volumeDen, 4);
}

// The locale reads "nan" and "inf" as numbers; none of them, nor 0 or a
// negative number, is a ratio.
TEST_F(DataEditorTest, SplitDialogTakesOnlyFinitePositiveRatios) {
  SplitDialog& s = *editor->splitDialog;
  s.volumesCheck->setChecked(true);
  QLineEdit* const fields[] = {s.priceNumEdit, s.priceDenEdit, s.volumeNumEdit, s.volumeDenEdit};
  for (QLineEdit* field : fields) {
    for (const char* text : {"nan", "inf", "-inf", "0", "-2"}) {
      // Every field is reset to 1 each round, so only the field under test is bad.
      for (QLineEdit* f : fields) f->setText("1");
      field->setText(text);
      s.setResult(QDialog::Rejected);
      shown.clear();
      s.accept();
      EXPECT_EQ(s.result(), QDialog::Rejected) << text;
      ASSERT_EQ(shown.size(), 1u) << text;
      EXPECT_EQ(shown[0].text, SplitDialog::kBadRatio);
      // Nothing has been accepted yet in this test, so Params still holds zero.
      EXPECT_EQ(s.Params().priceNum, 0) << "nothing kept";
    }
  }
  for (QLineEdit* f : fields) f->setText("1");
  s.priceDenEdit->setText("2");
  s.accept();
  EXPECT_EQ(s.result(), QDialog::Accepted);
  EXPECT_EQ(s.Params().priceDen, 2);
}

TEST_F(DataEditorTest, SplitDialogShownForRealClosesWithItsButtons) {
  SplitDialog& s = *editor->splitDialog;
  // The zero-delay timer fires once exec's event loop runs, and the click ends that modal loop
  // with the button's result.
  QTimer::singleShot(0, &s, [&] { s.cancelButton->click(); });
  EXPECT_EQ(s.exec(), QDialog::Rejected);
  QTimer::singleShot(0, &s, [&] { s.okButton->click(); });
  EXPECT_EQ(s.exec(), QDialog::Accepted);
}
