// The settings dialog, the data-link dialog and the alias dialog of the ODBC
// source, offscreen, against SQLite databases through the real driver.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "base/ini_file.h"
#include "base/ui/messages.h"
#include "plugins/source/odbc/ui/alias_dialog.h"
#include "plugins/source/odbc/ui/data_link_dialog.h"
#include "plugins/source/odbc/ui/odbc_settings_dialog.h"
#include "tests/source/odbc/odbc_test_util.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace odbc_test;
using odbc::SettingsDialog;

// The item texts of a combo box in order, for comparison with expected lists.
QStringList Texts(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

QStringList Texts(const QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  return out;
}

// The columns of kQuotesTable in table order, as the dialog lists them.
const QStringList kQuoteColumns = {"tiker", "d", "o", "h", "l", "c", "v"};

class OdbcDialogs : public ::testing::Test {
 protected:
  // The prices table makes the table list hold two entries. The hook records every message and
  // answers OK, so no box is shown and each test can count what was said.
  void SetUp() override {
    db_.Exec("CREATE TABLE prices(name TEXT, day TIMESTAMP, price REAL)");
    WriteOdbcIni(dir(), db_.ConnectString());
    source_ = LoadSource(dir());
    SetMessageHook([this](const QString& text, MsgKind) {
      messages_ << text;
      return int(MsgOk);
    });
  }
  void TearDown() override { SetMessageHook({}); }
  std::string dir() const { return db_.dir().path(); }
  std::string IniText() const { return ReadFileBytes(dir() + "odbc.ini"); }
  // Chooses parameter p and then column in the dialog's pickers.
  static void Pick(SettingsDialog& d, std::size_t p, const QString& column) {
    d.parameterList->setCurrentRow(static_cast<int>(p));
    d.columnCombo->setCurrentIndex(d.columnCombo->findText(column));
    ASSERT_GE(d.columnCombo->currentIndex(), 0) << column.toStdString();
    d.ChooseColumn();
  }

  TempDir home_;
  // Anything kept under the configuration home goes into a folder of the fixture's own, for the
  // fixture's life.
  ScopedEnv config_{"XDG_CONFIG_HOME", home_.path()};
  SqliteDb db_;
  std::unique_ptr<odbc::OdbcSource> source_;
  QStringList messages_;
};

// Tables come in creation order, quotes then prices. Selecting the Date row puts its stored
// column, d, in the picker.
TEST_F(OdbcDialogs, OpensWithTheTablesAndTheStoredTablesColumns) {
  SettingsDialog d(*source_);
  EXPECT_EQ(d.windowTitle(), "ODBC Source Settings");
  EXPECT_EQ(d.connectionEdit->text().toStdString(), db_.ConnectString());
  EXPECT_EQ(Texts(d.tableCombo), (QStringList{"quotes", "prices"}));
  EXPECT_EQ(d.tableCombo->currentText(), "quotes");
  EXPECT_EQ(Texts(d.columnList), kQuoteColumns);
  EXPECT_EQ(Texts(d.parameterList),
            (QStringList{"Ticker", "Date", "Open", "High", "Low", "Close", "Volume"}));
  d.parameterList->setCurrentRow(odbc::kDate);
  EXPECT_EQ(d.columnCombo->currentText(), "d");
  EXPECT_TRUE(messages_.isEmpty());
}

// The source cannot be reached: the lists stay empty, but the string still
// shows, and "OK" keeps it and the table instead of storing empty ones.
TEST_F(OdbcDialogs, AnUnreachableSourceKeepsItsStringAndTable) {
  // NoCreat=1 makes the missing gone.db fail to open instead of being created.
  const std::string gone = "Driver=SQLite3;Database=" + db_.dir().file("gone.db") + ";NoCreat=1;";
  WriteOdbcIni(dir(), gone);
  auto source = LoadSource(dir());
  SettingsDialog d(*source);
  EXPECT_EQ(d.tableCombo->count(), 0);
  EXPECT_EQ(d.columnList->count(), 0);
  EXPECT_EQ(d.connectionEdit->text().toStdString(), gone);
  d.Confirm();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  const odbc::SourceSettings stored = odbc::ReadSettings(IniFile(dir() + "odbc.ini"));
  EXPECT_EQ(stored.connectString, gone);
  EXPECT_EQ(stored.table, "quotes");
}

// With all seven parameters mapped, High is offered only its own h. Clearing Open frees o, so High
// is then offered o and h, in table order. Open, now without a column, is offered only the free o.
// After ClearAllColumns every column is offered and every mapping is empty.
TEST_F(OdbcDialogs, AColumnTakenByOneParameterIsNotOfferedToAnother) {
  SettingsDialog d(*source_);
  d.parameterList->setCurrentRow(odbc::kHigh);
  EXPECT_EQ(Texts(d.columnCombo), (QStringList{"h"})) << "every other column has its parameter";
  d.parameterList->setCurrentRow(odbc::kOpen);
  d.ClearColumn();
  EXPECT_EQ(d.columnCombo->currentIndex(), -1);
  d.parameterList->setCurrentRow(odbc::kHigh);
  EXPECT_EQ(Texts(d.columnCombo), (QStringList{"o", "h"}));
  d.parameterList->setCurrentRow(odbc::kOpen);
  EXPECT_EQ(Texts(d.columnCombo), (QStringList{"o"}));
  d.ClearAllColumns();
  EXPECT_EQ(Texts(d.columnCombo), kQuoteColumns);
  EXPECT_EQ(d.Edited().columns, odbc::Columns{});
}

// "Cancel" leaves the running source and the file as they were.
TEST_F(OdbcDialogs, CancelRestoresEverything) {
  const std::string before = IniText();
  {
    // Edited() follows each change at once. After reject, the source's columns, the file's bytes
    // and a bar read through the default mapping must match the state before, with GAZP opening at
    // 1.5.
    SettingsDialog d(*source_);
    d.parameterList->setCurrentRow(odbc::kHigh);
    d.ClearColumn();
    Pick(d, odbc::kOpen, "h");
    EXPECT_EQ(d.Edited().columns[odbc::kOpen], "h");
    d.ClearAllColumns();
    d.reject();
  }
  EXPECT_EQ(source_->CurrentSettings().columns, DefaultColumns());
  EXPECT_EQ(IniText(), before);
  BarSeriesPtr bars = Bars(*source_, "GAZP");
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->Open[0], 1.5f);
}

