// The main window's share of updating: starting and stopping runs, the
// schedule, the progress and the end of a run.
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "app/engine/app_context.h"
#include "app/engine/command_line.h"
#include "app/engine/plugin_host.h"
#include "app/engine/program_paths.h"
#include "app/engine/regional_dates.h"
#include "app/engine/settings.h"
#include "app/ui/main_window.h"
#include "app/ui/status_line.h"
#include "app/ui/user_commands.h"
#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"
#include "base/ui/post.h"
#include "plugin_api/date_helpers.h"

// The run is parented to this window. Its four signals go to the window's handlers; the list and
// ticker indexes they carry point into Lists and are checked there before use.
void MainWindow::ConnectUpdates() {
  Updates = new UpdateRun(ctx_.plugins, ctx_.settings, this);
  QObject::connect(Updates, &UpdateRun::nodeChanged, this,
                   [this](const NodeUpdate& u) { ApplyNodeUpdate(u); });
  QObject::connect(
      Updates, &UpdateRun::tickerInfoChanged, this,
      [this](int list, int ticker, const std::string& text) { ApplyTickerInfo(list, ticker, text); });
  QObject::connect(Updates, &UpdateRun::runStarted, this, [this](UpdateRun::Mode mode, bool automatic) {
    progressBar->setMaximum(Updates->Maximum());
    progressBar->setValue(0);
    ShowRunButton(true);
    progressBar->show();
    // A single-list run disables the list button only when serial_get is on; a serial run does so
    // when started by hand or when auto_update_seq is 0. For example, an automatic serial run with
    // auto_update_seq 1 leaves the button enabled, as does any other mode.
    if (mode == UpdateRun::Mode::Single
            ? ctx_.settings.serial_get
            : mode == UpdateRun::Mode::Serial && (!automatic || ctx_.settings.auto_update_seq == 0))
      updateListButton->setEnabled(false);
  });
  QObject::connect(Updates, &UpdateRun::runEnded, this,
                   [this](bool fullRun, bool allowClose) { EndRun(fullRun, allowClose); });
}

bool MainWindow::AllResting() const { return Updates->AllResting(); }

void MainWindow::ApplyNodeUpdate(const NodeUpdate& u) {
  // Out-of-range indexes are dropped before Lists or the tree is touched.
  if (u.list < 0 || static_cast<std::size_t>(u.list) >= Lists.size()) return;
  ListData& l = *Lists[u.list];
  QTreeWidgetItem* node = tree->topLevelItem(u.list);
  if (!node) return;
  const QString name = QString::fromStdString(l.name);
  if (u.listText == NodeUpdate::Plain)
    node->setText(0, name);
  else if (u.listText == NodeUpdate::Progress)
    node->setText(0, QString("%1 [update %2 / %3]").arg(name).arg(u.current + 1).arg(u.tickerCount));
  if (!u.refreshed || u.ticker < 0 || static_cast<std::size_t>(u.ticker) >= l.Tickers.size()) return;
  TTickerRecord& t = l.Tickers[u.ticker];
  // Without values all four fields get kNoValue, so the old figures don't stay on.
  t.Last = u.hasValues ? u.values : TLastValues{kNoValue, kNoValue, kNoValue, kNoValue};
  // The node's text is rewritten only when both the first and the last date are nonzero.
  if (u.first != 0 && u.last != 0)
    node->child(u.ticker)->setText(
        0, QString::fromStdString(TickerNodeText(u.first, u.last, std::string(FixedText(t.Ticker)))));
  // Selecting the current node again shows the new values in the details panel.
  if (tree->currentItem() == node->child(u.ticker)) OnTreeSelection(node->child(u.ticker));
  tree->viewport()->update();
}

void MainWindow::ApplyTickerInfo(int list, int ticker, const std::string& text) {
  if (list < 0 || static_cast<std::size_t>(list) >= Lists.size()) return;
  ListData& l = *Lists[list];
  if (ticker < 0 || static_cast<std::size_t>(ticker) >= l.Tickers.size()) return;
  // Info is a fixed field; the text is copied into it with CopyFixed255.
  CopyFixed255(l.Tickers[ticker].Info, text);
  QTreeWidgetItem* node = tree->topLevelItem(list)->child(ticker);
  if (tree->currentItem() == node) OnTreeSelection(node);
}

