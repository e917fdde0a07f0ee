#include "app/engine/update_run.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "app/engine/plugin_host.h"
#include "app/engine/serve_posts.h"
#include "app/engine/settings.h"
#include "base/ui/post.h"

namespace {

// How long the first report waits for others before the UI thread takes them:
// far below what a user notices, long enough to gather a few dozen tickers.
constexpr int kGatherReportsMs = 10;

// What a worker reports while its stored state is read on the helper thread,
// kept until the UI thread hands it on.
class HeldReports : public UpdateSink {
 public:
  void NodeChanged(const NodeUpdate& u) override { held_.emplace_back(u); }
  void TickerInfo(int list, int ticker, const std::string& text) override {
    TickerInfos(list, {{ticker, text}});
  }
  void TickerInfos(int list, std::vector<std::pair<int, std::string>> texts) override {
    held_.emplace_back(InfoTexts{list, std::move(texts)});
  }
  void Rested() override {}
  void HandTo(UpdateSink& sink) {
    for (auto& r : held_) {
      if (auto* u = std::get_if<NodeUpdate>(&r))
        sink.NodeChanged(*u);
      else if (auto* t = std::get_if<InfoTexts>(&r))
        sink.TickerInfos(t->list, std::move(t->texts));
    }
    held_.clear();
  }

 private:
  struct InfoTexts {
    int list;
    std::vector<std::pair<int, std::string>> texts;
  };
  std::vector<std::variant<NodeUpdate, InfoTexts>> held_;
};

}  // namespace

struct UpdateRun::PendingReads {
  std::vector<HeldReports> reports;
  std::exception_ptr error;
  std::thread reader;
};

UpdateRun::UpdateRun(const PluginHost& host, const ProgramSettings& settings, QObject* parent)
    : QObject(parent), host_(host), settings_(settings) {
  gatherTimer_.setSingleShot(true);
  gatherTimer_.setTimerType(Qt::PreciseTimer);
  gatherTimer_.setInterval(kGatherReportsMs);
  connect(&gatherTimer_, &QTimer::timeout, this, &UpdateRun::TakeReports);
}

UpdateRun::~UpdateRun() {
  // The program never ends with a worker inside a plug-in: stop them, wait
  // until they rest (they never wait for the UI), then join.
  RequestStopAll();
  while (!AllResting()) {
    if (sequencer_) sequencer_->waitResting(std::chrono::milliseconds(100));
    for (auto& w : workers_) w->waitResting(std::chrono::milliseconds(100));
  }
  // Reads still going on are waited for, and what they found goes nowhere:
  // the tree goes with the window.
  if (pending_ && pending_->reader.joinable()) pending_->reader.join();
  pending_.reset();
  Clear();
}

// Only ever called when every worker rests: the joins return at once. The
// sequencer goes first, since it borrows the list workers.
void UpdateRun::Clear() {
  FinishRebuild();
  headStart_.reset();
  if (sequencer_) sequencer_->terminateAndJoin();
  sequencer_.reset();
  for (auto& w : workers_) w->terminateAndJoin();
  workers_.clear();
  totalTickers_ = 0;
  ++generation_;
}

void UpdateRun::Rebuild(ListTable& lists) {
  StartRebuild(lists);
  FinishRebuild();
}

void UpdateRun::StartRebuild(ListTable& lists, bool runFollows) {
  Clear();
  UpdateSink& sink = *this;
  std::vector<ListUpdateWorker*> borrowed;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    workers_.push_back(std::make_unique<ListUpdateWorker>(static_cast<int>(i), *lists[i], host_, settings_,
                                                          sink, sleeper, false));
    borrowed.push_back(workers_.back().get());
    totalTickers_ += workers_.back()->tickerCount;
  }
  sequencer_ = std::make_unique<UpdateSequencer>(std::move(borrowed), sink);
  // Thousands of tickers take tens of milliseconds of file reads, which one
  // thread beside the UI thread does while that builds the tree and the forms.
  // One only: more threads of a process opening files in the same folders wait
  // on each other in the kernel.
  auto pending = std::make_unique<PendingReads>();
  pending->reports.resize(workers_.size());
  PendingReads& p = *pending;
  // A file read of every ticker of 10,000 is a sixth of a silent run's work.
  std::vector<std::size_t> toRead;
  for (std::size_t i = 0; i < workers_.size(); ++i)
    if (!runFollows || !workers_[i]->IsChecked()) toRead.push_back(i);
  if (runFollows && toRead.empty() && !workers_.empty()) {
    // Every list is in the run: nothing to read, and the run need not wait
    // for the forms.
    const Mode mode = settings_.serial_get ? Mode::Serial : Mode::Parallel;
    if (StartWorkers(mode)) headStart_ = mode;
    pending_ = std::move(pending);
    return;
  }
  const auto readAll = [this, toRead = std::move(toRead), &p] {
    try {
      // Every range first: a source may still be reading its dictionary
      // for the info texts.
      for (std::size_t i : toRead) workers_[i]->ReportStoredRanges(p.reports[i]);
      for (std::size_t i : toRead) workers_[i]->LoadTickerInfo(p.reports[i]);
    } catch (...) {
      p.error = std::current_exception();
    }
  };
  try {
    pending->reader = std::thread(readAll);
  } catch (const std::system_error&) {
    readAll();  // no thread to be had: read here
  }
  pending_ = std::move(pending);
}

