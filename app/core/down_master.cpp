/*
 * Runs the full update: list workers in order, each checked resting one started, polled every 100
 * ms; progress adds finished lists' ticker counts; a stop stops every running list.
 */
#include "down_master.h"

#include <chrono>

TDownMaster::TDownMaster(std::vector<TDown*> downs, UpdateSink& sink) : FDowns(std::move(downs)) {
  // sink must outlive the master.
  setOnRested([&sink] { sink.Rested(); });
}

TDownMaster::~TDownMaster() { terminateAndJoin(); }

void TDownMaster::Run() {
  int sum = 0;
  bool stopped = false;
  for (TDown* d : FDowns) {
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
    for (TDown* d : FDowns)
      if (!d->isResting()) d->StopUpdate();
}
