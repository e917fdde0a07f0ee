// The main window's share of the data editor: its two buttons, in the grid
// or in LibreOffice Calc as edit_xl says, and the refresh of a ticker's node
// after its bars were written back.
#include <QTreeWidget>

#include "app/tools/data_editor_window.h"
#include "app/ui/main_window.h"
#include "base/ui/messages.h"
#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "app/tools/spreadsheet/spreadsheet_session.h"

void MainWindow::OnEditFile() {
  if (Settings.edit_xl)
    dataEditor->EditFileInSpreadsheet(*spreadsheet);
  else
    dataEditor->EditFile();
}

void MainWindow::OnEditTicker() {
  QTreeWidgetItem* node = tree->currentItem();
  if (!TickerOf(node)) return;
  if (UpdateRunning()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  const EditTarget target = EditTargetOf(node);
  if (Settings.edit_xl)
    dataEditor->EditTickerInSpreadsheet(target, *spreadsheet);
  else if (const std::optional<WriteBackResult> r = dataEditor->EditTicker(target))
    ApplyWriteBack(target, *r);
  tree->setFocus();
}

bool MainWindow::WriteBackFromSpreadsheet(const SpreadsheetTarget& target, const TBarSeries& bars,
                                          QString* error) {
  const PluginCalls calls(Plugins());
  if (target.FileMode()) {
    calls.SaveFile(target.node.format, bars);
    return true;
  }
  WriteBackResult r = WriteBackSeries(calls, target.node, bars, target.read);
  if (r.status == WriteBackStatus::StoredChanged && r.newerBars > 0 &&
      ShowMessageText(this, SheetNewerBarsText(r.newerBars), MsgKind::Question) == MsgYes)
    r = WriteBackSeries(calls, target.node, bars, target.read, true);
  switch (r.status) {
    case WriteBackStatus::StoredChanged:
      if (error) *error = kSheetStoredChanged;
      return false;
    case WriteBackStatus::NotKept:
      if (error) *error = kSheetNotKept;
      return false;
    default:
      ApplyWriteBack(target.node, r);
      return true;
  }
}

QString MainWindow::SheetNewerBarsText(int count) {
  return QStringLiteral(
             "После того как таблица была открыта, в хранилище добавлено баров: %1.\n"
             "Записать данные таблицы и сохранить эти бары после них?")
      .arg(count);
}

EditTarget MainWindow::EditTargetOf(const QTreeWidgetItem* node) const {
  EditTarget t;
  const ListData* list = ListOf(node);
  const TTickerRecord* ticker = TickerOf(node);
  if (!list || !ticker) return t;
  t.list = list->name;
  t.dir = list->dir;
  t.ticker = std::string(FixedText(ticker->Ticker));
  t.format = list->Record.FormatIndex;
  return t;
}

void MainWindow::ApplyWriteBack(const EditTarget& target, const WriteBackResult& r) {
  // Found again by name: the tree may have been built anew since the edit began.
  for (std::size_t l = 0; l < Lists.size(); ++l) {
    ListData& list = *Lists[l];
    if (list.name != target.list) continue;
    for (std::size_t t = 0; t < list.Tickers.size(); ++t) {
      TTickerRecord& ticker = list.Tickers[t];
      if (FixedText(ticker.Ticker) != target.ticker) continue;
      ticker.Last = r.values;
      QTreeWidgetItem* node = tree->topLevelItem(static_cast<int>(l))->child(static_cast<int>(t));
      if (!node) return;
      node->setText(0, QString::fromStdString(r.nodeText));
      if (tree->currentItem() == node) OnTreeSelection(node);
      tree->viewport()->update();
      return;
    }
  }
}
