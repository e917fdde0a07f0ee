// The sequencing thread: has the update of each checked list made in turn and
// adds the progress up over all lists. The walk over the lists is made on one
// lane of the sequencer's, each list's run claimed from its worker and made
// there, so that one list follows another without a hand-over between
// threads: a thread woken after a long rest for twenty requests is moved from
// core to core on every other answer (a serial run of many lists took half as
// long again on the lists' own threads), and each hand-over costs a wake-up.
// The sequencer itself waits for the walk's end or a stop request: stopped, it
// rests at once and the walk ends after the list it was at, asked to stop too.
#ifndef MIRABAR_APP_ENGINE_UPDATE_SEQUENCER_H
#define MIRABAR_APP_ENGINE_UPDATE_SEQUENCER_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/engine/list_update_worker.h"
#include "base/worker.h"

class UpdateSequencer : public RestableWorker {
 public:
  // workers_ is borrowed: the owner keeps the update threads alive longer.
  UpdateSequencer(std::vector<ListUpdateWorker*> downs, UpdateSink& sink);
  ~UpdateSequencer() override;

  void StartUpdate() { start(); }
  void StopUpdate() { requestStop(); }
  // Tickers done over all lists, 0 at rest.
  int GetProgress() const;

 protected:
  void Run() override;
  void onStopRequested() override;

 private:
  struct Walk;  // one run's way through the lists, made on the lane
  void WalkLists(Walk& walk);

  std::vector<ListUpdateWorker*> workers_;
  mutable std::mutex walkMu_;
  std::condition_variable walkCv_;
  std::shared_ptr<Walk> walk_;  // the running run's, under walkMu_
  RunLane lane_;                // destroyed first: it lets a walk still under way end
};

#endif
