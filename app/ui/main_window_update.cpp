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

namespace {

// Worker news reaches the tree as queued calls carrying values, tagged with
// the tree's generation; the workers never wait for the UI.
class FormSink : public UpdateSink {
 public:
  FormSink(MainWindow* form, int generation) : form_(form), generation_(generation) {}
  void NodeChanged(const NodeUpdate& u) override {
    Deliver([u](MainWindow* f) { f->ApplyNodeUpdate(u); });
  }
  void TickerInfo(int list, int ticker, const std::string& text) override {
    Deliver([=](MainWindow* f) { f->ApplyTickerInfo(list, ticker, text); });
  }
  void Rested() override {
    PostToUi(form_, [f = form_] { f->OnWorkerRested(); });
  }

 private:
  template <typename F>
  void Deliver(F apply) {
    if (QThread::currentThread() == form_->thread()) {
      apply(form_);
      return;
    }
    PostToUi(form_, [f = form_, g = generation_, apply] {
      if (g == f->TreeGeneration) apply(f);
    });
  }
  MainWindow* form_;
  int generation_;
};

}  // namespace

void MainWindow::CreateThreads() {
  ++TreeGeneration;
  sink_ = std::make_unique<FormSink>(this, TreeGeneration);
  std::vector<ListUpdateWorker*> downs;
  for (std::size_t i = 0; i < Lists.size(); ++i) {
    UpdateThreads.push_back(std::make_unique<ListUpdateWorker>(static_cast<int>(i), *Lists[i], Plugins(),
                                                    *sink_, EngineSleeper));
    downs.push_back(UpdateThreads.back().get());
  }
  SequencingThread = std::make_unique<UpdateSequencer>(std::move(downs), *sink_);
}

// Only ever called when every worker rests: the joins return at once. The
// sequencing thread goes first, since it borrows the update threads.
void MainWindow::DestroyThreads() {
  if (SequencingThread) SequencingThread->terminateAndJoin();
  SequencingThread.reset();
  for (auto& d : UpdateThreads) d->terminateAndJoin();
  UpdateThreads.clear();
  ++TreeGeneration;
}

bool MainWindow::AllResting() const {
  if (SequencingThread && !SequencingThread->isResting()) return false;
  return std::all_of(UpdateThreads.begin(), UpdateThreads.end(),
                     [](const auto& d) { return d->isResting(); });
}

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
  ToolButton1->setProperty("running", running);
}

bool MainWindow::StartFullUpdate(bool automatic) {
  if (quiescing_ || Lists.empty()) return false;
  ProgressBar1->setMaximum(std::max(TotalTickers, 1));
  ProgressBar1->setValue(0);
  ShowRunButton(true);
  ProgressBar1->show();
  SingleListRun = false;
  if (Settings.serial_get) {
    Mode = RunMode::Serial;
    if (!automatic || Settings.auto_update_seq == 0) BitBtn01->setEnabled(false);
    SequencingThread->StartUpdate();
  } else {
    Mode = RunMode::Parallel;
    for (auto& d : UpdateThreads)
      if (d->isResting() && d->IsChecked()) d->StartUpdate();
  }
  return true;
}

void MainWindow::ToolButton1Click() {
  if (Lists.empty()) return;
  if (!ToolButton1->property("running").toBool()) {
    StartFullUpdate(false);
    return;
  }
  // Stop, by the mode the run was started in (not as the settings read now).
  ToolButton1->setEnabled(false);
  ShowRunButton(false);
  if (Mode == RunMode::Serial) {
    SequencingThread->StopUpdate();
    BitBtn01->setEnabled(true);
  }
  for (auto& d : UpdateThreads)
    if (!d->isResting()) d->StopUpdate();
}

