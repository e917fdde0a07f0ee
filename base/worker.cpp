#include "base/worker.h"

#include <system_error>

bool ConditionSleeper::sleepFor(std::chrono::milliseconds d, const std::function<bool()>& cancelled) {
  std::unique_lock<std::mutex> lock(m_);
  return !cv_.wait_for(lock, d, cancelled);
}

void ConditionSleeper::wake() {
  // Taking the lock orders the change of the flag before a sleeper's check of
  // it, so the notification cannot fall between its check and its wait.
  { std::lock_guard<std::mutex> lock(m_); }
  cv_.notify_all();
}

RunLane::RunLane() : thread_([this] { loop(); }) {}

RunLane::~RunLane() {
  {
    std::lock_guard<std::mutex> lock(m_);
    ending_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void RunLane::post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(m_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

void RunLane::loop() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    cv_.wait(lock, [this] { return !jobs_.empty() || ending_; });
    if (jobs_.empty()) return;  // ending, and every run handed over is done
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

RestableWorker::RestableWorker(std::shared_ptr<Sleeper> sleeper)
    : sleeper_(sleeper ? std::move(sleeper) : std::make_shared<ConditionSleeper>()) {}

RestableWorker::~RestableWorker() { terminateAndJoin(); }

bool RestableWorker::switchToRunning(bool claimed) {
  std::lock_guard<std::mutex> lock(m_);
  if (state_ != State::Resting || terminate_) return false;
  // A program that runs its lists one after another on a lane never pays for
  // a hundred threads that would only rest. The new thread waits on m_,
  // held here, and then finds the run.
  if (!claimed && !thread_.joinable()) {
    try {
      thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
      return false;  // no thread to be had: the start is not taken
    }
    workerId_ = thread_.get_id();
  }
  stop_ = false;
  onStarting();
  state_ = State::Running;
  claimed_ = claimed;
  if (claimed) ++claims_;
  return true;
}

bool RestableWorker::start() {
  if (!switchToRunning(false)) return false;
  cv_.notify_all();
  return true;
}

bool RestableWorker::claim() { return switchToRunning(true); }

void RestableWorker::runClaimed() {
  finishRun(runOnce());
  // The last touch of this worker by the claimer: its owner may end it now.
  std::lock_guard<std::mutex> lock(m_);
  --claims_;
  cv_.notify_all();
}

void RestableWorker::requestStop() {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (state_ != State::Running) return;
    stop_ = true;
  }
  sleeper_->wake();
  onStopRequested();
}

bool RestableWorker::isResting() const {
  std::lock_guard<std::mutex> lock(m_);
  return state_ == State::Resting;
}

bool RestableWorker::waitResting(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_);
  return cv_.wait_for(lock, timeout, [this] { return state_ == State::Resting; });
}

void RestableWorker::terminateAndJoin() {
  if (std::this_thread::get_id() == workerId_ || std::this_thread::get_id() == runnerId_.load()) {
    // The worker cannot join itself: it ends after this run, and the owner's
    // call joins it.
    terminate_ = true;
    return;
  }
  std::call_once(joined_, [this] {
    std::unique_lock<std::mutex> lock(m_);
    terminate_ = true;  // from here on starts are refused
    if (state_ == State::Running) stop_ = true;
    lock.unlock();
    sleeper_->wake();
    cv_.notify_all();
    onStopRequested();
    lock.lock();
    cv_.wait(lock, [this] { return state_ == State::Resting && claims_ == 0; });
    lock.unlock();
    // No thread is made from here on: starts are refused.
    if (thread_.joinable()) thread_.join();
  });
}

void RestableWorker::setOnRested(std::function<void()> onRested) {
  std::lock_guard<std::mutex> lock(m_);
  onRested_ = std::move(onRested);
}

std::string RestableWorker::lastRunError() const {
  std::lock_guard<std::mutex> lock(m_);
  return lastRunError_;
}

bool RestableWorker::pause(std::chrono::milliseconds d) {
  return sleeper_->sleepFor(d, [this] { return cancelled(); });
}

bool RestableWorker::cancelled() const { return stop_ || terminate_; }

void RestableWorker::loop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_);
      // A claimed run is not this thread's.
      cv_.wait(lock, [this] { return (state_ == State::Running && !claimed_) || terminate_; });
      if (state_ != State::Running || claimed_) return;
    }
    finishRun(runOnce());
  }
}

void RestableWorker::finishRun(std::string error) {
  std::function<void()> onRested;
  {
    std::lock_guard<std::mutex> lock(m_);
    lastRunError_ = std::move(error);
    state_ = State::Resting;
    claimed_ = false;
    onRested = onRested_;
  }
  cv_.notify_all();
  // The owner's callback must not end the thread either.
  try {
    if (onRested) onRested();
  } catch (...) {
  }
  // A run started from the callback on the worker's own thread keeps its mark.
  std::thread::id self = std::this_thread::get_id();
  runnerId_.compare_exchange_strong(self, std::thread::id());
}

// An exception ends the run, never the thread: the next start runs again.
std::string RestableWorker::runOnce() {
  runnerId_ = std::this_thread::get_id();
  try {
    Run();
  } catch (const std::exception& e) {
    const std::string what = e.what();
    return what.empty() ? "exception" : what;
  } catch (...) {
    return "unknown exception";
  }
  return {};
}
