// The text layout dialog offscreen: what Load shows, what Collect gives back,
// the field list's buttons and menu, the forms rebuilt by their separators,
// the mended separators, the modal round and the folder's settings file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "base/module.h"
#include "base/ui/messages.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/ui/layout_dialog.h"
#include "tests/format/textstore/textstore_test_util.h"
#include "tests/support/temp_dir.h"

using namespace textstore;

namespace {

QStringList Items(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}
QStringList Items(const QComboBox* combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
  return out;
}

const QStringList kDefaultFields = {"DATE", "TIME", "OPEN", "HIGH", "LOW", "CLOSE", "VOLUME"};

class LayoutDialogTest : public ::testing::Test {
 protected:
  LayoutDialog dialog{LayoutLanguage::English};
  TempDir dir;
};

TEST_F(LayoutDialogTest, AFolderWithoutSettingsShowsTheDefaultsAndGivesThemBack) {
  dialog.Load(ReadTextLayout(dir.path()), QString::fromStdString(dir.path()));
  EXPECT_EQ(dialog.windowTitle(), "Format settings Text/CSV - " + QString::fromStdString(dir.path()));
  EXPECT_EQ(Items(dialog.fieldList), kDefaultFields);
  EXPECT_TRUE(dialog.charRadio->isChecked());
  EXPECT_EQ(dialog.charEdit->text(), ",");
  EXPECT_EQ(Items(dialog.dateFormCombo),
            QStringList({"dd/mm/yy", "mm/dd/yy", "yy/mm/dd", "dd/mm/yyyy", "mm/dd/yyyy", "yyyy/mm/dd"}));
  EXPECT_EQ(dialog.dateFormCombo->currentIndex(), 0);
  EXPECT_EQ(Items(dialog.timeFormCombo), QStringList({"hh:mm", "hh:mm:ss"}));
  EXPECT_EQ(dialog.timeFormCombo->currentIndex(), 0);
  EXPECT_EQ(dialog.decimalSeparatorEdit->text(), ".");
  EXPECT_EQ(dialog.decimalsSpin->value(), 5);
  EXPECT_EQ(dialog.skipLinesSpin->value(), 1);
  EXPECT_TRUE(dialog.addHeaderCheck->isChecked());  // the line skipped is the store's header
  EXPECT_EQ(dialog.extensionCombo->currentText(), "Txt");
  EXPECT_EQ(dialog.Collect(), NoFileLayout());
}

// Layouts as a settings file gives them, and what the dialog gives back
// unchanged (or mended).
TEST_F(LayoutDialogTest, LoadThenCollect) {
  TextLayout comma = MissingKeyLayout();
  comma.del_decimal = ',';
  comma.format_date = 5;
  comma.del_date = '.';
  TextLayout spaces = NoFileLayout();
  spaces.spaces_n = 3;
  spaces.del_column = ' ';
  TextLayout spacesStoredComma = spaces;  // as an older dialog stored it
  spacesStoredComma.del_column = ',';
  TextLayout tab = NoFileLayout();
  tab.del_column = '\t';
  TextLayout eighth = NoFileLayout();
  eighth.columns = "DTOHLCVI";
  TextLayout outside = NoFileLayout();
  outside.format_date = 9;
  outside.format_time = 65535;
  TextLayout outsideMended = NoFileLayout();
  TextLayout odd = NoFileLayout();
  odd.columns = "DxTOHLCVNU";
  odd.columns_n = 10;
  TextLayout oddKept = odd;
  oddKept.columns = "DTOHLCVNU";
  oddKept.columns_n = 9;
  TextLayout all = NoFileLayout();
  all.custom_col = "Ж0";
  all.add_header = true;
  all.ext_csv = true;
  all.vol_trunc = 3;
  all.skip_line = 0;
  all.dec_n = 0;
  all.del_time = 0;
  all.format_time = 1;
  const struct {
    const char* name;
    TextLayout load, collect;
  } cases[] = {
      {"decimal comma, yyyy.mm.dd", comma, comma},
      {"spaces", spaces, spaces},
      {"spaces store the space", spacesStoredComma, spaces},
      {"tab", tab, tab},
      {"only the first columns_n letters", eighth, NoFileLayout()},
      {"forms outside the lists", outside, outsideMended},
      {"letters without a name", odd, oddKept},
      {"the other keys", all, all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.Load(c.load, "x");
    EXPECT_EQ(dialog.Collect(), c.collect);
  }
  dialog.Load(comma, "x");
  EXPECT_EQ(dialog.decimalSeparatorEdit->text(), ",");
  EXPECT_EQ(dialog.dateFormCombo->currentText(), "yyyy.mm.dd");
  dialog.Load(spaces, "x");
  EXPECT_TRUE(dialog.spacesRadio->isChecked());
  EXPECT_EQ(dialog.spacesSpin->value(), 3);
  dialog.Load(all, "x");
  EXPECT_EQ(Items(dialog.timeFormCombo), QStringList({"hhmm", "hhmmss"}));
  EXPECT_EQ(dialog.timeFormCombo->currentIndex(), 1);
}

TEST_F(LayoutDialogTest, FieldButtonsAndTheMenu) {
  dialog.Load(NoFileLayout(), "x");
  QListWidget* list = dialog.fieldList;
  // Nothing selected: the buttons do nothing, and a new field goes last.
  QTest::mouseClick(dialog.deleteFieldButton, Qt::LeftButton);
  QTest::mouseClick(dialog.moveUpButton, Qt::LeftButton);
  EXPECT_EQ(Items(list), kDefaultFields);
  dialog.addFieldMenu->actions().at(7)->trigger();  // OP_INT
  EXPECT_EQ(Items(list).last(), "OP_INT");
  // A new field goes before the selected one.
  list->setCurrentRow(2);                           // OPEN
  dialog.addFieldMenu->actions().at(8)->trigger();  // TIKER
  EXPECT_EQ(Items(list).mid(1, 3), QStringList({"TIME", "TIKER", "OPEN"}));
  // Up and down move the selected field and keep it selected.
  list->setCurrentRow(0);
  QTest::mouseClick(dialog.moveUpButton, Qt::LeftButton);  // already first
  QTest::mouseClick(dialog.moveDownButton, Qt::LeftButton);
  QTest::mouseClick(dialog.moveDownButton, Qt::LeftButton);
  EXPECT_EQ(Items(list).mid(0, 3), QStringList({"TIME", "TIKER", "DATE"}));
  EXPECT_EQ(list->currentItem()->text(), "DATE");
  QTest::mouseClick(dialog.moveUpButton, Qt::LeftButton);
  EXPECT_EQ(list->currentRow(), 1);
  list->setCurrentRow(list->count() - 1);
  QTest::mouseClick(dialog.moveDownButton, Qt::LeftButton);  // already last
  EXPECT_EQ(Items(list).last(), "OP_INT");
  QTest::mouseClick(dialog.deleteFieldButton, Qt::LeftButton);
  EXPECT_EQ(Items(list).last(), "VOLUME");
  EXPECT_EQ(dialog.Collect().columns, "TDNOHLCV");
  EXPECT_EQ(dialog.Collect().columns_n, 8);
  // The same name may come twice.
  dialog.InsertField("CUSTOM");
  dialog.InsertField("CUSTOM");
  EXPECT_EQ(Items(list).count("CUSTOM"), 2);
  // The add button opens the menu on a click and on a right click.
  dialog.show();
  QTest::mouseClick(dialog.addFieldButton, Qt::LeftButton);
  EXPECT_TRUE(dialog.addFieldMenu->isVisible());
  dialog.addFieldMenu->hide();
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2),
                               dialog.addFieldButton->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(dialog.addFieldButton, &rightClick);
  EXPECT_TRUE(dialog.addFieldMenu->isVisible());
  dialog.addFieldMenu->hide();
  EXPECT_EQ(dialog.addFieldMenu->actions().size(), 10);
}

TEST_F(LayoutDialogTest, SeparatorsRebuildTheirFormsFromTheFirst) {
  dialog.Load(NoFileLayout(), "x");
  dialog.dateFormCombo->setCurrentIndex(4);
  dialog.timeFormCombo->setCurrentIndex(1);
  QTest::keyClick(dialog.dateSeparatorEdit, Qt::Key_Backspace);
  QTest::keyClick(dialog.timeSeparatorEdit, Qt::Key_Backspace);
  EXPECT_EQ(Items(dialog.dateFormCombo),
            QStringList({"ddmmyy", "mmddyy", "yymmdd", "ddmmyyyy", "mmddyyyy", "yyyymmdd"}));
  EXPECT_EQ(dialog.dateFormCombo->currentIndex(), 0);
  EXPECT_EQ(dialog.timeFormCombo->currentIndex(), 0);
  TextLayout l = dialog.Collect();
  EXPECT_EQ(l.del_date, 0);
  EXPECT_EQ(l.del_time, 0);
  dialog.dateFormCombo->setCurrentIndex(3);
  QTest::keyClicks(dialog.dateSeparatorEdit, "-");
  EXPECT_EQ(dialog.dateFormCombo->currentText(), "dd-mm-yy");
  // The decimal separator changes nothing else; an empty one stores '.'.
  dialog.dateFormCombo->setCurrentIndex(2);
  dialog.decimalSeparatorEdit->clear();
  EXPECT_EQ(dialog.dateFormCombo->currentIndex(), 2);
  EXPECT_EQ(dialog.Collect().del_decimal, '.');
}

TEST_F(LayoutDialogTest, CharNeverEmptyAndOnlyOnePrintableCharacter) {
  dialog.Load(NoFileLayout(), "x");
  dialog.charEdit->clear();
  EXPECT_FALSE(dialog.okButton->isEnabled());
  dialog.tabRadio->setChecked(true);
  EXPECT_TRUE(dialog.okButton->isEnabled());
  dialog.charRadio->setChecked(true);
  EXPECT_FALSE(dialog.okButton->isEnabled());
  QTest::keyClicks(dialog.charEdit, ";|");
  EXPECT_EQ(dialog.charEdit->text(), ";");
  EXPECT_TRUE(dialog.okButton->isEnabled());
  dialog.charEdit->clear();
  QTest::keyClicks(dialog.charEdit, " ");  // a space is what "Space(s):" is for
  EXPECT_EQ(dialog.charEdit->text(), "");
  dialog.spacesRadio->setChecked(true);
  EXPECT_TRUE(dialog.okButton->isEnabled());
  EXPECT_EQ(dialog.Collect().del_column, ' ');
  // Counters stop at 100.
  dialog.skipLinesSpin->setValue(500);
  EXPECT_EQ(dialog.skipLinesSpin->value(), 100);
}

TEST_F(LayoutDialogTest, RussianTexts) {
  LayoutDialog ru(LayoutLanguage::Russian);
  ru.Load(NoFileLayout(), "/data");
  EXPECT_EQ(ru.windowTitle(), "Настройки формата Text/CSV - /data");
  EXPECT_EQ(ru.fieldGroup->title(), "Поля/порядок");
  EXPECT_EQ(ru.separatorGroup->title(), "Разделитель полей");
  EXPECT_EQ(ru.cancelButton->text(), "Отмена");
  EXPECT_EQ(ru.addHeaderCheck->text(), "Добавить заголовок");
  QStringList labels;
  for (const QLabel* l : ru.findChildren<QLabel*>()) labels << l->text();
  for (const char* text :
       {"кол-во знаков", "Обрезать объёмы:", "Проп-ть строк:", "Расширение:", "Поле CUSTOM:"})
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
  EXPECT_EQ(labels.count(QString::fromUtf8("кол-во знаков")), 2);
  EXPECT_EQ(ru.charRadio->text(), "Char:");  // the Part keeps these in English
}

// The modal round: Cancel gives nothing; OK on a fresh folder writes exactly
// the fifteen keys, and keeps what else the file holds.
TEST_F(LayoutDialogTest, ModalRoundAndTheFoldersSettingsFile) {
  auto answer = [](bool ok) {
    QTimer::singleShot(0, [ok] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      ok ? d->accept() : d->reject();
    });
  };
  answer(false);
  EXPECT_FALSE(EditFolderLayout(dir.path(), LayoutLanguage::English));
  EXPECT_FALSE(HasLayoutFile(dir.path()));
  answer(false);
  EXPECT_EQ(AskLayout(NoFileLayout(), dir.file("a.txt"), LayoutLanguage::English), std::nullopt);

