/*
 * Drives updating from the main window. It owns the UpdateRun, forwards the run's node and ticker
 * signals to the tree, and mirrors the start and end of a run in the update button, progress bar
 * and details panel. Two one-second timers restart themselves after each tick: the schedule timer
 * only while auto update is checked, and neither timer while quiescing. EndRun shows the failures
 * and runs the user's commands, then continues a batch job by converting, closing the window or
 * handing over to the schedule. The buttons and displays must be added before the run or the
 * timers fire, since their slots use them without checks.
 */
#include "app/ui/update_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

#include "app/engine/app_context.h"
#include "app/engine/command_line.h"
#include "app/engine/program_paths.h"
#include "app/engine/regional_dates.h"
#include "app/engine/update_run.h"
#include "app/ui/details_panel.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/status_line.h"
#include "app/ui/tool_button.h"
#include "app/ui/tool_launcher.h"
#include "app/ui/user_commands.h"
#include "base/ui/messages.h"
#include "plugin_api/date_helpers.h"

UpdateControl::UpdateControl(AppContext& ctx, MainWindow& window, ListTree& tree)
    : QObject(&window), ctx_(ctx), window_(window), tree_(tree) {
  // The run is parented to this object but deleted in the destructor's body, so it goes before Qt
  // deletes the other children.
  run_ = new UpdateRun(ctx_.plugins, ctx_.settings, this);
  QObject::connect(run_, &UpdateRun::nodeChanged, this,
                   [this](const NodeUpdate& u) { tree_.ApplyNodeUpdate(u); });
  QObject::connect(
      run_, &UpdateRun::tickerInfoChanged, this,
      [this](int list, int ticker, const std::string& text) { tree_.ApplyTickerInfo(list, ticker, text); });
  QObject::connect(run_, &UpdateRun::runStarted, this, [this](UpdateRun::Mode mode, bool automatic) {
    progressBar_->setMaximum(run_->Maximum());
    progressBar_->setValue(0);
    ShowRunButton(true);
    progressBar_->show();
    // A single-list run greys the list-update button only when serial_get is set. A serial run
    // greys it when started by hand or when auto_update_seq is 0. For example, an automatic serial
    // run with auto_update_seq 1 leaves the button usable.
    if (mode == UpdateRun::Mode::Single
            ? ctx_.settings.serial_get
            : mode == UpdateRun::Mode::Serial && (!automatic || ctx_.settings.auto_update_seq == 0))
      window_.details()->button(DetailsPanel::UpdateList)->setEnabled(false);
  });
  QObject::connect(run_, &UpdateRun::runEnded, this,
                   [this](bool fullRun, bool allowClose) { EndRun(fullRun, allowClose); });
  updateTimer_ = new QTimer(this);
  updateTimer_->setInterval(1000);
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setInterval(1000);
  QObject::connect(updateTimer_, &QTimer::timeout, this, [this] {
    // Stopped during the tick so it cannot fire again inside it. It restarts only while auto
    // update stays checked and no quiesce is under way, since Quiesce restarts it itself.
    updateTimer_->stop();
    OnScheduleTick();
    if (autoUpdateButton_->isChecked() && !quiescing_) updateTimer_->start();
  });
  QObject::connect(refreshTimer_, &QTimer::timeout, this, [this] {
    refreshTimer_->stop();
    OnRefreshTick();
    if (!quiescing_) refreshTimer_->start();
  });
}

UpdateControl::~UpdateControl() {
  delete run_;
  run_ = nullptr;
}

void UpdateControl::AddButtons(QToolBar* bar) {
  updateButton_ = AddToolButton(bar, QStyle::SP_BrowserReload, "Обновить");
  autoUpdateButton_ = AddToolButton(bar, QStyle::SP_MediaPlay, "Автоматическое обновление");
  // Checkable: its checked state is what turns the automatic update on, see OnAutoUpdateButton.
  autoUpdateButton_->setCheckable(true);
  QObject::connect(updateButton_, &QToolButton::clicked, this, [this] { OnUpdateButton(); });
  QObject::connect(autoUpdateButton_, &QToolButton::clicked, this, [this] { OnAutoUpdateButton(); });
}

void UpdateControl::AddStatusDisplays(QHBoxLayout* progressBox, QStatusBar* bar) {
  statusMode_ = new QLabel("Manual update");
  statusMode_->setFixedWidth(100);
  statusClock_ = new QLabel;
  // After a run the first panel tells how many tickers it left behind.
  statusFailures_ = new QLabel;
  // Plain text, so whatever ShowFailures writes there is not read as rich text.
  statusFailures_->setTextFormat(Qt::PlainText);
  statusFailures_->hide();
  progressBox->addWidget(statusFailures_);
  bar->addPermanentWidget(statusMode_);
  // Stretch 1 lets the clock take the bar's remaining width, while the mode label stays 100 pixels
  // wide.
  bar->addPermanentWidget(statusClock_, 1);
}

