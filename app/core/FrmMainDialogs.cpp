// The main window's share of the dialogs of lists and tickers: the buttons
// that open them and the refresh of the tree after a period download.
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "DialogSupport.h"
#include "DlgGroupSet.h"
#include "DlgRename.h"
#include "FrmDownload.h"
#include "FrmMain.h"
#include "PluginHost.h"
#include "messages.h"

// The dialogs share the bound plug-ins; the buttons that CreateForm left disabled are enabled here
// only once their handlers are connected.
void TFormMain::CreateDialogs() {
  GroupSetDlg = new TGroupSetDlg(this, Plugins());
  RenameDlg = new TRenameDlg(this, Plugins());
  FormDown = new TFormDown(this, Plugins(), EngineSleeper);
  NewTikerDlg = new TNewTikerDlg(this, Plugins());
  auto on = [this](QAbstractButton* b, void (TFormMain::*handler)()) {
    QObject::connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    b->setEnabled(true);
  };
  on(ToolButton4, &TFormMain::ToolButton4Click);
  on(BitBtn02, &TFormMain::BitBtn02Click);
  on(BitBtn04, &TFormMain::BitBtn04Click);
  on(BitBtn11, &TFormMain::BitBtn11Click);
  on(BitBtn14, &TFormMain::BitBtn14Click);
}

namespace {
// A ticker node's parent is its list node; a top-level node, or null, comes back as it is.
QTreeWidgetItem* ListNode(QTreeWidgetItem* node) {
  return node && node->parent() ? node->parent() : node;
}
}  // namespace

void TFormMain::ToolButton4Click() {
  // A running update only brings an informational message; the dialog still opens.
  if (UpdateRunning()) ShowMessage(this, 100, MsgKind::Info);
  // The timer is stopped while the modal dialog runs and restarted whatever its outcome.
  RefreshTimer->stop();
  if (GroupSetDlg->Execute(TGroupSetDlg::AddMode, nullptr)) ReloadListsWithWaitPanel();
  RefreshTimer->start();
}

void TFormMain::BitBtn02Click() {
  QTreeWidgetItem* node = ListNode(TreeView1->currentItem());
  if (!ListOf(node)) return;
  if (UpdateRunning()) ShowMessage(this, 100, MsgKind::Info);
  RefreshTimer->stop();
  if (GroupSetDlg->Execute(TGroupSetDlg::EditMode, node)) ReloadListsWithWaitPanel();
  RefreshTimer->start();
  TreeView1->setFocus();
}

namespace {
// The period download of a list or a ticker node, after the question, and
// the refresh of what it wrote.
void PeriodDownload(TFormMain& f, QTreeWidgetItem* node) {
  if (f.UpdateRunning()) ShowMessage(&f, 100, MsgKind::Info);
  // ShowFor returns only when the download window closes, so the refresh reads what the download
  // wrote.
  if (ShowMessage(&f, 104, MsgKind::Question) == MsgYes) {
    f.FormDown->ShowFor(node);
    f.RefreshAfterDownload(node);
  }
  f.TreeView1->setFocus();
}
}  // namespace

// Works on the list even when one of its tickers is selected.
void TFormMain::BitBtn04Click() {
  QTreeWidgetItem* node = ListNode(TreeView1->currentItem());
  if (ListOf(node)) PeriodDownload(*this, node);
}

void TFormMain::BitBtn14Click() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (TickerOf(node)) PeriodDownload(*this, node);
}

void TFormMain::BitBtn11Click() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!TickerOf(node)) return;
  if (UpdateRunning()) ShowMessage(this, 100, MsgKind::Info);
  RefreshTimer->stop();
  // A renamed ticker gets its node's details shown again.
  if (RenameDlg->Execute(node)) TreeView1Change(node);
  RefreshTimer->start();
  TreeView1->setFocus();
}

void TFormMain::RefreshAfterDownload(QTreeWidgetItem* node) {
  const TListData* l = ListOf(node);
  // A list without a format has nothing stored to read back.
  if (!l || l->Record.FormatIndex == kNoIndex) return;
  const int list = node->data(0, ListIndexRole).toInt();
  // A negative index means every ticker; a node with index 3 refreshes only t == 3.
  const int only = node->data(0, TickerIndexRole).toInt();
  for (int t = 0; t < static_cast<int>(l->Tickers.size()); ++t) {
    if (only >= 0 && t != only) continue;
    const StoredState s = ReadStoredState(Plugins(), l->Record.FormatIndex, l->dir,
                                          std::string(FixedText(l->Tickers[t].Ticker)));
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

// False before CreateDialogs has made the window.
bool TFormMain::DownloadRunning() const { return FormDown && FormDown->Running(); }

void TFormMain::StopDownloadAndWait() {
  if (FormDown) FormDown->StopAndWait();
}
