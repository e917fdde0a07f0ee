// The sequencing thread: starts the update of each checked list in turn,
// waits for its run to end, and adds the progress up over all lists. The
// lists' runs go to one lane of the sequencer's, not to each list's own
// thread: a thread woken after a long rest for twenty requests is moved from
// core to core on every other answer, and a serial run of many lists took
// half as long again that way.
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
  RunLane lane_;  // destroyed before the borrowed workers: it lets their runs end first
};

#endif
