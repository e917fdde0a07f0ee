// The main window's control of updating: the update and auto-update buttons,
// the schedule's and the display's timers, the run (UpdateRun) and its
// progress in the status bar, the end of a run with the user's commands, and
// the switches of the command line.
#ifndef MIRABAR_APP_UI_UPDATE_CONTROL_H
#define MIRABAR_APP_UI_UPDATE_CONTROL_H

#include <QObject>
#include <QStringList>
#include <functional>

struct AppContext;
class ListTree;
class MainWindow;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class UpdateRun;

class UpdateControl : public QObject {
 public:
  // The run is made at once; the buttons and displays when the window lays
  // out its toolbar and status bar.
  UpdateControl(AppContext& ctx, MainWindow& window, ListTree& tree);
  // The run's destructor stops and joins every worker before the lists go.
  ~UpdateControl() override;

  void AddButtons(QToolBar* bar);
  // The failures' word in the progress panel, the mode and the clock after it.
  void AddStatusDisplays(QHBoxLayout* progressBox, QStatusBar* bar);
  // The progress bar, hidden, first in the progress panel.
  void AddProgressBar(QHBoxLayout* progressBox);

  UpdateRun* run() const { return run_; }
  bool Running() const;
  // Every worker rests: no run and no part of one is going on.
  bool AllResting() const;

  void OnUpdateButton();      // full update, or stop the run in progress
  void OnAutoUpdateButton();  // automatic update on or off
  void OnUpdateList();        // update the selected list
  void OnScheduleTick();      // the automatic update, once a second
  void OnRefreshTick();       // clock, progress and the end of a run, once a second
  // The display's ticks stop while a dialog may change the lists.
  void PauseRefresh();
  void ResumeRefresh();
  // Brings every worker to rest before the tree or the program changes:
  // stop requests, then a local event loop that keeps serving the workers'
  // posts, with input disabled and the wait panel shown.
  void Quiesce();
  bool Quiescing() const { return quiescing_; }
  // A close asked for while the workers are brought to rest comes after.
  void CloseWhenRested() { pendingClose_ = true; }
  // What a stop waits for: the lists whose workers still finish a request.
  QString StoppingText() const;
  // Switches applied once, after start-up.
  void ApplyCommandLine(const QStringList& args);
  // The batch conversion of the command line; closes the window afterwards
  // when asked to, with a non-zero exit status when a ticker failed.
  void RunBatchConversion();
  // Started with a job ("/update", "/convert"): the run does only what it was
  // asked, so no scheduled update starts until the job is done (and none at
  // all when the window closes after it). Set before the message loop runs.
  void SetBatchJob(bool job) { batchJob_ = job; }
  int ExitCode() const { return exitCode_; }  // the program's exit status once the window closes
  // The window closes when the job is done ("/close", "/silent").
  bool closeWhenDone() const { return closeWhenDone_; }
  bool batchJob() const { return batchJob_; }

  // The automatic-update button follows the setting.
  void FollowAutoUpdateSetting();
  // The update button follows the lists once they are loaded: with none it
  // has nothing to start and is greyed.
  void FollowLists();

  QToolButton* updateButton() const { return updateButton_; }
  QToolButton* autoUpdateButton() const { return autoUpdateButton_; }
  QTimer* updateTimer() const { return updateTimer_; }
  QTimer* refreshTimer() const { return refreshTimer_; }
  QProgressBar* progressBar() const { return progressBar_; }
  QLabel* statusFailures() const { return statusFailures_; }
  QLabel* statusMode() const { return statusMode_; }
  QLabel* statusClock() const { return statusClock_; }

 private:
  void ShowRunButton(bool running);
  void EndRun(bool fullRun, bool allowClose);
  void RunUserCommands(bool fullRun, std::function<void()> then);

  AppContext& ctx_;
  MainWindow& window_;
  ListTree& tree_;
  UpdateRun* run_;
  QToolButton* updateButton_ = nullptr;      // full update or stop
  QToolButton* autoUpdateButton_ = nullptr;  // automatic update on/off
  bool greyedWithoutLists_ = false;          // FollowLists greyed the update button
  QTimer* updateTimer_;
  QTimer* refreshTimer_;
  QProgressBar* progressBar_ = nullptr;
  QLabel* statusFailures_ = nullptr;  // how many tickers the last run left behind
  QLabel* statusMode_ = nullptr;
  QLabel* statusClock_ = nullptr;
  bool closeWhenDone_ = false;
  bool convertAfterUpdate_ = false;  // "/update /convert": the conversion follows the update
  bool batchJob_ = false;
  int exitCode_ = 0;
  bool quiescing_ = false;
  bool pendingClose_ = false;
};

#endif