void MainWindow::BitBtn01Click() {
  if (Lists.empty() || quiescing_) return;
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (node && node->parent()) node = node->parent();
  if (!ToolButton1->property("running").toBool() && node) {
    const int i = TreeView1->indexOfTopLevelItem(node);
    ShowRunButton(true);
    ProgressBar1->setMaximum(std::max(UpdateThreads[i]->FTickerCount, 1));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    if (Settings.serial_get) BitBtn01->setEnabled(false);
    UpdateThreads[i]->StartUpdate();
    SingleListRun = true;
    Mode = RunMode::Single;
  }
  TreeView1->setFocus();
}

void MainWindow::UpdateTimerTimer() {
  if (Lists.empty() || !Settings.auto_update) return;
  // An automatic start never joins a run in progress; the schedule keeps its
  // values, so the first tick after the end starts it.
  if (UpdateRunning() || quiescing_) return;
  if (Settings.auto_update_seq == 0) {
    const std::int64_t now = EngineClock->steadySeconds();
    if (now - LastAutoUpdate >= Settings.auto_update_period) {
      StartFullUpdate(true);
      LastAutoUpdate = now;
    }
  } else if (Settings.auto_update_seq == 1) {
    const TDateTime now = EngineClock->now();
    const TDateTime r1 = Settings.auto_update_time_range1, r2 = Settings.auto_update_time_range2;
    const TimeWindow w = WindowAt(now, r1, r2);
    // The window follows the date: a next time that does not belong to this
    // window (an earlier day's, or one left by a clock set back) is renewed.
    if (NextUpdateAt < w.start || NextUpdateAt > w.end)
      NextUpdateAt = NextUpdateTime(now, r1, r2, Settings.auto_update_time, Settings.auto_update_time_int);
    if (now > w.start && now < w.end && now >= NextUpdateAt) {
      StartFullUpdate(true);
      NextUpdateAt = NextUpdateTime(now, r1, r2, Settings.auto_update_time,
                                    Settings.auto_update_time_int, true);
    }
  }
}

void MainWindow::RefreshTimerTimer() {
  StatusClock->setText(QDateTime::currentDateTime().toString("hh:mm:ss dd/MM/yy"));
  if (!UpdateRunning() || quiescing_) return;
  // A run has ended when every thread rests; the figure is only a display.
  if (AllResting()) {
    EndRun(true);
    return;
  }
  int position = 0;
  if (Mode == RunMode::Single) {
    for (auto& d : UpdateThreads)
      if (!d->isResting()) {
        position = d->GetProgress();
        break;
      }
  } else if (Mode == RunMode::Serial) {
    position = SequencingThread->isResting() ? TotalTickers : SequencingThread->GetProgress();
  } else {
    for (auto& d : UpdateThreads) position += d->isResting() ? d->FTickerCount : d->GetProgress();
  }
  ProgressBar1->setValue(std::min(position, ProgressBar1->maximum() - 1));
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

void MainWindow::EndRun(bool allowClose) {
  const bool fullRun = Mode != RunMode::Single;
  ProgressBar1->setValue(0);
  ProgressBar1->hide();
  ShowRunButton(false);
  ToolButton1->setEnabled(true);
  BitBtn01->setEnabled(true);
  SingleListRun = false;
  Mode = RunMode::None;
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
  if (SequencingThread) SequencingThread->StopUpdate();
  for (auto& d : UpdateThreads) d->StopUpdate();
  for (std::size_t i = 0; i < UpdateThreads.size(); ++i)
    if (!UpdateThreads[i]->isResting()) {
      if (StatusLabel) StatusLabel->setText(QString::fromStdString("stop update: " + Lists[i]->name));
      break;
    }
  ShowWaitPanel(true);
  centralWidget()->setEnabled(false);
  ToolBar1->setEnabled(false);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (AllResting()) loop.quit();
  });
  restedHook_ = [&] {
    if (AllResting()) loop.quit();
  };
  poll.start(100);
  if (!AllResting()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  poll.stop();
  restedHook_ = nullptr;
  // Posts that arrived while waiting are applied before the tree changes.
  QCoreApplication::sendPostedEvents(this);
  centralWidget()->setEnabled(true);
  ToolBar1->setEnabled(true);
  ShowWaitPanel(false);
  if (UpdateRunning()) EndRun(false);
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
