// The main window's share of updating: starting and stopping runs, the
// schedule, the progress and the end of a run.
#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

#include "dialog_support.h"
#include "status_line.h"
#include "program_paths.h"
#include "command_line.h"
#include "main_window.h"
#include "plugin_host.h"
#include "user_commands.h"
#include "settings.h"
#include "date_helpers.h"
#include "messages.h"
#include "post.h"

void MainWindow::ConnectUpdates() {
  Updates = new UpdateRun(Plugins(), this);
  QObject::connect(Updates, &UpdateRun::nodeChanged, this, [this](const NodeUpdate& u) { ApplyNodeUpdate(u); });
  QObject::connect(Updates, &UpdateRun::tickerInfoChanged, this,
                   [this](int list, int ticker, const std::string& text) { ApplyTickerInfo(list, ticker, text); });
  QObject::connect(Updates, &UpdateRun::runStarted, this, [this](UpdateRun::Mode mode, bool automatic) {
    ProgressBar1->setMaximum(Updates->Maximum());
    ProgressBar1->setValue(0);
    ShowRunButton(true);
    ProgressBar1->show();
    if (mode == UpdateRun::Mode::Single ? Settings.serial_get
                                         : mode == UpdateRun::Mode::Serial &&
                                               (!automatic || Settings.auto_update_seq == 0))
      BitBtn01->setEnabled(false);
  });
  QObject::connect(Updates, &UpdateRun::runEnded, this,
                   [this](bool fullRun, bool allowClose) { EndRun(fullRun, allowClose); });
}

bool MainWindow::AllResting() const { return Updates->AllResting(); }

void MainWindow::ApplyNodeUpdate(const NodeUpdate& u) {
  if (u.list < 0 || static_cast<std::size_t>(u.list) >= Lists.size()) return;
  ListData& l = *Lists[u.list];
  QTreeWidgetItem* node = TreeView1->topLevelItem(u.list);
  if (!node) return;
  const QString name = QString::fromStdString(l.name);
  if (u.listText == NodeUpdate::Plain)
    node->setText(0, name);
  else if (u.listText == NodeUpdate::Progress)
    node->setText(0, QString("%1 [update %2 / %3]").arg(name).arg(u.current + 1).arg(u.tickerCount));
  if (!u.refreshed || u.ticker < 0 || static_cast<std::size_t>(u.ticker) >= l.Tickers.size()) return;
  TTickerRecord& t = l.Tickers[u.ticker];
  t.Last = u.hasValues ? u.values : TLastValues{kNoValue, kNoValue, kNoValue, kNoValue};
  if (u.first != 0 && u.last != 0)
    node->child(u.ticker)->setText(
        0, QString::fromStdString(TickerNodeText(u.first, u.last, std::string(FixedText(t.Ticker)))));
  if (TreeView1->currentItem() == node->child(u.ticker)) TreeView1Change(node->child(u.ticker));
  TreeView1->viewport()->update();
}

void MainWindow::ApplyTickerInfo(int list, int ticker, const std::string& text) {
  if (list < 0 || static_cast<std::size_t>(list) >= Lists.size()) return;
  ListData& l = *Lists[list];
  if (ticker < 0 || static_cast<std::size_t>(ticker) >= l.Tickers.size()) return;
  CopyFixed255(l.Tickers[ticker].Info, text);
  QTreeWidgetItem* node = TreeView1->topLevelItem(list)->child(ticker);
  if (TreeView1->currentItem() == node) TreeView1Change(node);
}

void MainWindow::ShowRunButton(bool running) {
  ToolButton1->setIcon(style()->standardIcon(running ? QStyle::SP_BrowserStop : QStyle::SP_BrowserReload));
  ToolButton1->setToolTip(MessageText(running ? 102 : 101));
}


void MainWindow::ToolButton1Click() {
  if (Lists.empty()) return;
  if (!Updates->Running()) {
    Updates->StartFull(false);
    return;
  }
  // Stop, by the mode the run was started in (not as the settings read now).
  ToolButton1->setEnabled(false);
  ShowRunButton(false);
  if (Updates->RunMode() == UpdateRun::Mode::Serial) BitBtn01->setEnabled(true);
  Updates->Stop();
}

void MainWindow::BitBtn01Click() {
  if (Lists.empty()) return;
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (node && node->parent()) node = node->parent();
  if (node) Updates->StartList(TreeView1->indexOfTopLevelItem(node));
  TreeView1->setFocus();
}


