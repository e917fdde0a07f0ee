#include "app/engine/update_sequencer.h"

#include <chrono>

struct UpdateSequencer::Walk {
  // All under walkMu_.
  bool cancelled = false;
  bool done = false;
  ListUpdateWorker* current = nullptr;  // the list being run or waited for
  int finished = 0;                     // tickers of the lists behind it
};

UpdateSequencer::UpdateSequencer(std::vector<ListUpdateWorker*> downs, UpdateSink& sink)
    : workers_(std::move(downs)) {
  setOnRested([&sink] { sink.Rested(); });
}

UpdateSequencer::~UpdateSequencer() { terminateAndJoin(); }

int UpdateSequencer::GetProgress() const {
  if (isResting()) return 0;
  std::lock_guard<std::mutex> lock(walkMu_);
  if (!walk_) return 0;
  return walk_->finished + (walk_->current ? walk_->current->GetProgress() : 0);
}

void UpdateSequencer::Run() {
  auto walk = std::make_shared<Walk>();
  {
    std::lock_guard<std::mutex> lock(walkMu_);
    walk_ = walk;
    // A stop request that came before the walk was there to take it.
    walk->cancelled = stopRequested();
  }
  lane_.post([this, walk] { WalkLists(*walk); });
  std::unique_lock<std::mutex> lock(walkMu_);
  walkCv_.wait(lock, [&walk] { return walk->done || walk->cancelled; });
  const bool stopped = walk->cancelled;
  walk_.reset();  // a walk still ending (stopped) counts for no later run
  lock.unlock();
  // The list the walk is at is stopped with the run, and so are lists
  // started by hand.
  if (stopped)
    for (ListUpdateWorker* d : workers_)
      if (!d->isResting()) d->StopUpdate();
}

void UpdateSequencer::WalkLists(Walk& walk) {
  for (ListUpdateWorker* d : workers_) {
    bool claimed = false;
    {
      // Under the lock a stop request has either come before and is seen
      // here, or comes after the claim: the run then stops this list too.
      std::lock_guard<std::mutex> lock(walkMu_);
      if (walk.cancelled) break;
      // A list already running (started by hand) is waited for, not started again.
      claimed = d->isResting() && d->IsChecked() && d->ClaimUpdate();
      walk.current = d;
    }
    if (claimed) {
      d->RunClaimedUpdate();
    } else {
      while (!d->waitResting(std::chrono::milliseconds(100))) {
        std::lock_guard<std::mutex> lock(walkMu_);
        if (walk.cancelled) break;
      }
    }
    std::lock_guard<std::mutex> lock(walkMu_);
    walk.current = nullptr;
    walk.finished += d->tickerCount;
  }
  {
    std::lock_guard<std::mutex> lock(walkMu_);
    walk.done = true;
  }
  walkCv_.notify_all();
}

void UpdateSequencer::onStopRequested() {
  std::lock_guard<std::mutex> lock(walkMu_);
  if (!walk_) return;
  walk_->cancelled = true;
  walkCv_.notify_all();
}
