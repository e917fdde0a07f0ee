#include "update_sequencer.h"

#include <chrono>

UpdateSequencer::UpdateSequencer(std::vector<ListUpdateWorker*> downs, UpdateSink& sink) : workers_(std::move(downs)) {
  setOnRested([&sink] { sink.Rested(); });
}

UpdateSequencer::~UpdateSequencer() { terminateAndJoin(); }

void UpdateSequencer::Run() {
  int sum = 0;
  bool stopped = false;
  for (ListUpdateWorker* d : workers_) {
    if (stopRequested()) {
      stopped = true;
      break;
    }
    // A list already running (started by hand) is waited for, not started again.
    if (d->isResting() && d->IsChecked()) d->StartUpdateOn(lane_);
    while (!d->isResting()) {
      if (stopRequested()) {
        stopped = true;
        break;
      }
      progress_ = sum + d->GetProgress();
      d->waitResting(std::chrono::milliseconds(100));
    }
    sum += d->tickerCount;
    progress_ = sum;
  }
  if (stopped)
    for (ListUpdateWorker* d : workers_)
      if (!d->isResting()) d->StopUpdate();
}
