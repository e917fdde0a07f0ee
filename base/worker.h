// A thread that runs its work once per start and rests between runs: the base
// of the update threads, the sequencing thread and the period download.
//
// The thread is made by the first start() (a worker whose runs are all made
// by other threads, see claim, never has one) and lives until
// terminateAndJoin, resting or running.
// start() switches it to running before it returns, so nobody ever sees a
// started worker as resting before its run has ended.
// A run ends when Run() returns (or throws); stop requests only ask it to
// return early, and terminateAndJoin is made while the worker rests, so the
// join returns at once.
//
// Threads: start, requestStop, isResting, waitResting and terminateAndJoin may
// be called from any thread, the worker's own included (see terminateAndJoin);
// Run, stopRequested and pause belong to the run.
#ifndef MIRABAR_BASE_WORKER_H
#define MIRABAR_BASE_WORKER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// An interruptible wait. Tests replace it with a fake that a latch releases.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Waits d, or less when cancelled() becomes true; true when the whole time
  // passed, false when cut short. cancelled() is safe to call at any time.
  virtual bool sleepFor(std::chrono::milliseconds d, const std::function<bool()>& cancelled) = 0;
  // Called after something that cancelled() reads has changed.
  virtual void wake() = 0;
};

// The real wait: a condition variable with a deadline.
class ConditionSleeper : public Sleeper {
 public:
  bool sleepFor(std::chrono::milliseconds d, const std::function<bool()>& cancelled) override;
  void wake() override;

 private:
  std::mutex m_;
  std::condition_variable cv_;
};

// One long-lived thread that runs jobs one after another, in the order they
// were handed to it: there workers' runs, claimed from them (see
// RestableWorker::claim), follow each other on one thread that keeps its
// caches and its place on the processor, where a worker's own thread, woken
// after a long rest, is moved from core to core by the scheduler. The lane is
// destroyed only after the jobs handed to it: its destructor lets them finish.
class RunLane {
 public:
  RunLane();
  ~RunLane();
  RunLane(const RunLane&) = delete;
  RunLane& operator=(const RunLane&) = delete;

  void post(std::function<void()> job);

 private:
  void loop();

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::thread thread_;  // last: it starts once the state above exists
};

class RestableWorker {
 public:
  // A null sleeper means a ConditionSleeper of its own.
  explicit RestableWorker(std::shared_ptr<Sleeper> sleeper = nullptr);
  virtual ~RestableWorker();
  RestableWorker(const RestableWorker&) = delete;
  RestableWorker& operator=(const RestableWorker&) = delete;

  // Resting -> running, with the stop request cleared. False when running or
  // terminated (a start is then not taken, never queued).
  bool start();
  // The switch of start(), but the run is the caller's to make: runClaimed()
  // makes it on the calling thread (a lane's, say) and returns once it has
  // ended, the rest callback included. Everything else is as for start(): the
  // states, stop requests, pauses and terminateAndJoin, which waits until the
  // claimed run is over. A claim taken is always run.
  bool claim();
  void runClaimed();
  // Asks the current run to end soon; no effect while resting.
  void requestStop();
  bool isResting() const;
  // True once resting, false when the timeout passed first.
  bool waitResting(std::chrono::milliseconds timeout);
  // Ends the thread. A running worker is first asked to stop and waited for;
  // starts are refused from the moment this is called. Idempotent. Derived
  // classes call it first in their destructor, before their members go.
  // Called on the worker's own thread (from Run or onRested) it only marks
  // the worker terminated; the owner's later call joins it.
  void terminateAndJoin();

  // Called on the worker thread each time a run has ended, after the worker
  // is resting (it may start the worker again). Set it before the first start.
  void setOnRested(std::function<void()> onRested);
  // What the last run threw, empty when it returned normally.
  std::string lastRunError() const;

 protected:
  // The work of one run, on the worker thread.
  virtual void Run() = 0;
  // Called by start() under the worker's lock as it switches to running: the
  // place to reset per-run state. Must not block nor call into the worker.
  virtual void onStarting() {}
  // Called on the requesting thread, outside the worker's lock, after a stop
  // request has been made or termination begun: the place to wake a run that
  // waits on something of its own rather than in pause().
  virtual void onStopRequested() {}

  bool stopRequested() const { return stop_.load(std::memory_order_acquire); }
  // Waits d unless a stop request or termination cuts it short (then false).
  bool pause(std::chrono::milliseconds d);

 private:
  enum class State { Resting, Running };
  void loop();
  bool switchToRunning(bool claimed);
  std::string runOnce();
  void finishRun(std::string error);
  bool cancelled() const;

  std::shared_ptr<Sleeper> sleeper_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  State state_ = State::Resting;
  std::atomic<bool> stop_{false};
  std::atomic<bool> terminate_{false};
  std::function<void()> onRested_;
  std::string lastRunError_;
  bool claimed_ = false;                     // the current run is made by a claimer, not by thread_
  int claims_ = 0;                           // claimed runs that may still touch this worker
  std::atomic<std::thread::id> runnerId_{};  // the thread of the current run
  std::once_flag joined_;
  std::thread thread_;                       // made under m_ by the first start()
  std::atomic<std::thread::id> workerId_{};  // thread_'s id once it exists
};

#endif
