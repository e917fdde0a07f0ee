// The host's event callbacks as the UNO listeners of one session reach them:
// from bridge threads, never after Silence() has returned.
#ifndef MIRABAR_APP_TOOLS_SPREADSHEET_CALC_SESSION_EVENTS_H
#define MIRABAR_APP_TOOLS_SPREADSHEET_CALC_SESSION_EVENTS_H

#include <atomic>
#include <mutex>

#include "app/tools/spreadsheet/calc_api.h"

namespace calc {

class SessionEvents {
 public:
  explicit SessionEvents(const MbCalcEvents& events) : events_(events) {}

  void Closing() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (live_ && events_.closing) events_.closing(events_.context, modified_.load() ? 1 : 0);
  }
  // Only the first end is told.
  void Ended(int reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live_) return;
    live_ = false;
    if (events_.ended) events_.ended(events_.context, reason);
  }
  // Waits for a callback in progress; none follows.
  void Silence() {
    std::lock_guard<std::mutex> lock(mutex_);
    live_ = false;
  }

  void SetModified() { modified_.store(true); }
  // Changes to be asked about, while the host still listens.
  bool Unsaved() {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_ && modified_.load();
  }

 private:
  std::mutex mutex_;  // held while a callback runs, so Silence waits for it
  MbCalcEvents events_;
  bool live_ = true;
  std::atomic<bool> modified_{false};
};

}  // namespace calc

#endif