void MainWindow::ShowRunButton(bool running) {
  updateButton->setIcon(style()->standardIcon(running ? QStyle::SP_BrowserStop : QStyle::SP_BrowserReload));
  updateButton->setToolTip(MessageText(running ? kMsgCancel : kMsgUpdate));
}

void MainWindow::OnUpdateButton() {
  if (Lists.empty()) return;
  if (!Updates->Running()) {
    Updates->StartFull(false);
    return;
  }
  // Stop, by the mode the run was started in (not as the settings read now).
  updateButton->setEnabled(false);
  ShowRunButton(false);
  if (Updates->RunMode() == UpdateRun::Mode::Serial) updateListButton->setEnabled(true);
  Updates->Stop();
  // The run ends when the requests under way have been answered or timed out.
  progressBar->setFormat(StoppingText());
  progressBar->setTextVisible(true);
}

// Names the lists still waiting for an answer; with none, only the short text shows. One list
// takes the singular word, more take the plural, joined by commas.
QString MainWindow::StoppingText() const {
  QStringList names;
  for (int i : Updates->BusyLists())
    if (static_cast<std::size_t>(i) < Lists.size()) names << QString::fromStdString(Lists[i]->name);
  if (names.isEmpty()) return QStringLiteral("Остановка обновления…");
  return QStringLiteral("Остановка обновления: ожидается ответ на запрос (%1 %2)")
      .arg(names.size() == 1 ? QStringLiteral("список") : QStringLiteral("списки"), names.join(", "));
}

void MainWindow::OnUpdateList() {
  if (Lists.empty()) return;
  QTreeWidgetItem* node = tree->currentItem();
  // A ticker node stands for its list, so the list update works from either level.
  if (node && node->parent()) node = node->parent();
  if (node) Updates->StartList(tree->indexOfTopLevelItem(node));
  tree->setFocus();
}

void MainWindow::OnScheduleTick() {
  // While a command-line job is pending the schedule is not acted on; EndRun and ApplyCommandLine
  // clear BatchJob.
  if (!BatchJob) Updates->OnScheduleTick();
}

void MainWindow::OnRefreshTick() {
  statusClock->setText(DateTimeText(Updates->clock->Now(), UserDates(), kClockDateForm));
  // The clock updates on every tick, the rest only during a run that is not being quiesced.
  if (!UpdateRunning() || Updates->Quiescing()) return;
  // The end of a run comes as an event; the figure is only a display.
  Updates->EndIfAllResting();
  if (!UpdateRunning()) return;
  if (progressBar->isTextVisible()) progressBar->setFormat(StoppingText());
  // Capped one below the maximum, so the bar never looks full before the run ends: progress 40 of
  // maximum 40 shows 39.
  progressBar->setValue(std::min(Updates->Progress(), progressBar->maximum() - 1));
  progressBar->repaint();
}

void MainWindow::RunUserCommands(bool fullRun, std::function<void()> then) {
  bool run = false;
  // auto_run_after 1 runs the commands after every run, 0 only after a full run with auto_update
  // on; other values never run them.
  if (ctx_.settings.auto_run) {
    if (ctx_.settings.auto_run_after == 1)
      run = true;
    else if (ctx_.settings.auto_run_after == 0)
      run = fullRun && ctx_.settings.auto_update;
  }
  // Commands that someone else could have put into the settings never run.
  if (run && (ctx_.settingsCommandsRefused ||
              (!ctx_.settings.auto_run_cmd.isEmpty() && !OnlyOwnerCanChange(ctx_.settingsPath)))) {
    std::fprintf(stderr, "mb: %s or its folder is writable by others or not ours; its commands do not run\n",
                 ctx_.settingsPath.c_str());
    run = false;
  }
  // Without commands, then runs here at once; otherwise it goes to RunCommands together with the
  // commands.
  if (!run || ctx_.settings.auto_run_cmd.isEmpty()) {
    if (then) then();
    return;
  }
  RunCommands(ctx_.settings.auto_run_cmd, ctx_.settings.auto_run_shell, ctx_.settings.auto_run_wite,
              std::move(then));
}

