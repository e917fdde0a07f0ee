// The update thread of one list: brings every ticker of the list up to date
// from its source through its format plug-in, one try after another.
#ifndef MIRABAR_APP_ENGINE_LIST_UPDATE_WORKER_H
#define MIRABAR_APP_ENGINE_LIST_UPDATE_WORKER_H

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/lists.h"
#include "app/engine/plugin_calls.h"
#include "base/worker.h"
#include "plugin_api/mbapi_helpers.h"

class PluginHost;
struct ProgramSettings;

// What a worker tells the tree. Sent as values; the receiver applies them on
// the UI thread and drops them when the tree was rebuilt since.
struct NodeUpdate {
  enum ListText { Keep, Progress, Plain };
  int list = 0;
  int ticker = -1;      // the ticker refreshed, -1 for none
  int current = 0;      // the ticker last finished, for the list's progress text
  int tickerCount = 0;  // of the list
  ListText listText = Keep;
  bool refreshed = false;  // the format plug-in was asked: the values below hold
  TDateTime first = 0, last = 0;
  bool hasValues = false;
  TLastValues values{};
};

// A ticker a run could not bring up to date, and why (in the program's
// language: it reaches the status bar's tool tip and a batch run's stderr).
struct TickerFailure {
  std::string list, ticker, why;
};

class UpdateSink {
 public:
  virtual ~UpdateSink() = default;
  virtual void NodeChanged(const NodeUpdate& u) = 0;
  virtual void TickerInfo(int list, int ticker, const std::string& text) = 0;
  // The info texts of several tickers of a list, read together: one report
  // where the receiver would otherwise be woken for each.
  virtual void TickerInfos(int list, std::vector<std::pair<int, std::string>> texts) {
    for (const auto& [ticker, text] : texts) TickerInfo(list, ticker, text);
  }
  // A worker has come to rest.
  virtual void Rested() = 0;
};

class ListUpdateWorker : public RestableWorker {
 public:
  // On the UI thread: copies the list, creates its folder, reads each ticker's
  // stored range and last values, and the tickers' info texts. Without
  // readStoredState the reads are left to ReportStoredState.
  // settings: read at construction, and request_delay before each pause.
  ListUpdateWorker(int listIndex, ListData& list, const PluginHost& host, const ProgramSettings& settings,
                   UpdateSink& sink, std::shared_ptr<Sleeper> sleeper = nullptr, bool readStoredState = true);
  ~ListUpdateWorker() override;

  // The reads of construction, reported to `to`; from any thread, before the
  // first start. The stored ranges, then the info texts (LoadTickerInfo): the
  // two halves may also be called one after the other.
  void ReportStoredState(UpdateSink& to) const;
  void ReportStoredRanges(UpdateSink& to) const;
  void LoadTickerInfo(UpdateSink& to) const;
  // A new run from the first ticker, when resting.
  void StartUpdate();
  // The same, but the run is made by the caller's RunClaimedUpdate().
  bool ClaimUpdate() { return claim(); }
  void RunClaimedUpdate() { runClaimed(); }
  // Ends the run before its next try, when running.
  void StopUpdate();
  // Tickers finished in the run (already 1 before the first), 0 at rest.
  int GetProgress() const;
  bool IsChecked() const { return checked_.load(); }
  // A rename of the list's ticker i reaches the thread's own copy; only while
  // it rests (the caller brings it to rest first).
  void RenameTicker(int i, const std::string& symbol);
  // The tickers the last run left behind; only while resting.
  const std::vector<TickerFailure>& Failures() const { return failures_; }
  void ClearFailures() {
    if (isResting()) failures_.clear();
  }
  int tickerCount = 0;

 protected:
  void Run() override;
  void onStarting() override {
    current_ = 0;
    failures_.clear();
  }

 private:
  // The run proper; Run reports what a failure inside it leaves behind.
  void RunTickers();
  // One try: the bars to store, or null with why set.
  // hopeless: no further try could do better (the data folder cannot be
  // written), so the ticker's tries end here.
  BarSeriesPtr TryTicker(int i, std::string& why, bool& hopeless);
  // Stores the bars; false with why set when the store did not keep them.
  // stored: what the store reports for the ticker afterwards.
  [[nodiscard]] bool StoreBars(int i, const TBarSeries& bars, std::string& why, StoredTickerView& stored);
  // known: the ticker's stored state when it was just asked for; else it is asked again.
  void UpdateNode(NodeUpdate::ListText text, int c, const StoredTickerView* known = nullptr);
  NodeUpdate Refresh(int c) const;
  NodeUpdate NodeOf(int c, const StoredTickerView& s) const;
  void Pause();

  const int listIndex_;
  const PluginCalls calls_;
  const ProgramSettings& settings_;
  UpdateSink& sink_;
  const std::atomic<bool>& checked_;
  std::string name_, dir_, source_, platform_;
  TListRecord list_{};
  std::vector<std::string> tickers_;
  std::vector<std::string> sharesDataFileWith_;  // ListData::SharesDataFileWith
  double backDays_;
  int maxErrors_;
  std::atomic<int> current_{0};
  std::vector<TickerFailure> failures_;
  // The ticker the run is at, and the failures reported before it: where a
  // failure inside the run leaves off.
  int reached_ = 0;
  std::size_t failuresBefore_ = 0;
  std::mt19937_64 random_;
};

// The ticker node's text once its stored range is known, its dates in the
// user's form.
std::string TickerNodeText(TDateTime first, TDateTime last, const std::string& ticker);

#endif
