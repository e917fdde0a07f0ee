// The main window's share of the data editor: its two buttons, which lead to
// what main.cpp wired in, and the refresh of a ticker's node after its bars
// were written back.
#include <QTreeWidget>

#include "app/engine/app_context.h"
#include "app/ui/main_window.h"
#include "base/ui/messages.h"
#include "plugin_api/mbapi_helpers.h"

void MainWindow::SetEditor(EditorCalls calls) { editor_ = std::move(calls); }

void MainWindow::OnEditFile() {
  if (editor_.editFile) editor_.editFile();
}

void MainWindow::OnEditTicker() {
  QTreeWidgetItem* node = tree->currentItem();
  const TTickerRecord* ticker = TickerOf(node);
  const ListData* list = ListOf(node);
  if (!ticker || !list) return;
  if (UpdateRunning()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  if (editor_.editTicker) editor_.editTicker(*list, *ticker);
  tree->setFocus();
}

void MainWindow::ApplyEditedBars(const std::string& listName, const std::string& tickerName,
                                 const TLastValues& values, const std::string& nodeText) {
  // Found again by name: the tree may have been built anew since the edit began.
  for (std::size_t l = 0; l < Lists.size(); ++l) {
    ListData& list = *Lists[l];
    if (list.name != listName) continue;
    for (std::size_t t = 0; t < list.Tickers.size(); ++t) {
      TTickerRecord& ticker = list.Tickers[t];
      if (FixedText(ticker.Ticker) != tickerName) continue;
      ticker.Last = values;
      QTreeWidgetItem* node = tree->topLevelItem(static_cast<int>(l))->child(static_cast<int>(t));
      if (!node) return;
      node->setText(0, QString::fromStdString(nodeText));
      if (tree->currentItem() == node) OnTreeSelection(node);
      tree->viewport()->update();
      return;
    }
  }
}
