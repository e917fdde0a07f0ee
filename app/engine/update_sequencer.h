// The sequencing thread: starts the update thread of each checked list in
// turn, waits for its run to end, and adds the progress up over all lists.
#ifndef MIRABAR_APP_ENGINE_UPDATE_SEQUENCER_H
#define MIRABAR_APP_ENGINE_UPDATE_SEQUENCER_H

#include <atomic>
#include <vector>

#include "list_update_worker.h"
#include "worker.h"

class UpdateSequencer : public RestableWorker {
 public:
  // FDowns is borrowed: the owner keeps the update threads alive longer.
  UpdateSequencer(std::vector<ListUpdateWorker*> downs, UpdateSink& sink);
  ~UpdateSequencer() override;

  void StartUpdate() { start(); }
  void StopUpdate() { requestStop(); }
  // Tickers done over all lists, 0 at rest.
  int GetProgress() const { return isResting() ? 0 : FProgress.load(); }

 protected:
  void Run() override;
  void onStarting() override { FProgress = 0; }

 private:
  std::vector<ListUpdateWorker*> FDowns;
  std::atomic<int> FProgress{0};
};

#endif
