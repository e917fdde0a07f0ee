// The main window's share of the dialogs of lists and tickers: the buttons
// that open them, the deletes, and the refresh of the tree after a period
// download.
#include <QPushButton>
#include <QToolButton>

#include "app/engine/app_context.h"
#include "app/engine/list_sections.h"
#include "app/engine/plugin_calls.h"
#include "app/engine/update_run.h"
#include "app/ui/details_panel.h"
#include "app/ui/list_properties_dialog.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/period_download_window.h"
#include "app/ui/ticker_dialogs.h"
#include "app/ui/tool_launcher.h"
#include "app/ui/update_control.h"
#include "base/ini_file.h"
#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"
#include "plugin_api/mbapi_helpers.h"

// Runs once the tree, details panel, update control and tool launcher exist: the download window
// takes the update run's sleeper, so updates_->run() must already be set. Each button is enabled
// only after its handler is connected.
void MainWindow::CreateDialogs() {
  listPropertiesDialog_ = new ListPropertiesDialog(this, ctx_);
  renameDialog_ = new RenameTickerDialog(this, ctx_);
  downloadWindow_ = new PeriodDownloadWindow(this, ctx_, updates_->run()->sleeper);
  newTickerDialog_ = new NewTickerDialog(this, ctx_.plugins);
  // The handler's type is taken as auto, so each lambda reaches connect with its own type and
  // needs no std::function.
  auto on = [this](QAbstractButton* b, auto handler) {
    QObject::connect(b, &QAbstractButton::clicked, this, handler);
    b->setEnabled(true);
  };
  on(newListButton_, [this] { OnNewList(); });
  on(details_->button(DetailsPanel::ListProperties), [this] { OnListProperties(); });
  on(details_->button(DetailsPanel::DownloadList), [this] { OnDownloadList(); });
  on(details_->button(DetailsPanel::RenameTicker), [this] { OnRenameTicker(); });
  on(details_->button(DetailsPanel::DownloadTicker), [this] { OnDownloadTicker(); });
  on(tools_->editorButton(), [this] { tools_->OnEditFile(); });
  on(details_->button(DetailsPanel::TickerEditor), [this] { tools_->OnEditTicker(); });
}

void MainWindow::OnNewList() {
  // The message only informs and the call goes on. The periodic refresh is paused while the dialog
  // is open, and its timer restarts whether or not the dialog was accepted.
  if (updates_->Running()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  updates_->PauseRefresh();
  // Add mode takes no node. An accepted dialog has changed the lists, so the whole tree is rebuilt
  // behind the wait panel.
  if (listPropertiesDialog_->Execute(ListPropertiesDialog::AddMode, nullptr)) ReloadListsWithWaitPanel();
  updates_->refreshTimer()->start();
}

void MainWindow::OnListProperties() {
  QTreeWidgetItem* node = tree_->CurrentListNode();
  // ListOf yields null when no list node is current, and then nothing opens.
  if (!tree_->ListOf(node)) return;
  if (updates_->Running()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  updates_->PauseRefresh();
  if (listPropertiesDialog_->Execute(ListPropertiesDialog::EditMode, node)) ReloadListsWithWaitPanel();
  updates_->refreshTimer()->start();
  tree_->setFocus();
}

// The period download of a list or a ticker node, after the question, and
// the refresh of what it wrote.
void MainWindow::OpenPeriodDownload(QTreeWidgetItem* node) {
  if (updates_->Running()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  // On No nothing is downloaded or refreshed. RefreshAfterDownload runs once ShowFor returns, also
  // when PrepareFor turned the node down.
  if (ShowMessage(this, kMsgReplaceStoredData, MsgKind::Question) == MsgYes) {
    downloadWindow_->ShowFor(node);
    tree_->RefreshAfterDownload(node);
  }
  tree_->setFocus();
}

void MainWindow::OnDownloadList() {
  QTreeWidgetItem* node = tree_->CurrentListNode();
  if (tree_->ListOf(node)) OpenPeriodDownload(node);
}

void MainWindow::OnDownloadTicker() {
  QTreeWidgetItem* node = tree_->currentItem();
  if (tree_->TickerOf(node)) OpenPeriodDownload(node);
}

void MainWindow::OnRenameTicker() {
  QTreeWidgetItem* node = tree_->currentItem();
  if (!tree_->TickerOf(node)) return;
  if (updates_->Running()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  updates_->PauseRefresh();
  // Only an accepted rename shows the node's details anew.
  if (renameDialog_->Execute(node)) ShowDetails(node);
  updates_->refreshTimer()->start();
  tree_->setFocus();
}

void MainWindow::OnDeleteList() {
  QTreeWidgetItem* node = tree_->CurrentListNode();
  ListData* l = tree_->ListOf(node);
  if (!l) return;
  if (updates_->Running()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  if (ShowMessage(this, kMsgDeleteListQuestion, MsgKind::Question, QString::fromStdString(l->name) + " ?") ==
      MsgYes) {
    // The name is copied before the wait, so the settings change no longer reads it through l.
    const std::string name = l->name;
    updates_->Quiesce();
    // The tree is rebuilt only when WrittenOrTold reports the settings file written; otherwise the
    // list stays.
    if (WrittenOrTold(ctx_.ChangeSettingsFile([&](IniFile& ini) { ListSections(ini).Remove(name); }), this))
      ReloadListsWithWaitPanel();
  }
  tree_->setFocus();
}

void MainWindow::OnDeleteTicker() {
  QTreeWidgetItem* node = tree_->currentItem();
  ListData* l = tree_->ListOf(node);
  TTickerRecord* t = tree_->TickerOf(node);
  if (!l || !t) return;
  if (updates_->Running()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  if (ShowMessage(this, kMsgDeleteTickerAndData, MsgKind::Question) == MsgYes) {
    // No update thread may write this ticker after its data are deleted.
    updates_->Quiesce();
    // Copied out of the record's fixed field, then used for both plug-in calls and the settings
    // change.
    const std::string ticker(FixedText(t->Ticker));
    // The contract's delete answers nothing: data still stored afterwards
    // mean the store refused, and the ticker stays in the list with them.
    const PluginCalls calls(ctx_.plugins);
    calls.Delete(l->Record.FormatIndex, l->dir, ticker);
    // A nonzero first value from Info means data are still stored. The settings are then left
    // untouched and nothing is reloaded.
    if (calls.Info(l->Record.FormatIndex, l->dir, ticker).first != 0) {
      ShowMessageText(this, DeleteRefusedText(ticker), MsgKind::Error);
      tree_->setFocus();
      return;
    }
    const auto removeTicker = [&](IniFile& ini) { ListSections(ini).RemoveTicker(l->name, ticker); };
    if (WrittenOrTold(ctx_.ChangeSettingsFile(removeTicker), this)) ReloadListsWithWaitPanel();
  }
  tree_->setFocus();
}

// Static, so it needs no window; %1 takes the ticker's name.
QString MainWindow::DeleteRefusedText(const std::string& ticker) {
  return QStringLiteral(
             "Модуль формата не удалил данные тикера %1: они остались в папке данных.\n"
             "Тикер остаётся в списке.")
      .arg(QString::fromStdString(ticker));
}

// False also before CreateDialogs has made the window.
bool MainWindow::DownloadRunning() const { return downloadWindow_ && downloadWindow_->Running(); }

void MainWindow::StopDownloadAndWait() {
  // With no window yet there is nothing to stop or wait for.
  if (downloadWindow_) downloadWindow_->StopAndWait();
}