void UpdateRun::FinishRebuild() {
  if (!pending_) return;
  const std::unique_ptr<PendingReads> p = std::move(pending_);
  if (p->reader.joinable()) p->reader.join();
  if (p->error) std::rethrow_exception(p->error);
  UpdateSink& sink = *this;
  for (HeldReports& r : p->reports) r.HandTo(sink);
}

template <typename F>
void UpdateRun::Deliver(F apply) {
  if (QThread::currentThread() == thread()) {
    apply();
    return;
  }
  Report(
      [this, g = generation_, apply] {
        if (g == generation_) apply();
      },
      false);
}

void UpdateRun::Report(std::function<void()> report, bool now, bool rest) {
  bool post;
  {
    std::lock_guard<std::mutex> lock(reportsMu_);
    reports_.push_back({std::move(report), rest});
    post = now || !takePending_;
    takePending_ = true;
  }
  if (!post) return;
  if (now)
    PostToUi(this, [this] { TakeReports(); });
  else
    PostToUi(this, [this] {
      if (!gatherTimer_.isActive()) gatherTimer_.start();
    });
}

void UpdateRun::TakeReports() {
  // A rest is acted on after every report queued with it: the run may end
  // only once the tree holds all the resting workers reported.
  if (DeliverQueued()) {
    if (wake_) wake_();
    EndIfAllResting();
  }
}

bool UpdateRun::DeliverQueued() {
  bool rest = false;
  for (std::vector<QueuedReport> taken;;) {
    {
      std::lock_guard<std::mutex> lock(reportsMu_);
      taken.clear();
      taken.swap(reports_);
      takePending_ = false;
    }
    if (taken.empty()) return rest;
    for (const QueuedReport& r : taken) {
      if (r.apply) r.apply();
      rest = rest || r.rest;
    }
  }
}

void UpdateRun::NodeChanged(const NodeUpdate& u) {
  Deliver([this, u] { emit nodeChanged(u); });
}

void UpdateRun::TickerInfo(int list, int ticker, const std::string& text) {
  TickerInfos(list, {{ticker, text}});
}

void UpdateRun::TickerInfos(int list, std::vector<std::pair<int, std::string>> texts) {
  Deliver([this, list, texts = std::move(texts)] {
    for (const auto& [ticker, text] : texts) emit tickerInfoChanged(list, ticker, text);
  });
}

void UpdateRun::Rested() { Report(nullptr, true, true); }

void UpdateRun::EndIfAllResting() {
  if (!Running() || quiescing_ || !AllResting()) return;
  // Every worker rests, so everything they reported is queued: it reaches
  // the tree before the end does.
  DeliverQueued();
  End(true);
}

bool UpdateRun::AllResting() const {
  if (sequencer_ && !sequencer_->isResting()) return false;
  return std::all_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->isResting(); });
}

std::vector<int> UpdateRun::BusyLists() const {
  std::vector<int> busy;
  for (std::size_t i = 0; i < workers_.size(); ++i)
    if (!workers_[i]->isResting()) busy.push_back(static_cast<int>(i));
  return busy;
}

void UpdateRun::Begin(Mode mode, int maximum, bool automatic, bool startedAhead) {
  failures_.clear();
  if (!startedAhead)
    for (auto& w : workers_) w->ClearFailures();
  mode_ = mode;
  maximum_ = std::max(maximum, 1);
  emit runStarted(mode, automatic);
}

bool UpdateRun::StartWorkers(Mode mode) {
  if (mode == Mode::Serial) {
    sequencer_->StartUpdate();
    return true;
  }
  bool started = false;
  for (auto& w : workers_)
    if (w->isResting() && w->IsChecked()) w->StartUpdate(), started = true;
  return started;
}

