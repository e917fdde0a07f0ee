/*
 * Lays out the settings dialog, wires each control to one handler, and keeps an edited copy of the
 * source's settings beside a plain-text connection string. Table and column names come from a
 * connection opened for each fill, so choosing a new string or a new table queries the database
 * again, and errors are shown with passwords hidden. Choosing a parameter rebuilds the column
 * combo from the listed columns and those already assigned. Confirm writes the copy to the
 * settings file and hands it to the source only after the file update succeeds, then closes the
 * dialog.
 */
#include "plugins/source/odbc/ui/odbc_settings_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ini_file.h"
#include "plugins/source/odbc/core/connect_string.h"
#include "plugins/source/odbc/core/odbc_client.h"
#include "plugins/source/odbc/core/odbc_source.h"
#include "plugins/source/odbc/core/odbc_table.h"
#include "plugins/source/odbc/ui/alias_dialog.h"
#include "plugins/source/odbc/ui/data_link_dialog.h"
#include "plugins/source/odbc/ui/odbc_dialog_support.h"

namespace odbc {

namespace {

// Texts of the list's items in row order; an empty list gives an empty vector.
std::vector<std::string> Items(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// Runs the data-link dialog modally; on cancel it returns false and leaves *connectString
// untouched.
bool RunDataLinkDialog(QWidget* parent, std::string* connectString) {
  DataLinkDialog prompt(*connectString, parent);
  if (prompt.exec() != QDialog::Accepted) return false;
  *connectString = prompt.ConnectString();
  return true;
}

}  // namespace

// Works on a copy of the source's current settings; nothing reaches the source before Confirm.
SettingsDialog::SettingsDialog(OdbcSource& source, QWidget* parent)
    : QDialog(parent), source_(source), edited_(source.CurrentSettings()) {
  setWindowTitle(QStringLiteral("ODBC Source Settings"));
  auto* sources = new QGroupBox(QStringLiteral("Data sources"), this);
  connectionEdit = new QLineEdit(sources);
  connectionEdit->setReadOnly(true);
  changeButton = new QPushButton(QStringLiteral("Change"), sources);
  auto* tablesLabel = new QLabel(QStringLiteral("Accessible tables:"), sources);
  tableCombo = new QComboBox(sources);
  auto* sourceGrid = new QGridLayout(sources);
  sourceGrid->addWidget(connectionEdit, 0, 0);
  sourceGrid->addWidget(changeButton, 0, 1);
  sourceGrid->addWidget(tablesLabel, 1, 0, 1, 2);
  sourceGrid->addWidget(tableCombo, 2, 0, 1, 2);

  parameterList = new QListWidget(this);
  // Rows follow kParamNames, so a row index is the parameter index used in edited_.columns.
  for (const char* name : kParamNames) parameterList->addItem(QString::fromLatin1(name));
  columnCombo = new QComboBox(this);
  columnList = new QListWidget(this);
  clearButton = new QPushButton(QStringLiteral("Clear"), this);
  clearAllButton = new QPushButton(QStringLiteral("Clear All"), this);
  aliasButton = new QPushButton(QStringLiteral("Alt.names of tickers"), this);
  okButton = new QPushButton(QStringLiteral("OK"), this);
  cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  // None of these buttons becomes the default when focused, so Enter does not press Change, Clear,
  // Clear All, the alias button or OK through focus alone.
  for (QPushButton* b : {changeButton, clearButton, clearAllButton, aliasButton, okButton})
    b->setAutoDefault(false);

  auto* parameters = new QVBoxLayout;
  parameters->addWidget(new QLabel(QStringLiteral("Parametres:"), this));
  parameters->addWidget(parameterList);
  parameters->addWidget(new QLabel(QStringLiteral("The field corresponding to parametre:"), this));
  parameters->addWidget(columnCombo);
  auto* clearRow = new QHBoxLayout;
  clearRow->addWidget(clearButton);
  clearRow->addWidget(clearAllButton);
  parameters->addLayout(clearRow);
  auto* fields = new QVBoxLayout;
  fields->addWidget(new QLabel(QStringLiteral("Table fields:"), this));
  fields->addWidget(columnList);
  auto* middle = new QHBoxLayout;
  middle->addLayout(parameters);
  middle->addLayout(fields);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(aliasButton);
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  auto* root = new QVBoxLayout(this);
  root->addWidget(sources);
  root->addLayout(middle);
  root->addLayout(buttons);
  root->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border

  // Each handler is a public member call, so tests can drive the dialog without emitting signals.
  connect(changeButton, &QPushButton::clicked, this, [this] { ChangeConnection(); });
  connect(tableCombo, &QComboBox::activated, this, [this] { ChooseTable(); });
  connect(parameterList, &QListWidget::currentRowChanged, this, [this] { ChooseParameter(); });
  connect(columnCombo, &QComboBox::activated, this, [this] { ChooseColumn(); });
  connect(clearButton, &QPushButton::clicked, this, [this] { ClearColumn(); });
  connect(clearAllButton, &QPushButton::clicked, this, [this] { ClearAllColumns(); });
  connect(aliasButton, &QPushButton::clicked, this, [this] { EditAliases(); });
  connect(okButton, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // The string shows even when its source cannot be reached, so that "OK"
  // never stores an empty one in its place.
  connectString_ = edited_.connectString;
  ShowConnectString();
  // An empty string means no connection, so no lists are filled.
  if (!connectString_.empty()) {
    try {
      // firstAsFallback is false here, so a stored table that is no longer listed leaves the table
      // combo unselected instead of switching to another table.
      FillLists(edited_.table, false);
    } catch (const std::exception&) {
      // Unreachable now: the lists stay as far as they were filled.
    }
  }
}

// The field gets the masked form, while connectString_ keeps the plain text used for connecting.
void SettingsDialog::ShowConnectString() { connectionEdit->setText(Qs(MaskConnectString(connectString_))); }

// Opens an environment and connection for this fill only. TableNames runs before the lists are
// cleared, so if it throws the previous lists stay as they were.
void SettingsDialog::FillLists(const std::string& table, bool firstAsFallback) {
  const Environment env;
  const Connection conn(env, connectString_);
  const std::vector<std::string> tables = conn.TableNames();
  tableCombo->clear();
  columnList->clear();
  for (const std::string& t : tables) tableCombo->addItem(Qs(t));
  int at = tableCombo->findText(Qs(table));
  // Example: tables {A, B} and table "C" give -1 from findText; with firstAsFallback it becomes 0
  // and A's columns show, without it nothing is selected and the column list stays empty.
  if (at < 0 && firstAsFallback && !tables.empty()) at = 0;
  tableCombo->setCurrentIndex(at);
  // The combo rows were added in the order of tables, so at indexes both alike.
  ShowColumns(at < 0 ? std::vector<std::string>() : TableColumns(conn, tables[at]));
}

void SettingsDialog::ShowColumns(const std::vector<std::string>& columns) {
  columnList->clear();
  for (const std::string& c : columns) columnList->addItem(Qs(c));
  // The columns on offer for a parameter depend on the column list, so the column combo is
  // rebuilt.
  ChooseParameter();
}

// Gives -1 when no row is current or the row lies beyond kParamCount, so callers index
// edited_.columns only after checking p >= 0.
int SettingsDialog::ChosenParameter() const {
  const int p = parameterList->currentRow();
  return p >= 0 && p < static_cast<int>(kParamCount) ? p : -1;
}

void SettingsDialog::ChangeConnection() {
  try {
    std::string cs = connectString_;
    // A prompt set through SetPrompt takes the place of the data-link dialog.
    const bool chosen = prompt_ ? prompt_(&cs) : RunDataLinkDialog(this, &cs);
    // Cancel, or a string equal to the current one, leaves the string and the lists as they are
    // without connecting.
    if (!chosen || cs == connectString_) return;
    connectString_ = cs;
    ShowConnectString();
    // An empty string is shown and kept, but no connection is tried and the old lists stay.
    if (cs.empty()) return;
    // firstAsFallback is true, so if the old table is missing from the new source the first table
    // is selected.
    FillLists(edited_.table, true);
  } catch (const std::exception& e) {
    // Passwords of the current string are removed from the error text before it is shown.
    ShowOdbcMessage(this, Qs(HidePasswords(e.what(), connectString_)), MsgKind::Error);
  }
}

void SettingsDialog::ChooseTable() {
  try {
    const Environment env;
    const Connection conn(env, connectString_);
    // A fresh connection for each choice; the combo's text names the table whose columns replace
    // the list.
    ShowColumns(TableColumns(conn, tableCombo->currentText().toStdString()));
  } catch (const std::exception& e) {
    ShowOdbcMessage(this, Qs(HidePasswords(e.what(), connectString_)), MsgKind::Error);
  }
}

void SettingsDialog::ChooseParameter() {
  const int p = ChosenParameter();
  columnCombo->clear();
  if (p < 0) return;
  // OfferedColumns decides, from the listed columns and the assignments so far, which columns
  // parameter p may take.
  for (const std::string& c : OfferedColumns(Items(columnList), edited_.columns, p))
    columnCombo->addItem(Qs(c));
  // Selects the parameter's current column; an empty or unoffered name gives -1 from findText, so
  // nothing is selected.
  columnCombo->setCurrentIndex(columnCombo->findText(Qs(edited_.columns[p])));
}

void SettingsDialog::ChooseColumn() {
  const int p = ChosenParameter();
  // Index -1 means no column is selected, and then the mapping is left as it was.
  if (p >= 0 && columnCombo->currentIndex() >= 0)
    edited_.columns[p] = columnCombo->currentText().toStdString();
}

void SettingsDialog::ClearColumn() {
  const int p = ChosenParameter();
  if (p < 0) return;
  // Only the chosen parameter's mapping is emptied; the combo keeps its items with no selection.
  edited_.columns[p].clear();
  columnCombo->setCurrentIndex(-1);
}

void SettingsDialog::ClearAllColumns() {
  // With every mapping emptied, the combo offers every listed column, with none selected.
  for (std::string& c : edited_.columns) c.clear();
  columnCombo->clear();
  for (const std::string& c : Items(columnList)) columnCombo->addItem(Qs(c));
  columnCombo->setCurrentIndex(-1);
}

void SettingsDialog::EditAliases() {
  // The alias dialog works on the file at the source's settings path; its result is not read here.
  AliasDialog aliases(source_.SettingsPath());
  aliases.exec();
}

void SettingsDialog::Confirm() {
  edited_.connectString = connectString_;
  // With no table chosen (the source unreachable) the stored name stays.
  if (tableCombo->currentIndex() >= 0) edited_.table = tableCombo->currentText().toStdString();
  // The file is written before the running source is touched, so a failed write leaves the source
  // on its old settings.
  IniFile ini(source_.SettingsPath());
  ini.setPrivate();
  std::string error;
  // Either failure puts its text in error and keeps the dialog open for another try.
  if (!WriteSettings(ini, edited_, &error) || !ini.UpdateFile(&error)) {
    ShowOdbcMessage(this, Qs(error), MsgKind::Error);
    return;
  }
  // The source gets the same copy that was written to the file.
  source_.ReplaceSettings(edited_);
  accept();
}

void ShowSettingsDialog(OdbcSource& source) {
  // Off the widget thread it returns at once and shows nothing.
  if (!OnWidgetThread()) return;
  SettingsDialog dialog(source);
  dialog.exec();
}

}  // namespace odbc