  answer(true);
  EXPECT_TRUE(EditFolderLayout(dir.path(), LayoutLanguage::English));
  EXPECT_EQ(ReadFileBytes(dir.file("_format_.ini")),
            "[main]\n"
            "columns_n=7\ndel_column=44\nspaces_n=0\ndel_date=47\ndel_time=58\nformat_date=0\n"
            "format_time=0\ndel_decimal=46\ndec_n=5\nskip_line=1\nvol_trunc=0\n"
            "columns=DTOHLCV\ncustom_col=D\nadd_header=1\next_csv=0\n");

  // The MetaStock keys, and any other, stay.
  WriteFileBytes(dir.file("_format_.ini"),
                 "[main]\ntime_frame=9\nfields_num=7\nida_time=1\ndec_n=2\n[other]\nx=y\n");
  answer(true);
  EXPECT_TRUE(EditFolderLayout(dir.path(), LayoutLanguage::Russian));
  const std::string text = ReadFileBytes(dir.file("_format_.ini"));
  EXPECT_NE(text.find("time_frame=9\nfields_num=7\nida_time=1\n"), std::string::npos);
  EXPECT_NE(text.find("[other]\nx=y\n"), std::string::npos);
  EXPECT_NE(text.find("dec_n=2\n"), std::string::npos);
  EXPECT_EQ(ReadTextLayout(dir.path()).skip_line, 4);  // a missing key's value went in as shown