TEST_F(OdbcDialogs, OkStoresTheNineKeysAndTheColumnsTakeEffectAtOnce) {
  // Open and High swap columns. Open is cleared first so that o is free for High, then the h that
  // High left goes to Open. OK writes connect_string, table and the seven field_ keys in that
  // order. The source reads by the new mapping at once: GAZP's open becomes the h value 1.7, and
  // its high the o value 1.5.
  SettingsDialog d(*source_);
  d.parameterList->setCurrentRow(odbc::kOpen);
  d.ClearColumn();
  Pick(d, odbc::kHigh, "o");  // freed by "Open" just now
  d.parameterList->setCurrentRow(odbc::kHigh);
  Pick(d, odbc::kOpen, "h");
  d.Confirm();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  const IniFile ini(dir() + "odbc.ini");
  EXPECT_EQ(ini.ReadSection("main"),
            (std::vector<std::string>{"connect_string", "table", "field_tiker", "field_date", "field_open",
                                      "field_high", "field_low", "field_close", "field_volume"}));
  EXPECT_EQ(ini.ReadString("main", "field_open", ""), "h");
  EXPECT_EQ(ini.ReadString("main", "field_high", ""), "o");
  BarSeriesPtr bars = Bars(*source_, "GAZP");
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->Open[0], 1.7f);
  EXPECT_EQ(bars->High[0], 1.5f);
}

TEST_F(OdbcDialogs, ANewConnectionFillsTheListsAnew) {
  // The other database keeps only a bars table, so its lists differ from quotes in every entry.
  SqliteDb other;
  other.Exec("DROP TABLE quotes");
  other.Exec("CREATE TABLE bars(sym TEXT, at TIMESTAMP)");
  SettingsDialog d(*source_);
  std::string offered;
  d.SetPrompt([&](std::string* cs) {
    offered = *cs;
    *cs = other.ConnectString();
    return true;
  });
  d.ChangeConnection();
  EXPECT_EQ(offered, db_.ConnectString()) << "the prompt starts from the string shown";
  EXPECT_EQ(d.connectionEdit->text().toStdString(), other.ConnectString());
  EXPECT_EQ(Texts(d.tableCombo), (QStringList{"bars"}));
  EXPECT_EQ(d.tableCombo->currentText(), "bars") << "the first table, the stored one being absent";
  EXPECT_EQ(Texts(d.columnList), (QStringList{"sym", "at"}));
  EXPECT_EQ(source_->CurrentSettings().connectString, db_.ConnectString()) << "only OK stores it";

  // The list is emptied by hand so that any refill would show. A cancelled prompt leaves it empty
  // and the string unchanged.
  d.tableCombo->clear();
  d.SetPrompt([](std::string*) { return false; });  // the prompt cancelled
  d.ChangeConnection();
  EXPECT_EQ(d.tableCombo->count(), 0);
  EXPECT_EQ(d.ConnectString(), other.ConnectString());
}

