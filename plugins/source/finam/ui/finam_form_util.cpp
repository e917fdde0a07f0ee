/*
 * Provides helpers shared by the Finam dialogs: message boxes, two-column grids, the status panel
 * and conversions between std::string and QString. Both conversions use UTF-8. MarketBrowser fills
 * its combo with the sections of "finam.dat". On each change of the selected market it rereads the
 * file and shows that market's sorted entries.
 */
#include "plugins/source/finam/ui/finam_form_util.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include "base/ini_file.h"
#include "plugins/source/finam/core/finam_dictionary.h"

namespace finam {

int ShowFinamMessage(QWidget* owner, const QString& text, MsgKind kind) {
  return ShowCaptionedMessage(owner, QStringLiteral("FINAM"), text, kind);
}

QString FromStd(const std::string& s) { return QString::fromStdString(s); }

std::string ToStd(const QString& s) { return s.toStdString(); }

QTableWidget* NewValueGrid(QWidget* parent, const QString& keyTitle, const QString& valueTitle) {
  auto* grid = new QTableWidget(0, 2, parent);
  grid->setHorizontalHeaderLabels({keyTitle, valueTitle});
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // With no in-place editing, rows change only through code.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

void AppendGridRow(QTableWidget* grid, const QString& key, const QString& value) {
  const int row = grid->rowCount();
  grid->insertRow(row);
  // The grid takes ownership of the new items.
  grid->setItem(row, 0, new QTableWidgetItem(key));
  grid->setItem(row, 1, new QTableWidgetItem(value));
}

int SelectedRow(const QTableWidget* grid) {
  const QModelIndexList rows = grid->selectionModel()->selectedRows();
  // Single selection leaves at most one selected row.
  return rows.isEmpty() ? -1 : rows.first().row();
}

QString SelectedKey(const QTableWidget* grid) {
  const int row = SelectedRow(grid);
  // A row without an item in the key column yields an empty key.
  const QTableWidgetItem* item = row < 0 ? nullptr : grid->item(row, 0);
  return item ? item->text() : QString();
}

QLabel* NewStatusPanel(QWidget* parent) {
  auto* panel = new QLabel(parent);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setAlignment(Qt::AlignCenter);
  panel->hide();
  return panel;
}

void ShowStatus(QLabel* panel, const QString& text) {
  panel->setText(text);
  panel->show();
  panel->raise();
  // repaint() paints at once; the blocking call that follows gives the event loop no chance to
  // paint.
  panel->repaint();
}

MarketBrowser::MarketBrowser(std::string datPath, QWidget* parent)
    : webframe::KeyPreviewDialog(parent), datPath_(std::move(datPath)) {
  marketCombo = new QComboBox(this);
  marketCombo->setEditable(false);  // a drop-down list
  codeTable = NewValueGrid(this, QStringLiteral("Tiker"), QStringLiteral("Name"));
  connect(marketCombo, &QComboBox::currentIndexChanged, this, [this] { ShowMarket(); });
}

void MarketBrowser::ShowMarket() {
  // Cleared first, so an index of -1 leaves the grid empty.
  codeTable->setRowCount(0);
  if (marketCombo->currentIndex() < 0) return;
  // The file is read afresh each time, so a refreshed dictionary shows without a restart.
  const IniFile dat(datPath_);
  for (const auto& [code, value] : SortedMarketEntries(dat, ToStd(marketCombo->currentText())))
    AppendGridRow(codeTable, FromStd(code), FromStd(value));
}

void MarketBrowser::LoadMarkets() {
  {
    // Blocking signals keeps clear() and each addItem from running ShowMarket. After the block
    // ends, ShowMarket runs exactly once.
    const QSignalBlocker quiet(marketCombo);
    marketCombo->clear();
    for (const std::string& section : IniFile(datPath_).ReadSections())
      marketCombo->addItem(FromStd(section));
    // Index -1 when the file has no sections, so the grid stays empty.
    marketCombo->setCurrentIndex(marketCombo->count() > 0 ? 0 : -1);
  }
  ShowMarket();
}

}  // namespace finam
