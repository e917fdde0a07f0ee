// The settings dialogs of the two local sources, driven offscreen: the
// folder list and its buttons, the memo of history folders, what OK saves and
// what Cancel leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "base/ui/messages.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/ui/layout_dialog.h"
#include "plugins/source/mt4/core/mt4_source.h"
#include "plugins/source/mt4/ui/mt4_config_form.h"
#include "plugins/source/textfiles/core/text_source.h"
#include "plugins/source/textfiles/ui/text_config_form.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The texts of the list's rows, top to bottom.
QStringList Items(const QListWidget& list) {
  QStringList out;
  for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
  return out;
}

// The folder chooser and the format setup are replaced by hooks: the first chooser call answers
// /data/c and later ones answer nothing, which acts as a cancel, while setup calls only record
// their folder.
TEST(TextSourceSettings, TheFolderListIsEditedAndSavedByOk) {
  TempDir tmp;
  WriteFileBytes(tmp.file("text.ini"), "[main]\ndirs=/data/a|/data/b|\nother=kept\n");
  textfiles::TextFileSource source(tmp.path());
  source.Load();
  QStringList chosen, setUp;
  textfiles::FolderSettingsDialog::SetChooseFolder(
      [&](QWidget*, const QString& caption, const QString& start) {
        chosen << caption + " " + start;
        return chosen.size() == 1 ? QStringLiteral("/data/c") : QString();
      });
  textfiles::FolderSettingsDialog::SetSetupFormat([&](const QString& folder) { setUp << folder; });
  {
    textfiles::FolderSettingsDialog d(source);
    EXPECT_EQ(d.windowTitle(), "Text Files source settings");
    // The dialog's group title is Russian while its window title is English.
    EXPECT_EQ(d.folderGroup->title(), "Каталоги сканирования текстовых файлов");
    EXPECT_FALSE(d.noteLabel->isEnabled());
    // Cancel is the default button.
    EXPECT_TRUE(d.cancelButton->isDefault());
    EXPECT_EQ(Items(*d.folderList), (QStringList{"/data/a", "/data/b"}));

    // Each click asks the chooser with the caption "Выберите каталог" and the start ".", which is
    // what `chosen` records.
    QTest::mouseClick(d.addFolderButton, Qt::LeftButton);
    QTest::mouseClick(d.addFolderButton, Qt::LeftButton);  // cancelled: nothing added
    EXPECT_EQ(chosen, (QStringList{"Выберите каталог .", "Выберите каталог ."}));
    EXPECT_EQ(Items(*d.folderList), (QStringList{"/data/a", "/data/b", "/data/c"}));

    // With no row selected, both setup and delete do nothing.
    d.folderList->setCurrentRow(-1);
    QTest::mouseClick(d.setupFormatButton, Qt::LeftButton);
    QTest::mouseClick(d.deleteFolderButton, Qt::LeftButton);
    EXPECT_TRUE(setUp.isEmpty());
    EXPECT_EQ(d.folderList->count(), 3);
    // Row 1 is /data/b, so setup receives that folder and delete removes it.
    d.folderList->setCurrentRow(1);
    QTest::mouseClick(d.setupFormatButton, Qt::LeftButton);
    EXPECT_EQ(setUp, QStringList{"/data/b"});
    QTest::mouseClick(d.deleteFolderButton, Qt::LeftButton);
    EXPECT_EQ(Items(*d.folderList), (QStringList{"/data/a", "/data/c"}));

    // OK writes the edited list into the source and into text.ini before the dialog closes.
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  // Checked after the dialog is destroyed, so the saved state does not depend on the dialog.
  EXPECT_EQ(source.Folders(), (std::vector<std::string>{"/data/a", "/data/c"}));
  const IniFile ini(tmp.file("text.ini"));
  // Each folder is saved followed by '|', and other keys in [main] are left as they were.
  EXPECT_EQ(ini.ReadString("main", "dirs", ""), "/data/a|/data/c|");
  EXPECT_EQ(ini.ReadString("main", "other", ""), "kept");
  // The hooks are static, so they are cleared here to give later tests the real chooser and setup
  // again.
  textfiles::FolderSettingsDialog::SetChooseFolder({});
  textfiles::FolderSettingsDialog::SetSetupFormat({});
}

// Both Cancel and Escape must reject and hide the dialog, leaving the source's folders and
// text.ini byte for byte as before.
TEST(TextSourceSettings, CancelAndEscapeLoseTheEditedList) {
  TempDir tmp;
  const std::string before = "[main]\ndirs=/data/a|\n";
  WriteFileBytes(tmp.file("text.ini"), before);
  textfiles::TextFileSource source(tmp.path());
  source.Load();
  for (bool escape : {false, true}) {
    textfiles::FolderSettingsDialog d(source);
    d.show();
    d.folderList->setCurrentRow(0);
    // Called directly, with the same effect as clicking the delete button on the selected row.
    d.DeleteFolderClick();
    if (escape)
      QTest::keyClick(&d, Qt::Key_Escape);
    else
      QTest::mouseClick(d.cancelButton, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
  }
  EXPECT_EQ(source.Folders(), std::vector<std::string>{"/data/a"});
  EXPECT_EQ(ReadFileBytes(tmp.file("text.ini")), before);
}

// The source's folder does not exist, so saving on OK fails; the dialog is not accepted and shows
// exactly one message.
TEST(TextSourceSettings, AFailedSaveKeepsTheDialogOpenAndSaysWhy) {
  TempDir tmp;
  textfiles::TextFileSource source(tmp.path() + "missing/");
  source.Load();
  QStringList shown;
  // The hook records each message and answers OK in place of a real message box.
  SetMessageHook([&](const QString& text, MsgKind) {
    shown << text;
    return int(MsgOk);
  });
  textfiles::FolderSettingsDialog d(source);
  d.folderList->addItem("/data/a");
  d.OkClick();
  // The hook is cleared before the checks, so a failing assertion cannot leave it installed.
  SetMessageHook({});
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_EQ(shown.size(), 1);
}

// "Настроить" runs the text store's layout dialog in Russian on the selected
// folder; its OK writes the folder's layout, which the source reads at once.
TEST(TextSourceSettings, SetupRunsTheLayoutDialogOnTheSelectedFolder) {
  // The vendor folder has a data file but no layout yet, so the first request finds no bars.
  TempDir tmp;
  const std::string folder = tmp.file("vendor");
  fs::create_directories(folder);
  WriteFileBytes(folder + "/ABC.txt", "header\r\n01/02/10,10:30,1,2,0.5,1.5,100\r\n");
  WriteFileBytes(tmp.file("text.ini"), "[main]\ndirs=" + folder + "|\n");
  textfiles::TextFileSource source(tmp.path());
  source.Load();
  TListRecord list{};
  char ticker[] = "ABC";
  TSourceRequest req{&list, ticker, EncodeDateTime(2010, 1, 1, 0, 0, 0), 0};
  EXPECT_EQ(BarSeriesPtr(source.GetBars(req)), nullptr) << "no layout yet";

  textfiles::FolderSettingsDialog d(source);
  d.folderList->setCurrentRow(0);
  QString caption, cancelText;
  // The click below blocks inside the layout dialog's event loop, and this zero-delay timer fires
  // inside that loop: it finds the modal layout dialog, records its caption and Cancel text, and
  // accepts it.
  QTimer::singleShot(0, [&] {
    auto* layout = dynamic_cast<textstore::LayoutDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(layout, nullptr);
    caption = layout->windowTitle();
    cancelText = layout->cancelButton->text();
    layout->accept();
  });
  QTest::mouseClick(d.setupFormatButton, Qt::LeftButton);
  EXPECT_EQ(caption, QString::fromStdString("Настройки формата Text/CSV - " + folder));
  EXPECT_EQ(cancelText, "Отмена");
  // Accepting the layout wrote it to the folder, and the same source now reads the file:
  // "01/02/10,10:30" becomes 1 February 2010 at 10:30, with the close taken from the sixth field.
  BarSeriesPtr bars(source.GetBars(req));
  ASSERT_TRUE(bars);
  ASSERT_EQ(bars->Count, 1);
  EXPECT_EQ(bars->Date[0], EncodeDateTime(2010, 2, 1, 10, 30, 0));
  EXPECT_EQ(bars->Close[0], 1.5f);
}

// The memo shows one folder per line, and OK saves each line as a folder, including the empty
// middle line, which is stored as "||" and kept as an empty entry.
TEST(HistorySourceSettings, TheMemoLinesAreTheFoldersOkSaves) {
  TempDir tmp;
  WriteFileBytes(tmp.file("mt4.ini"), "[main]\ndirs=/mt4/a|/mt4/b|\n");
  mt4::HistorySource source(tmp.path());
  source.Load();
  {
    mt4::HistoryFoldersDialog d(source);
    EXPECT_EQ(d.windowTitle(), "Meta Trader 4 settings");
    EXPECT_EQ(d.promptLabel->text(), "Specify folders of placing loaded historical data Meta Trader 4:");
    EXPECT_EQ(d.folderMemo->toPlainText(), "/mt4/a\n/mt4/b");
    d.folderMemo->setPlainText("/mt4/a\n\n/mt4/c");
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  EXPECT_EQ(IniFile(tmp.file("mt4.ini")).ReadString("main", "dirs", ""), "/mt4/a||/mt4/c|");
  EXPECT_EQ(source.Folders(), (std::vector<std::string>{"/mt4/a", "", "/mt4/c"}));
  {
    // Cancel discards the memo edit, so the saved list is unchanged.
    mt4::HistoryFoldersDialog d(source);
    d.folderMemo->setPlainText("/elsewhere");
    QTest::mouseClick(d.cancelButton, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  EXPECT_EQ(IniFile(tmp.file("mt4.ini")).ReadString("main", "dirs", ""), "/mt4/a||/mt4/c|");
}

}  // namespace
