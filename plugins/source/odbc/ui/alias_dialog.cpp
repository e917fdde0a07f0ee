/*
 * Edits the [alt_tickers] section as a two-column grid: the host name is the key, the table name
 * is the value. The constructor fills the grid from the file. Save erases the section and writes
 * every complete row back, so rows that were deleted or left half empty drop out.
 */
#include "plugins/source/odbc/ui/alias_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/ini_file.h"
#include "plugins/source/odbc/ui/odbc_dialog_support.h"

namespace odbc {

namespace {

// The section of "odbc.ini" that this dialog both reads and rewrites.
constexpr const char* kAliases = "alt_tickers";

// Rows added by AddRow have no items until typed into, so a missing item counts as an empty cell.
// Text is trimmed so stray spaces do not become part of a key.
std::string CellText(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().trimmed().toStdString() : std::string();
}

}  // namespace

AliasDialog::AliasDialog(std::string settingsPath, QWidget* parent)
    : QDialog(parent), settingsPath_(std::move(settingsPath)) {
  setWindowTitle(QStringLiteral("Alternative Names"));
  setWindowFlag(Qt::Tool);
  aliasGrid = new QTableWidget(0, 2, this);
  aliasGrid->setHorizontalHeaderLabels(
      {QStringLiteral("Name in the MB List"), QStringLiteral("Name in the ODBC Table")});
  aliasGrid->verticalHeader()->hide();
  aliasGrid->verticalHeader()->setDefaultSectionSize(20);
  aliasGrid->setColumnWidth(0, 206);
  aliasGrid->setColumnWidth(1, 204);
  addRowButton = new QPushButton(QStringLiteral("add string"), this);
  okButton = new QPushButton(QStringLiteral("OK"), this);
  cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  // With Cancel as the default button, pressing Enter while editing a cell closes the dialog
  // without writing the file.
  cancelButton->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addRowButton);
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  auto* root = new QVBoxLayout(this);
  root->addWidget(aliasGrid);
  root->addLayout(buttons);
  resize(440, 300);

  // One row per key, in the order ReadSection gives the keys.
  const IniFile ini(settingsPath_);
  for (const std::string& key : ini.ReadSection(kAliases)) {
    const int row = aliasGrid->rowCount();
    aliasGrid->insertRow(row);
    aliasGrid->setItem(row, 0, new QTableWidgetItem(Qs(key)));
    aliasGrid->setItem(row, 1, new QTableWidgetItem(Qs(ini.ReadString(kAliases, key, ""))));
  }
  // An empty section still shows one blank row to type into.
  if (aliasGrid->rowCount() == 0) AddRow();

  connect(addRowButton, &QPushButton::clicked, this, [this] { AddRow(); });
  connect(okButton, &QPushButton::clicked, this, [this] { Save(); });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void AliasDialog::AddRow() { aliasGrid->insertRow(aliasGrid->rowCount()); }

void AliasDialog::Save() {
  IniFile ini(settingsPath_);
  ini.setPrivate();
  // Erasing first means the section ends up holding exactly the complete rows now in the grid.
  ini.EraseSection(kAliases);
  for (int row = 0; row < aliasGrid->rowCount(); ++row) {
    const std::string name = CellText(aliasGrid, row, 0);
    const std::string tableName = CellText(aliasGrid, row, 1);
    // A row without a host name would write a line with no key.
    if (!name.empty() && !tableName.empty()) ini.WriteString(kAliases, name, tableName);
  }
  std::string error;
  // On failure the dialog is not accepted, so the user's edits stay in the grid for another try.
  if (!ini.UpdateFile(&error)) {
    ShowOdbcMessage(this, Qs(error), MsgKind::Error);
    return;
  }
  accept();
}

}  // namespace odbc