void MainWindow::EndRun(bool fullRun, bool allowClose) {
  // A batch run tells cron what it left behind: a line each, and its status.
  const std::vector<TickerFailure>& failures = Updates->Failures();
  ShowFailures(statusFailures, failures);
  if (CloseWhenDone) {
    for (const TickerFailure& f : failures)
      std::fprintf(stderr, "mb /update: %s\n", FailureLine(f).toUtf8().constData());
    std::fflush(stderr);
    // Any failure sets the exit code to 1; with none it keeps the value it had.
    if (!failures.empty()) ExitCode = 1;
  }
  progressBar->setValue(0);
  progressBar->setTextVisible(false);
  progressBar->hide();
  ShowRunButton(false);
  updateButton->setEnabled(true);
  updateListButton->setEnabled(true);
  // After any end the list nodes show their plain names.
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    tree->topLevelItem(i)->setText(0, QString::fromStdString(Lists[i]->name));
  // The commands can finish after the window is gone; the QPointer then turns the follow-up into
  // nothing.
  QPointer<MainWindow> self(this);
  RunUserCommands(fullRun, [self, allowClose] {
    if (!self) return;
    // Conversion goes first and decides on closing itself. Without it a batch window closes; a
    // window that stays clears BatchJob. With allowClose false and CloseWhenDone true, nothing
    // happens here.
    if (allowClose && self->ConvertAfterUpdate) {
      self->ConvertAfterUpdate = false;
      self->RunBatchConversion();
    } else if (allowClose && self->CloseWhenDone) {
      self->close();
    } else if (!self->CloseWhenDone) {
      self->BatchJob = false;  // a window that stays takes up its schedule
    }
  });
}

void MainWindow::Quiesce() {
  // Already at rest: timers, panel and input stay as they are.
  if (AllResting()) return;
  quiescing_ = true;
  UpdateTimer->stop();
  RefreshTimer->stop();
  // The wait can last a request's time-out: the panel says what it waits for.
  QTimer awaited;
  auto sayAwaited = [this] {
    if (stepLabel_) stepLabel_->setText(StoppingText());
  };
  QObject::connect(&awaited, &QTimer::timeout, this, sayAwaited);
  sayAwaited();
  // The text is said again every 500 ms, as the busy lists empty.
  awaited.start(500);
  ShowWaitPanel(true);
  centralWidget()->setEnabled(false);
  toolBar->setEnabled(false);
  // The central widget and toolbar stay disabled for the whole wait, so no input can start new
  // work.
  Updates->WaitUntilResting();
  awaited.stop();
  centralWidget()->setEnabled(true);
  toolBar->setEnabled(true);
  ShowWaitPanel(false);
  quiescing_ = false;
  RefreshTimer->start();
  // The refresh timer always restarts; the update timer only while auto-update is checked.
  if (autoUpdateButton->isChecked()) UpdateTimer->start();
  // A close asked for during the wait comes once the caller's change is done.
  if (pendingClose_) {
    pendingClose_ = false;
    // A zero-delay timer lets the caller finish its change before close runs.
    QTimer::singleShot(0, this, [this] { close(); });
  }
}

void MainWindow::ApplyCommandLine(const QStringList& args) {
  const Switches sw = ParseSwitches(args);
  // "/close" and "/silent" count only with a job to do.
  const bool silent = sw.silent && sw.Job();
  if (sw.tray) MinimizeApplication();
  CloseWhenDone = (sw.close || sw.silent) && sw.Job();
  BatchJob = sw.Job();
  if (silent) ctx_.settings.hide_in_tray = false;  // for this run; the file keeps its value
  if (sw.update && !Lists.empty()) {
    ConvertAfterUpdate = sw.convert;
    // Lists is not empty, so this starts a full run rather than returning early.
    OnUpdateButton();
    return;
  }
  // Nothing to update: the conversion, or the end of a batch run, comes at
  // once instead of waiting forever.
  if (sw.convert)
    RunBatchConversion();
  else if (sw.update && CloseWhenDone)
    QTimer::singleShot(0, this, [this] { this->close(); });
  else
    BatchJob = false;
}

void MainWindow::SetConverter(ConverterFn converter) {
  converter_ = std::move(converter);
  converterButton->setEnabled(static_cast<bool>(converter_));
  // Earlier connections from this button to this window are removed first, so repeated calls don't
  // stack handlers.
  QObject::disconnect(converterButton, &QToolButton::clicked, this, nullptr);
  QObject::connect(converterButton, &QToolButton::clicked, this, [this] { OnConverterButton(); });
}

void MainWindow::OnConverterButton() {
  if (converter_) converter_(false, false);
}

void MainWindow::RunBatchConversion() {
  // A missing converter counts as a failed conversion: exit code 1.
  const bool converted = converter_ && converter_(true, CloseWhenDone);
  if (!converted) ExitCode = 1;
  if (CloseWhenDone)
    close();
  else
    BatchJob = false;
}
