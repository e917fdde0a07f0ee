#include "update_sequencer.h"

#include <chrono>

UpdateSequencer::UpdateSequencer(std::vector<ListUpdateWorker*> downs, UpdateSink& sink) : FDowns(std::move(downs)) {
  setOnRested([&sink] { sink.Rested(); });
}

UpdateSequencer::~UpdateSequencer() { terminateAndJoin(); }

void UpdateSequencer::Run() {
  int sum = 0;
  bool stopped = false;
  for (ListUpdateWorker* d : FDowns) {
    if (stopRequested()) {
      stopped = true;
      break;
    }
    // A list already running (started by hand) is waited for, not started again.
    if (d->isResting() && d->IsChecked()) d->StartUpdate();
    while (!d->isResting()) {
      if (stopRequested()) {
        stopped = true;
        break;
      }
      FProgress = sum + d->GetProgress();
      d->waitResting(std::chrono::milliseconds(100));
    }
    sum += d->FTickerCount;
    FProgress = sum;
  }
  if (stopped)
    for (ListUpdateWorker* d : FDowns)
      if (!d->isResting()) d->StopUpdate();
}