void MainWindow::UpdateTimerTimer() { Updates->OnScheduleTick(); }

void MainWindow::RefreshTimerTimer() {
  StatusClock->setText(QDateTime::currentDateTime().toString("hh:mm:ss dd/MM/yy"));
  if (!UpdateRunning() || Updates->Quiescing()) return;
  // The end of a run comes as an event; the figure is only a display.
  Updates->EndIfAllResting();
  if (!UpdateRunning()) return;
  ProgressBar1->setValue(std::min(Updates->Progress(), ProgressBar1->maximum() - 1));
  ProgressBar1->repaint();
}

void MainWindow::RunUserCommands(bool fullRun, std::function<void()> then) {
  bool run = false;
  if (Settings.auto_run) {
    if (Settings.auto_run_after == 1)
      run = true;
    else if (Settings.auto_run_after == 0)
      run = fullRun && Settings.auto_update;
  }
  if (!run || Settings.auto_run_cmd.isEmpty()) {
    if (then) then();
    return;
  }
  RunCommands(Settings.auto_run_cmd, Settings.auto_run_shell, Settings.auto_run_wite, std::move(then));
}

void MainWindow::EndRun(bool fullRun, bool allowClose) {
  ProgressBar1->setValue(0);
  ProgressBar1->hide();
  ShowRunButton(false);
  ToolButton1->setEnabled(true);
  BitBtn01->setEnabled(true);
  // After any end the list nodes show their plain names.
  for (int i = 0; i < TreeView1->topLevelItemCount(); ++i)
    TreeView1->topLevelItem(i)->setText(0, QString::fromStdString(Lists[i]->name));
  QPointer<MainWindow> self(this);
  RunUserCommands(fullRun, [self, allowClose] {
    if (!self || !allowClose) return;
    if (self->ConvertAfterUpdate) {
      self->ConvertAfterUpdate = false;
      self->RunBatchConversion();
    } else if (self->CloseWhenDone) {
      self->close();
    }
  });
}

void MainWindow::Quiesce() {
  if (AllResting()) return;
  quiescing_ = true;
  UpdateTimer->stop();
  RefreshTimer->stop();
  const int busy = Updates->FirstBusyList();
  if (busy >= 0 && StatusLabel)
    StatusLabel->setText(QString::fromStdString("stop update: " + Lists[busy]->name));
  ShowWaitPanel(true);
  centralWidget()->setEnabled(false);
  ToolBar1->setEnabled(false);
  Updates->WaitUntilResting();
  centralWidget()->setEnabled(true);
  ToolBar1->setEnabled(true);
  ShowWaitPanel(false);
  quiescing_ = false;
  RefreshTimer->start();
  if (ToolButton2->isChecked()) UpdateTimer->start();
}

void MainWindow::ApplyCommandLine(const QStringList& args) {
  const Switches sw = ParseSwitches(args);
  // "/close" and "/silent" count only with a job to do.
  const bool silent = sw.silent && sw.Job();
  if (sw.tray) MinimizeApplication();
  CloseWhenDone = (sw.close || sw.silent) && sw.Job();
  if (silent) Settings.hide_in_tray = false;  // for this run; the file keeps its value
  if (sw.update && !Lists.empty()) {
    ConvertAfterUpdate = sw.convert;
    ToolButton1Click();
    return;
  }
  // Nothing to update: the conversion, or the end of a batch run, comes at
  // once instead of waiting forever.
  if (sw.convert)
    RunBatchConversion();
  else if (sw.update && CloseWhenDone)
    QTimer::singleShot(0, this, [this] { this->close(); });
}

void MainWindow::SetConverter(ConverterFn converter) {
  converter_ = std::move(converter);
  ToolButton5->setEnabled(static_cast<bool>(converter_));
  QObject::disconnect(ToolButton5, &QToolButton::clicked, this, nullptr);
  QObject::connect(ToolButton5, &QToolButton::clicked, this, [this] { ToolButton5Click(); });
}

void MainWindow::ToolButton5Click() {
  if (converter_) converter_(false, false);
}

void MainWindow::RunBatchConversion() {
  const bool converted = converter_ && converter_(true, CloseWhenDone);
  if (!converted) ExitCode = 1;
  if (CloseWhenDone) close();
}