void UpdateControl::AddProgressBar(QHBoxLayout* progressBox) {
  progressBar_ = new QProgressBar(progressBox->parentWidget());
  progressBar_->setTextVisible(false);
  // Index 0 places the bar before the failures label added by AddStatusDisplays; stretch 1 lets it
  // take the spare width.
  progressBox->insertWidget(0, progressBar_, 1);
  progressBar_->hide();
}

bool UpdateControl::Running() const { return run_->Running(); }

bool UpdateControl::AllResting() const { return run_->AllResting(); }

void UpdateControl::FollowAutoUpdateSetting() {
  // setChecked emits no clicked signal, so OnAutoUpdateButton is called directly to start or stop
  // the timer and store the setting.
  autoUpdateButton_->setChecked(ctx_.settings.auto_update);
  OnAutoUpdateButton();
}

// The automatic update is on exactly while the button is down; the file keeps
// the dialog's value.
void UpdateControl::OnAutoUpdateButton() {
  const bool on = autoUpdateButton_->isChecked();
  if (on)
    updateTimer_->start();
  else
    updateTimer_->stop();
  statusMode_->setText(on ? "Auto update" : "Manual update");
  ctx_.settings.auto_update = on;
}

void UpdateControl::FollowLists() {
  const bool none = tree_.lists().empty();
  // Greyed only by the lists' absence: a stop's greying stays until its run ends.
  if (none)
    updateButton_->setEnabled(false);
  else if (greyedWithoutLists_)
    updateButton_->setEnabled(true);
  // For example, when the lists are all removed the button is greyed and this is remembered; when
  // lists come back, it is re-enabled only if this method greyed it.
  greyedWithoutLists_ = none;
}

void UpdateControl::ShowRunButton(bool running) {
  updateButton_->setIcon(
      updateButton_->style()->standardIcon(running ? QStyle::SP_BrowserStop : QStyle::SP_BrowserReload));
  updateButton_->setToolTip(MessageText(running ? kMsgCancel : kMsgUpdate));
}

void UpdateControl::OnUpdateButton() {
  // With no lists a click does nothing, neither starting nor stopping.
  if (tree_.lists().empty()) return;
  if (!run_->Running()) {
    run_->StartFull(false);
    return;
  }
  // Stop, by the mode the run was started in (not as the settings read now).
  updateButton_->setEnabled(false);
  ShowRunButton(false);
  if (run_->RunMode() == UpdateRun::Mode::Serial)
    window_.details()->button(DetailsPanel::UpdateList)->setEnabled(true);
  run_->Stop();
  // The run ends when the requests under way have been answered or timed out.
  progressBar_->setFormat(StoppingText());
  progressBar_->setTextVisible(true);
}

QString UpdateControl::StoppingText() const {
  QStringList names;
  // Indexes past the end of the tree's lists are skipped rather than read.
  for (int i : run_->BusyLists())
    if (static_cast<std::size_t>(i) < tree_.lists().size())
      names << QString::fromStdString(tree_.lists()[i]->name);
  if (names.isEmpty()) return QStringLiteral("Остановка обновления…");
  return QStringLiteral("Остановка обновления: ожидается ответ на запрос (%1 %2)")
      .arg(names.size() == 1 ? QStringLiteral("список") : QStringLiteral("списки"), names.join(", "));
}

void UpdateControl::OnUpdateList() {
  if (tree_.lists().empty()) return;
  // The run takes the list's top-level index. Without a current list node nothing starts, but
  // focus still returns to the tree.
  if (QTreeWidgetItem* node = tree_.CurrentListNode()) run_->StartList(tree_.indexOfTopLevelItem(node));
  tree_.setFocus();
}

void UpdateControl::OnScheduleTick() {
  // While a batch job is set, scheduled updates are not started.
  if (!batchJob_) run_->OnScheduleTick();
}

void UpdateControl::OnRefreshTick() {
  // The clock is refreshed on every tick, even when no run is going on.
  statusClock_->setText(DateTimeText(run_->clock->Now(), UserDates(), kClockDateForm));
  if (!run_->Running() || run_->Quiescing()) return;
  // The end of a run comes as an event; the figure is only a display.
  run_->EndIfAllResting();
  if (!run_->Running()) return;
  if (progressBar_->isTextVisible()) progressBar_->setFormat(StoppingText());
  // Capped one below the maximum, so the bar never looks complete before the run ends. For
  // example, with maximum 10 and progress 10 it shows 9.
  progressBar_->setValue(std::min(run_->Progress(), progressBar_->maximum() - 1));
  progressBar_->repaint();
}

void UpdateControl::PauseRefresh() { refreshTimer_->stop(); }

void UpdateControl::ResumeRefresh() {
  // Not while quiescing, since Quiesce restarts the timer itself when its wait ends.
  if (!quiescing_) refreshTimer_->start();
}