bool UpdateRun::StartFull(bool automatic) {
  FinishRebuild();
  if (quiescing_ || workers_.empty() || Running()) return false;
  if (const std::optional<Mode> ahead = std::exchange(headStart_, std::nullopt)) {
    Begin(*ahead, totalTickers_, automatic, true);
    // Rests taken before the run began ended nothing: the end is looked for now.
    QTimer::singleShot(0, this, [this] { EndIfAllResting(); });
    return true;
  }
  const Mode mode = settings_.serial_get ? Mode::Serial : Mode::Parallel;
  Begin(mode, totalTickers_, automatic);
  // Nothing was checked: no rest will be reported, the run ends from the
  // event loop as soon as it began.
  if (!StartWorkers(mode)) QTimer::singleShot(0, this, [this] { EndIfAllResting(); });
  return true;
}

bool UpdateRun::StartList(int i) {
  FinishRebuild();
  if (quiescing_ || Running() || i < 0 || static_cast<std::size_t>(i) >= workers_.size()) return false;
  Begin(Mode::Single, workers_[i]->tickerCount, false);
  workers_[i]->StartUpdate();
  return true;
}

void UpdateRun::Stop() {
  if (mode_ == Mode::Serial) sequencer_->StopUpdate();
  for (auto& w : workers_)
    if (!w->isResting()) w->StopUpdate();
}

void UpdateRun::RequestStopAll() {
  if (sequencer_) sequencer_->StopUpdate();
  for (auto& w : workers_) w->StopUpdate();
}

void UpdateRun::WaitUntilResting() {
  if (!AllResting()) {
    quiescing_ = true;
    RequestStopAll();
    WaitServingPosts([this] { return AllResting(); }, wake_);
    // Reports that arrived while waiting are applied before the lists change.
    QCoreApplication::sendPostedEvents(this);
    DeliverQueued();
    quiescing_ = false;
  }
  headStart_.reset();  // stopped before its run began: a later start is a new run
  if (Running()) End(false);
}

int UpdateRun::Progress() const {
  int position = 0;
  if (mode_ == Mode::Single) {
    for (auto& w : workers_)
      if (!w->isResting()) return w->GetProgress();
  } else if (mode_ == Mode::Serial) {
    position = sequencer_->isResting() ? totalTickers_ : sequencer_->GetProgress();
  } else if (mode_ == Mode::Parallel) {
    for (auto& w : workers_) position += w->isResting() ? w->tickerCount : w->GetProgress();
  }
  return position;
}

void UpdateRun::End(bool allowClose) {
  // Every worker rests: their records of the run are theirs no longer.
  for (auto& w : workers_) failures_.insert(failures_.end(), w->Failures().begin(), w->Failures().end());
  const bool fullRun = mode_ != Mode::Single;
  mode_ = Mode::None;
  emit runEnded(fullRun, allowClose);
}

void UpdateRun::ResetSchedule() {
  lastAutoUpdate = clock->SteadySeconds();
  RenewNextUpdate();
}

void UpdateRun::RenewNextUpdate() {
  nextUpdateAt =
      NextUpdateTime(clock->Now(), settings_.auto_update_time_range1, settings_.auto_update_time_range2,
                     settings_.auto_update_time, settings_.auto_update_time_int);
}

void UpdateRun::OnScheduleTick() {
  if (workers_.empty() || !settings_.auto_update) return;
  // An automatic start never joins a run in progress; the schedule keeps its
  // values, so the first tick after the end starts it.
  if (Running() || quiescing_) return;
  if (settings_.auto_update_seq == 0) {
    const std::int64_t now = clock->SteadySeconds();
    if (now - lastAutoUpdate >= settings_.auto_update_period) {
      StartFull(true);
      lastAutoUpdate = now;
    }
  } else if (settings_.auto_update_seq == 1) {
    const TDateTime now = clock->Now();
    const TDateTime r1 = settings_.auto_update_time_range1, r2 = settings_.auto_update_time_range2;
    const TimeWindow w = WindowAt(now, r1, r2);
    // The window follows the date: a next time that does not belong to this
    // window (an earlier day's, or one left by a clock set back) is renewed.
    if (nextUpdateAt < w.start || nextUpdateAt > w.end) RenewNextUpdate();
    if (now > w.start && now < w.end && now >= nextUpdateAt) {
      StartFull(true);
      nextUpdateAt =
          NextUpdateTime(now, r1, r2, settings_.auto_update_time, settings_.auto_update_time_int, true);
    }
  }
}