TEST_F(OdbcDialogs, AFailedChangeOrTableChoiceIsToldAndKeepsTheLists) {
  SettingsDialog d(*source_);
  // The new string names a missing file and carries a password. The failure is told once without
  // the password, the edit shows it as eight asterisks, and the quotes columns stay.
  d.SetPrompt([](std::string* cs) {
    *cs = "Driver=SQLite3;Database=/nonexistent/q.db;NoCreat=1;PWD=s3cret;";
    return true;
  });
  d.ChangeConnection();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_FALSE(messages_[0].contains("s3cret"));
  EXPECT_EQ(d.connectionEdit->text(), "Driver=SQLite3;Database=/nonexistent/q.db;NoCreat=1;PWD=********;");
  EXPECT_EQ(Texts(d.columnList), kQuoteColumns);
  // Against that failing string, ChooseTable fails too: a second message, and the columns
  // unchanged.
  d.ChooseTable();
  EXPECT_EQ(messages_.size(), 2);
  EXPECT_EQ(Texts(d.columnList), kQuoteColumns);
}

TEST_F(OdbcDialogs, ChoosingATableListsItsColumns) {
  // Choosing prices lists its three columns in table order, and OK stores it as the table.
  SettingsDialog d(*source_);
  d.tableCombo->setCurrentIndex(d.tableCombo->findText("prices"));
  d.ChooseTable();
  EXPECT_EQ(Texts(d.columnList), (QStringList{"name", "day", "price"}));
  d.Confirm();
  EXPECT_EQ(IniFile(dir() + "odbc.ini").ReadString("main", "table", ""), "prices");
}

// Column 0 of the grid holds the host name and column 1 the table name; alt_tickers stores them as
// host=table. Info finds the alias from gazprom in lower case. A cleared table name drops its
// alias at the next save, and reject writes nothing.
TEST_F(OdbcDialogs, AliasDialogEditsTheSection) {
  {
    odbc::AliasDialog d(dir() + "odbc.ini");
    EXPECT_EQ(d.windowTitle(), "Alternative Names");
    ASSERT_EQ(d.aliasGrid->rowCount(), 1) << "one empty row when there is no alias";
    d.aliasGrid->setItem(0, 0, new QTableWidgetItem("GAZPROM"));
    d.aliasGrid->setItem(0, 1, new QTableWidgetItem("GAZP"));
    d.AddRow();
    d.aliasGrid->setItem(1, 0, new QTableWidgetItem("LUKOIL"));
    d.aliasGrid->setItem(1, 1, new QTableWidgetItem("LKOH"));
    d.AddRow();
    d.aliasGrid->setItem(2, 1, new QTableWidgetItem("NONAME"));  // no host name: not stored
    d.Save();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  EXPECT_EQ(IniFile(dir() + "odbc.ini").ReadSectionValues("alt_tickers"),
            (std::vector<std::string>{"GAZPROM=GAZP", "LUKOIL=LKOH"}));
  EXPECT_EQ(Info(*source_, "gazprom"), "GAZP");
  {
    odbc::AliasDialog d(dir() + "odbc.ini");
    ASSERT_EQ(d.aliasGrid->rowCount(), 2);
    EXPECT_EQ(d.aliasGrid->item(1, 1)->text(), "LKOH");
    d.aliasGrid->item(0, 1)->setText("");  // a cleared table name drops the alias
    d.Save();
  }
  EXPECT_EQ(IniFile(dir() + "odbc.ini").ReadSectionValues("alt_tickers"),
            (std::vector<std::string>{"LUKOIL=LKOH"}));
  EXPECT_EQ(IniFile(dir() + "odbc.ini").ReadString("main", "table", ""), "quotes") << "[main] kept";
  {
    odbc::AliasDialog d(dir() + "odbc.ini");
    d.aliasGrid->item(0, 1)->setText("");
    d.reject();
  }
  EXPECT_EQ(IniFile(dir() + "odbc.ini").ReadSectionValues("alt_tickers").size(), 1u);
}

// With the driver option, the chosen driver and database build the string. A key typed into the
// string edit is read back into the fields by ShowStringInFields. A password holding a semicolon
// is braced in ConnectString as {pa;ss}, while the edit only ever shows it masked.
TEST_F(OdbcDialogs, DataLinkBuildsTheStringFromADriverAndADatabase) {
  odbc::DataLinkDialog d("");
  ASSERT_GE(d.driverCombo->findText("SQLite3"), 0) << "the installed drivers are listed";
  d.useDriverButton->setChecked(true);
  d.driverCombo->setCurrentIndex(d.driverCombo->findText("SQLite3"));
  d.databaseEdit->setText(QString::fromStdString(db_.path()));
  d.ShowFieldsInString();
  EXPECT_EQ(d.ConnectString(), "DRIVER=SQLite3;Database=" + db_.path() + ";");
  d.connectStringEdit->setText(d.connectStringEdit->text() + "NoCreat=1;");
  d.ShowStringInFields();
  d.userEdit->setText("me");
  d.passwordEdit->setText("pa;ss");
  d.ShowFieldsInString();
  EXPECT_FALSE(d.connectStringEdit->text().contains("pa;ss")) << "the password shows only masked";
  EXPECT_EQ(d.ConnectString(), "DRIVER=SQLite3;Database=" + db_.path() + ";NoCreat=1;UID=me;PWD={pa;ss};");
  d.TestConnection();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], "Test connection succeeded.");
}