void UpdateControl::RunUserCommands(bool fullRun, std::function<void()> then) {
  const ProgramSettings& s = ctx_.settings;
  bool run = false;
  if (s.auto_run) {
    // auto_run_after 1 runs the commands after every run; 0 only after a full run while auto
    // update is on; any other value never.
    if (s.auto_run_after == 1)
      run = true;
    else if (s.auto_run_after == 0)
      run = fullRun && s.auto_update;
  }
  // Commands that someone else could have put into the settings never run.
  if (run && (ctx_.settingsCommandsRefused ||
              (!s.auto_run_cmd.isEmpty() && !OnlyOwnerCanChange(ctx_.settingsPath)))) {
    std::fprintf(stderr, "mb: %s or its folder is writable by others or not ours; its commands do not run\n",
                 ctx_.settingsPath.c_str());
    run = false;
  }
  // The continuation runs at once when no command runs, so EndRun's batch step does not depend on
  // there being commands.
  if (!run || s.auto_run_cmd.isEmpty()) {
    if (then) then();
    return;
  }
  RunCommands(s.auto_run_cmd, s.auto_run_shell, s.auto_run_wite, std::move(then));
}

void UpdateControl::EndRun(bool fullRun, bool allowClose) {
  // A batch run tells cron what it left behind: a line each, and its status.
  const std::vector<TickerFailure>& failures = run_->Failures();
  ShowFailures(statusFailures_, failures);
  if (closeWhenDone_) {
    for (const TickerFailure& f : failures)
      std::fprintf(stderr, "mb /update: %s\n", FailureLine(f).toUtf8().constData());
    std::fflush(stderr);
    // Any failure makes the exit status 1; RunBatchConversion can also set it.
    if (!failures.empty()) exitCode_ = 1;
  }
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);
  progressBar_->hide();
  ShowRunButton(false);
  // Stays greyed if FollowLists greyed it for lack of lists; otherwise the greying from a stop
  // ends here.
  updateButton_->setEnabled(!greyedWithoutLists_);
  window_.details()->button(DetailsPanel::UpdateList)->setEnabled(true);
  tree_.ShowPlainListNames();
  // The continuation may run later from the event loop, so it reaches this object through a
  // QPointer that turns null if it is deleted.
  QPointer<UpdateControl> self(this);
  RunUserCommands(fullRun, [self, allowClose] {
    if (!self) return;
    // With allowClose false the batch steps are skipped. With "/update /convert" the conversion
    // follows the update and then decides about closing.
    if (allowClose && self->convertAfterUpdate_) {
      self->convertAfterUpdate_ = false;
      self->RunBatchConversion();
    } else if (allowClose && self->closeWhenDone_) {
      self->window_.close();
    } else if (!self->closeWhenDone_) {
      self->batchJob_ = false;  // a window that stays takes up its schedule
    }
  });
}

void UpdateControl::Quiesce() {
  // When there is nothing to wait for, the timers and flags stay as they are.
  if (AllResting()) return;
  quiescing_ = true;
  updateTimer_->stop();
  refreshTimer_->stop();
  // The wait can last a request's time-out: the panel says what it waits for.
  QTimer awaited;
  auto sayAwaited = [this] {
    if (QLabel* step = window_.stepLabel()) step->setText(StoppingText());
  };
  QObject::connect(&awaited, &QTimer::timeout, this, sayAwaited);
  sayAwaited();
  awaited.start(500);
  window_.ShowBusy(true);
  run_->WaitUntilResting();
  awaited.stop();
  window_.ShowBusy(false);
  quiescing_ = false;
  // Both timers resume as before the wait; the schedule timer only while auto update is checked.
  refreshTimer_->start();
  if (autoUpdateButton_->isChecked()) updateTimer_->start();
  // A close asked for during the wait comes once the caller's change is done.
  if (pendingClose_) {
    pendingClose_ = false;
    QTimer::singleShot(0, &window_, [this] { window_.close(); });
  }
}

void UpdateControl::ApplyCommandLine(const QStringList& args) {
  const Switches sw = ParseSwitches(args);
  // "/close" and "/silent" count only with a job to do.
  const bool silent = sw.silent && sw.Job();
  if (sw.tray) window_.MinimizeApplication();
  closeWhenDone_ = (sw.close || sw.silent) && sw.Job();
  batchJob_ = sw.Job();
  if (silent) ctx_.settings.hide_in_tray = false;  // for this run; the file keeps its value
  // With lists, the update starts the same way as the button does; convertAfterUpdate_ lets
  // EndRun's continuation start the conversion.
  if (sw.update && !tree_.lists().empty()) {
    convertAfterUpdate_ = sw.convert;
    OnUpdateButton();
    return;
  }
  // Nothing to update: the conversion, or the end of a batch run, comes at
  // once instead of waiting forever.
  if (sw.convert)
    RunBatchConversion();
  else if (sw.update && closeWhenDone_)
    QTimer::singleShot(0, &window_, [this] { window_.close(); });
  else
    batchJob_ = false;
}

void UpdateControl::RunBatchConversion() {
  // Convert gives false when no converter is set or when the conversion reports a failure; either
  // way the exit status becomes 1.
  if (!window_.tools().Convert(true, closeWhenDone_)) exitCode_ = 1;
  if (closeWhenDone_)
    window_.close();
  else
    batchJob_ = false;
}
