// The main window's share of the dialogs of lists and tickers: the buttons
// that open them and the refresh of the tree after a period download.
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "app/engine/app_context.h"
#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/ui/list_properties_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/period_download_window.h"
#include "app/ui/ticker_dialogs.h"
#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"

void MainWindow::CreateDialogs() {
  listPropertiesDialog = new ListPropertiesDialog(this, ctx_);
  renameDialog = new RenameTickerDialog(this, ctx_);
  downloadWindow = new PeriodDownloadWindow(this, ctx_, Updates->sleeper);
  newTickerDialog = new NewTickerDialog(this, ctx_.plugins);
  auto on = [this](QAbstractButton* b, void (MainWindow::*handler)()) {
    QObject::connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    b->setEnabled(true);
  };
  on(newListButton, &MainWindow::OnNewList);
  on(listPropertiesButton, &MainWindow::OnListProperties);
  on(downloadListButton, &MainWindow::OnDownloadList);
  on(renameTickerButton, &MainWindow::OnRenameTicker);
  on(downloadTickerButton, &MainWindow::OnDownloadTicker);
  on(editorButton, &MainWindow::OnEditFile);
  on(tickerEditorButton, &MainWindow::OnEditTicker);
}

namespace {
QTreeWidgetItem* ListNode(QTreeWidgetItem* node) { return node && node->parent() ? node->parent() : node; }
}  // namespace

void MainWindow::OnNewList() {
  if (UpdateRunning()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  RefreshTimer->stop();
  if (listPropertiesDialog->Execute(ListPropertiesDialog::AddMode, nullptr)) ReloadListsWithWaitPanel();
  RefreshTimer->start();
}

void MainWindow::OnListProperties() {
  QTreeWidgetItem* node = ListNode(tree->currentItem());
  if (!ListOf(node)) return;
  if (UpdateRunning()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  RefreshTimer->stop();
  if (listPropertiesDialog->Execute(ListPropertiesDialog::EditMode, node)) ReloadListsWithWaitPanel();
  RefreshTimer->start();
  tree->setFocus();
}

namespace {
// The period download of a list or a ticker node, after the question, and
// the refresh of what it wrote.
void OpenPeriodDownload(MainWindow& f, QTreeWidgetItem* node) {
  if (f.UpdateRunning()) ShowMessage(&f, kMsgNotDuringUpdate, MsgKind::Info);
  if (ShowMessage(&f, kMsgReplaceStoredData, MsgKind::Question) == MsgYes) {
    f.downloadWindow->ShowFor(node);
    f.RefreshAfterDownload(node);
  }
  f.tree->setFocus();
}
}  // namespace

void MainWindow::OnDownloadList() {
  QTreeWidgetItem* node = ListNode(tree->currentItem());
  if (ListOf(node)) OpenPeriodDownload(*this, node);
}

void MainWindow::OnDownloadTicker() {
  QTreeWidgetItem* node = tree->currentItem();
  if (TickerOf(node)) OpenPeriodDownload(*this, node);
}

void MainWindow::OnRenameTicker() {
  QTreeWidgetItem* node = tree->currentItem();
  if (!TickerOf(node)) return;
  if (UpdateRunning()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  RefreshTimer->stop();
  if (renameDialog->Execute(node)) OnTreeSelection(node);
  RefreshTimer->start();
  tree->setFocus();
}

void MainWindow::RefreshAfterDownload(QTreeWidgetItem* node) {
  const ListData* l = ListOf(node);
  if (!l || l->Record.FormatIndex == kNoIndex) return;
  const int list = node->data(0, ListIndexRole).toInt();
  const int only = node->data(0, TickerIndexRole).toInt();
  for (int t = 0; t < static_cast<int>(l->Tickers.size()); ++t) {
    if (only >= 0 && t != only) continue;
    const StoredState s =
        PluginCalls(ctx_.plugins)
            .Info(l->Record.FormatIndex, l->dir, std::string(FixedText(l->Tickers[t].Ticker)));
    NodeUpdate u;
    u.list = list;
    u.ticker = t;
    u.tickerCount = static_cast<int>(l->Tickers.size());
    u.refreshed = true;
    u.first = s.first;
    u.last = s.last;
    u.hasValues = s.hasValues;
    u.values = s.values;
    ApplyNodeUpdate(u);
  }
}

bool MainWindow::DownloadRunning() const { return downloadWindow && downloadWindow->Running(); }

void MainWindow::StopDownloadAndWait() {
  if (downloadWindow) downloadWindow->StopAndWait();
}
