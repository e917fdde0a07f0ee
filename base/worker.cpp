#include "worker.h"

bool ConditionSleeper::sleepFor(std::chrono::milliseconds d,
                                const std::function<bool()>& cancelled) {
  std::unique_lock<std::mutex> lock(m_);
  return !cv_.wait_for(lock, d, cancelled);
}

void ConditionSleeper::wake() {
  // Taking the lock orders the change of the flag before a sleeper's check of
  // it, so the notification cannot fall between its check and its wait.
  { std::lock_guard<std::mutex> lock(m_); }
  cv_.notify_all();
}

RestableWorker::RestableWorker(std::shared_ptr<Sleeper> sleeper)
    : sleeper_(sleeper ? std::move(sleeper) : std::make_shared<ConditionSleeper>()),
      thread_([this] { loop(); }) {
  workerId_ = thread_.get_id();
}

RestableWorker::~RestableWorker() { terminateAndJoin(); }

bool RestableWorker::start() {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (state_ != State::Resting || terminate_) return false;
    stop_ = false;
    onStarting();
    state_ = State::Running;
  }
  cv_.notify_all();
  return true;
}

void RestableWorker::requestStop() {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (state_ != State::Running) return;
    stop_ = true;
  }
  sleeper_->wake();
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
  if (std::this_thread::get_id() == workerId_) {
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
    lock.lock();
    cv_.wait(lock, [this] { return state_ == State::Resting; });
    lock.unlock();
    thread_.join();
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
      cv_.wait(lock, [this] { return state_ == State::Running || terminate_; });
      if (state_ != State::Running) return;
    }
    std::string error = runOnce();
    std::function<void()> onRested;
    {
      std::lock_guard<std::mutex> lock(m_);
      lastRunError_ = std::move(error);
      state_ = State::Resting;
      onRested = onRested_;
    }
    cv_.notify_all();
    // The owner's callback must not end the thread either.
    try {
      if (onRested) onRested();
    } catch (...) {
    }
  }
}

// An exception ends the run, never the thread: the next start runs again.
std::string RestableWorker::runOnce() {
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
