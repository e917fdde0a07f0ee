/*
 * Lists the given names in their order with single selection. OK and a double click accept, and
 * Cancel rejects. The caller reads selectedTicker() after exec() returns.
 */
#include "plugins/format/metastock/ui/ticker_picker_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace metastock {

TickerPickerDialog::TickerPickerDialog(const std::vector<std::string>& names, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Select Meta Stock Ticker");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(265, 304);
  setMinimumSize(265, 300);

  tickerList = new QListWidget(this);
  tickerList->setFrameShape(QFrame::NoFrame);
  // At most one item can be selected, so selectedTicker() takes the front of the selection.
  tickerList->setSelectionMode(QAbstractItemView::SingleSelection);
  // Each name is read as UTF-8.
  for (const std::string& n : names) tickerList->addItem(QString::fromStdString(n));

  auto* panel = new QWidget(this);
  okButton = new QPushButton("OK", panel);
  okButton->setDefault(true);
  cancelButton = new QPushButton("Cancel", panel);
  auto* buttons = new QHBoxLayout(panel);
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);

  auto* layout = new QVBoxLayout(this);
  // The list fills the dialog edge to edge; the button panel's own layout keeps its default
  // margins.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tickerList);
  layout->addWidget(panel);

  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // A double click accepts with whatever is selected at that moment.
  connect(tickerList, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

std::optional<std::string> TickerPickerDialog::selectedTicker() const {
  const QList<QListWidgetItem*> items = tickerList->selectedItems();
  if (items.isEmpty()) return std::nullopt;
  // The name comes back as UTF-8 and may differ in bytes from the original when that was not valid
  // UTF-8.
  return items.front()->text().toStdString();
}

}  // namespace metastock
