// The state of the program's update runs: the workers of the loaded lists
// (one ListUpdateWorker per list and the UpdateSequencer), how the run in
// progress was started, its progress, its end, and the schedule's tick.
//
// Lives on the UI thread. Workers report values tagged with the generation of
// the lists; a report of an older generation is dropped. Reports wait in one
// queue that the UI thread takes in a turn of its own a few milliseconds after
// the first of them, so that a run of thousands of tickers does not wake it
// for each one; a worker's rest is taken at once. A run ends when every worker
// rests, noticed when the last one reports its rest: an event, not a poll.
// Windows observe the run through the signals.
#ifndef MIRABAR_APP_ENGINE_UPDATE_RUN_H
#define MIRABAR_APP_ENGINE_UPDATE_RUN_H

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/list_update_worker.h"
#include "app/engine/lists.h"
#include "app/engine/schedule.h"
#include "app/engine/update_sequencer.h"
#include "base/clock.h"

class PluginHost;
struct ProgramSettings;

class UpdateRun : public QObject, private UpdateSink {
  Q_OBJECT

 public:
  enum class Mode { None, Serial, Parallel, Single };

  // settings: the run's mode and the schedule read them when they act, the
  // workers when they are made and as they run.
  UpdateRun(const PluginHost& host, const ProgramSettings& settings, QObject* parent = nullptr);
  // Stops every worker, waits until they rest and joins them.
  ~UpdateRun() override;

  // New workers for lists, which the caller keeps alive and unchanged until
  // the next Rebuild or Clear. Only while every worker rests.
  void Rebuild(ListTable& lists);
  // The same in two halves: the workers are made at once and read their
  // tickers' stored state on a helper thread while the caller goes on (with
  // the forms of start-up, say); FinishRebuild waits for the reads and hands
  // what they found to the tree, in list order, as Rebuild would have. A run,
  // a Clear and Workers() finish a pending rebuild first.
  // runFollows: a full run starts right after and nothing shows the tree
  // before it (a silent "/update"), so the lists it covers are not read here:
  // the run reads each ticker's state as it reaches it, and reports it.
  // When it covers every list (nothing to read), its workers start here, a
  // head start on the forms the caller makes next; the StartFull that
  // follows begins the run around them (see StartFull).
  void StartRebuild(ListTable& lists, bool runFollows = false);
  void FinishRebuild();
  void Clear();

  // A full run (serially through the sequencer when serial_get is set, else
  // every checked list at once); false when there is nothing to run, a run is
  // in progress or the workers are being brought to rest. After a head start
  // the workers already run (or have done): the run begins around them, with
  // what they have reported and the failures they have found, and ends from
  // the event loop at once when they all rest.
  bool StartFull(bool automatic);
  // A run of list i alone; false as above.
  bool StartList(int i);
  // Stops the run by the mode it was started in.
  void Stop();
  // Stop requests to every worker, whatever the run.
  void RequestStopAll();
  // Serves posts in a local event loop (no user input) until every worker
  // rests; a run in progress then ends without closing the program.
  void WaitUntilResting();

  // Ends the run when every worker rests; the last rest's post does the same,
  // this serves a caller that has seen the workers rest before that post.
  void EndIfAllResting();
  // Once a second: starts an automatic run when it is due (never joining a
  // run in progress; the first tick after its end starts it).
  void OnScheduleTick();
  // The schedule starts now: the first periodic run comes a period later.
  void ResetSchedule();
  // The next time of the time-window mode, from now.
  void RenewNextUpdate();

  bool Running() const { return mode_ != Mode::None; }
  Mode RunMode() const { return mode_; }
  bool AllResting() const;
  bool Quiescing() const { return quiescing_; }
  // Tickers done in the run in progress, and the figure it goes to.
  int Progress() const;
  int Maximum() const { return maximum_; }
  int TotalTickers() const { return totalTickers_; }
  // The lists whose workers are busy, in list order.
  std::vector<int> BusyLists() const;
  // The tickers the last run could not bring up to date, in list order; set
  // when a run ends, cleared when the next begins.
  const std::vector<TickerFailure>& Failures() const { return failures_; }

  std::vector<std::unique_ptr<ListUpdateWorker>>& Workers() {
    FinishRebuild();
    return workers_;
  }
  UpdateSequencer* Sequencer() { return sequencer_.get(); }

  // Tests replace the clock and the workers' pauses (before Rebuild).
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  std::shared_ptr<Sleeper> sleeper;
  // The schedule's state.
  std::int64_t lastAutoUpdate = 0;
  TDateTime nextUpdateAt = 0;

 signals:
  void runStarted(UpdateRun::Mode mode, bool automatic);
  // The run is over: every worker rests. allowClose is false when it ended
  // because the workers were brought to rest for a change of the lists.
  void runEnded(bool fullRun, bool allowClose);
  void nodeChanged(const NodeUpdate& u);
  void tickerInfoChanged(int list, int ticker, const std::string& text);

 private:
  void NodeChanged(const NodeUpdate& u) override;
  void TickerInfo(int list, int ticker, const std::string& text) override;
  void TickerInfos(int list, std::vector<std::pair<int, std::string>> texts) override;
  void Rested() override;
  template <typename F>
  void Deliver(F apply);
  // Queues a report for the UI thread; now: taken at once, with those before it.
  // rest: a worker's rest, which after the reports taken with it may end the run.
  void Report(std::function<void()> report, bool now, bool rest = false);
  void TakeReports();
  // Applies every queued report in order; true when a rest was among them.
  bool DeliverQueued();
  void End(bool allowClose);
  // startedAhead: every worker was started with the rebuild (a head start):
  // what they have found belongs to this run and is kept.
  void Begin(Mode mode, int maximum, bool automatic, bool startedAhead = false);
  // The workers' part of a full run: false when none of them was started.
  bool StartWorkers(Mode mode);

  struct PendingReads;

  const PluginHost& host_;
  const ProgramSettings& settings_;
  std::vector<std::unique_ptr<ListUpdateWorker>> workers_;
  std::unique_ptr<PendingReads> pending_;  // the reads of a started rebuild
  std::unique_ptr<UpdateSequencer> sequencer_;
  Mode mode_ = Mode::None;
  int maximum_ = 0;
  int totalTickers_ = 0;
  int generation_ = 0;
  bool quiescing_ = false;
  // The mode of a full run whose workers StartRebuild started (all of them).
  std::optional<Mode> headStart_;
  std::vector<TickerFailure> failures_;
  std::function<void()> wake_;
  struct QueuedReport {
    std::function<void()> apply;
    bool rest = false;
  };
  std::mutex reportsMu_;
  std::vector<QueuedReport> reports_;
  bool takePending_ = false;  // a turn to take the reports is on its way
  // One gathering at a time: a timer per post would let the pending ones
  // fire one after another and take the reports almost one by one.
  QTimer gatherTimer_;
};

#endif
