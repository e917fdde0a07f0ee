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
  // workers_ is borrowed: the owner keeps the update threads alive longer.
  UpdateSequencer(std::vector<ListUpdateWorker*> downs, UpdateSink& sink);
  ~UpdateSequencer() override;

  void StartUpdate() { start(); }
  void StopUpdate() { requestStop(); }
  // Tickers done over all lists, 0 at rest.
  int GetProgress() const { return isResting() ? 0 : progress_.load(); }

 protected:
  void Run() override;
  void onStarting() override { progress_ = 0; }

 private:
  std::vector<ListUpdateWorker*> workers_;
  std::atomic<int> progress_{0};
};

#endif