// What the data-link dialog shows chosen is what its string holds, and so
// what "Test Connection" tries and "OK" hands back: a string that names no
// driver shows none chosen.
TEST_F(OdbcDialogs, DataLinkShowsChosenWhatTheStringHolds) {
  odbc::DataLinkDialog d("");
  EXPECT_TRUE(d.useDriverButton->isChecked());
  EXPECT_EQ(d.driverCombo->currentText(), "");
  EXPECT_EQ(d.dataSourceCombo->currentText(), "");
  EXPECT_EQ(d.ConnectString(), "");
  // Choosing a driver writes it into the string at once. ShowStringInFields, after an edit that
  // drops DRIVER, clears the driver choice.
  d.driverCombo->setCurrentIndex(d.driverCombo->findText("SQLite3"));
  EXPECT_EQ(d.ConnectString(), "DRIVER=SQLite3;");
  d.connectStringEdit->setText("Database=" + QString::fromStdString(db_.path()) + ";");
  d.ShowStringInFields();
  EXPECT_EQ(d.driverCombo->currentText(), "") << "the driver was taken out of the string";
  EXPECT_EQ(d.ConnectString(), "Database=" + db_.path() + ";");
}

// A string given at construction is spread over the fields. The braced driver name shows without
// braces, and the password moves to its own field and out of the shown string. The failure message
// starts with fixed text and leaves the password out. A DSN string selects the data-source option
// and fills its combo and the user.
TEST_F(OdbcDialogs, DataLinkStartsFromAStringAndTellsAFailedTest) {
  const std::string gone = db_.dir().file("gone.db");
  odbc::DataLinkDialog d("DRIVER={SQLite3};Database=" + gone + ";NoCreat=1;PWD=s3cret;");
  EXPECT_TRUE(d.useDriverButton->isChecked());
  EXPECT_EQ(d.driverCombo->currentText(), "SQLite3");
  EXPECT_EQ(d.databaseEdit->text().toStdString(), gone);
  EXPECT_EQ(d.passwordEdit->text(), "s3cret");
  EXPECT_EQ(d.connectStringEdit->text().toStdString(), "DRIVER=SQLite3;Database=" + gone + ";NoCreat=1;");
  d.TestConnection();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith("Test connection failed:")) << messages_[0].toStdString();
  EXPECT_FALSE(messages_[0].contains("s3cret"));

  odbc::DataLinkDialog byName("DSN=NoSuchSource;UID=me;");
  EXPECT_TRUE(byName.useDataSourceButton->isChecked());
  EXPECT_EQ(byName.dataSourceCombo->currentText(), "NoSuchSource");
  EXPECT_EQ(byName.userEdit->text(), "me");
}

}  // namespace