  // A folder that does not exist: OK writes nothing, reports it and tells
  // the user why.
  std::vector<QString> told;
  SetMessageHook([&](const QString& text, MsgKind) {
    told.push_back(text);
    return int(MsgOk);
  });
  answer(true);
  EXPECT_FALSE(EditFolderLayout(dir.file("missing/"), LayoutLanguage::English));
  SetMessageHook({});
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].startsWith("The layout was not saved")) << told[0].toStdString();
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// The module shows the dialog on the UI thread: the list dialog's options
// button edits the folder's layout, and the data editor opens a file.
TEST_F(LayoutDialogTest, TheModulesDialogCommandsOnTheUiThread) {
  Module m = Module::Load(MB_BIN_DIR "/larchstore.so");
  ASSERT_TRUE(m);
  auto info = reinterpret_cast<TMbpfInfo>(m.Symbol(kMbpfInfoName));
  auto handle = reinterpret_cast<TMbpfHandle>(m.Symbol(kMbpfHandleName));
  m.Keep();
  TFormatInfo record{};
  ASSERT_EQ(info(&record), 1);
  QString caption;
  auto answerOk = [&caption] {
    QTimer::singleShot(0, [&caption] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      caption = d->windowTitle();
      d->accept();
    });
  };
  std::string folder = dir.path();
  answerOk();
  EXPECT_EQ(handle(fcOptions, folder.data()), nullptr);
  EXPECT_EQ(caption, "Format settings Text/CSV - " + QString::fromStdString(folder));
  EXPECT_EQ(ReadTextLayout(folder), NoFileLayout());
  EXPECT_TRUE(HasLayoutFile(folder));
  WriteFileBytes(dir.file("x.txt"), "<TICKER>\r\n01/02/09,10:00,1,2,0.5,1.5,7\r\n");
  std::string file = dir.file("x.txt");
  answerOk();
  BarSeriesPtr bars(static_cast<TBarSeries*>(handle(fcOpenFile, file.data())));
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->Count, 1);
  EXPECT_EQ(handle(fcSaveFile, bars.get()), nullptr);
  // The line the layout skips is the header, so the file opens again whole.
  EXPECT_EQ(ReadFileBytes(file),
            "DATE,TIME,OPEN,HIGH,LOW,CLOSE,VOLUME\r\n"
            "01/02/09,10:00,1.00000,2.00000,0.50000,1.50000,7\r\n");
}

// A folder whose layout file cannot be read: no dialog to overwrite it, the
// user is told why, in the caller's language.
TEST_F(LayoutDialogTest, AFolderWhoseLayoutFileCannotBeReadIsToldNotEdited) {
  QStringList told;
  SetMessageHook([&told](const QString& text, MsgKind) {
    told << text;
    return MsgOk;
  });
  int shown = 0;
  const std::string path = dir.file("_format_.ini");
  for (const UnreadableLayoutKind& kind : UnreadableLayoutKinds()) {
    SCOPED_TRACE(kind.name);
    std::filesystem::remove_all(path);
    kind.make(path);
    told.clear();
    QTimer::singleShot(0, [&shown] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++shown;
        d->accept();
      }
    });
    EXPECT_FALSE(EditFolderLayout(dir.path(), LayoutLanguage::Russian));
    QCoreApplication::processEvents();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QString::fromUtf8("Файл настроек формата каталога не читается")));
    EXPECT_TRUE(told[0].endsWith(QString::fromStdString(path + ": " + kind.why)));
  }
  EXPECT_EQ(shown, 0);
  SetMessageHook({});
}

}  // namespace
