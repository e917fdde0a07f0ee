/*
 * Runs one list's update on a worker thread. For each ticker it asks the source plug-in for bars
 * from the last stored date minus backDays_, checks them with KeepAskedBars, and appends them
 * through the format plug-in under the folder's write gate. StoredHolds then confirms the store
 * kept them. Tries per ticker run through TryItem, given maxErrors_, with a RequestPause pause
 * between them. Node changes and info texts reach the UI through the UpdateSink. Failures collect
 * in failures_, which Run rewrites when an exception ends the run.
 */
#include "app/engine/list_update_worker.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/engine/asked_bars.h"
#include "app/engine/plugin_host.h"
#include "app/engine/regional_dates.h"
#include "app/engine/request_pause.h"
#include "app/engine/settings.h"
#include "app/engine/tries.h"
#include "base/clock.h"
#include "base/file_io.h"
#include "base/folder_lock.h"
#include "base/write_gate.h"
#include "plugin_api/date_helpers.h"

ListUpdateWorker::ListUpdateWorker(int listIndex, ListData& list, const PluginHost& host,
                                   const ProgramSettings& settings, UpdateSink& sink,
                                   std::shared_ptr<Sleeper> sleeper, bool readStoredState)
    : RestableWorker(std::move(sleeper)),
      listIndex_(listIndex),
      calls_(host),
      settings_(settings),
      sink_(sink),
      checked_(list.CheckedFlag),
      name_(list.name),
      dir_(list.dir),
      source_(list.source),
      platform_(list.platform),
      backDays_(settings.update_back_day.load()),
      maxErrors_(settings.max_down_err.load()),
      random_(std::random_device{}()) {
  list_ = WorkerListRecord(list, name_, dir_, source_, platform_);
  if (!dir_.empty()) {
    std::error_code ec;
    // The error is ignored here; a folder that could not be made fails later at TryTicker's
    // writability check.
    std::filesystem::create_directories(dir_, ec);
  }
  for (const TTickerRecord& t : list.Tickers) tickers_.emplace_back(FixedText(t.Ticker));
  sharesDataFileWith_ = list.SharesDataFileWith;
  // Padded to the ticker count so RunTickers can index it for every ticker; an added entry is
  // empty, meaning the ticker shares no file.
  sharesDataFileWith_.resize(tickers_.size());
  tickerCount = static_cast<int>(tickers_.size());
  if (readStoredState) ReportStoredState(sink_);
  setOnRested([this] { sink_.Rested(); });
}

ListUpdateWorker::~ListUpdateWorker() { terminateAndJoin(); }

void ListUpdateWorker::ReportStoredState(UpdateSink& to) const {
  ReportStoredRanges(to);
  LoadTickerInfo(to);
}

void ListUpdateWorker::ReportStoredRanges(UpdateSink& to) const {
  if (list_.FormatIndex != kNoIndex)
    for (int i = 0; i < static_cast<int>(tickers_.size()); ++i) to.NodeChanged(Refresh(i));
}

void ListUpdateWorker::StartUpdate() { start(); }

void ListUpdateWorker::StopUpdate() { requestStop(); }

void ListUpdateWorker::RenameTicker(int i, const std::string& symbol) {
  if (!isResting() || i < 0 || i >= static_cast<int>(tickers_.size())) return;
  tickers_[i] = symbol;
  // Recomputed over all tickers, because a rename can start or end a clash with any other ticker.
  sharesDataFileWith_ = EarlierSharingDataFile(tickers_);
}

int ListUpdateWorker::GetProgress() const { return isResting() ? 0 : current_.load() + 1; }

// The stored range and last values of ticker c, as the tree shows them.
NodeUpdate ListUpdateWorker::Refresh(int c) const {
  return NodeOf(c, calls_.Info(list_.FormatIndex, dir_, tickers_[c]));
}

NodeUpdate ListUpdateWorker::NodeOf(int c, const StoredTickerView& s) const {
  NodeUpdate u;
  u.list = listIndex_;
  u.ticker = c;
  u.tickerCount = static_cast<int>(tickers_.size());
  u.refreshed = true;
  u.first = s.first;
  u.last = s.last;
  u.hasValues = s.hasValues;
  u.values = s.values;
  return u;
}

void ListUpdateWorker::LoadTickerInfo(UpdateSink& to) const {
  std::vector<std::pair<int, std::string>> texts;
  for (int i = 0; i < static_cast<int>(tickers_.size()); ++i) {
    // Without a source plug-in every ticker gets the fixed text. With one, a ticker for which
    // TickerInfo gives nothing is left out of the report.
    if (list_.SourceIndex == kNoIndex)
      texts.emplace_back(i, "no plugin");
    else if (auto text = calls_.TickerInfo(list_.SourceIndex, list_, tickers_[i]))
      texts.emplace_back(i, std::move(*text));
  }
  if (!texts.empty()) to.TickerInfos(listIndex_, std::move(texts));
}

void ListUpdateWorker::UpdateNode(NodeUpdate::ListText text, int c, const StoredTickerView* known) {
  const int n = static_cast<int>(tickers_.size());
  NodeUpdate u;
  // Without a format plug-in, or for an index outside the list, u stays default: ticker -1 and
  // refreshed false, so only the list's text changes.
  if (list_.FormatIndex != kNoIndex && c >= 0 && c < n) u = known ? NodeOf(c, *known) : Refresh(c);
  u.list = listIndex_;
  u.current = c;
  u.tickerCount = n;
  // Progress turns into Plain on the last ticker or after a stop: with 5 tickers, c = 4 makes the
  // list text Plain.
  u.listText = text == NodeUpdate::Progress && (c >= n - 1 || stopRequested()) ? NodeUpdate::Plain : text;
  sink_.NodeChanged(u);
}

namespace {
// The stores give up on a folder that another process keeps locked (see
// base/folder_lock.h); what the ticker's failure then says.
constexpr const char* kFolderLocked = "папку данных держит занятой другой процесс";
}  // namespace

BarSeriesPtr ListUpdateWorker::TryTicker(int i, std::string& why, bool& hopeless) {
  if (list_.SourceIndex == kNoIndex || list_.FormatIndex == kNoIndex) {
    why = list_.SourceIndex == kNoIndex ? "модуль источника не загружен" : "модуль формата не загружен";
    return nullptr;
  }
  const TDateTime last = calls_.Info(list_.FormatIndex, dir_, tickers_[i]).last;
  // The lock check tells an empty folder apart from one that another process keeps busy.
  if (last == 0) {  // nothing stored: the period download fills it
    why = FolderLockFree(dir_, false) ? "данных ещё нет (их загружает «Загрузка исторических данных»)"
                                      : kFolderLocked;
    return nullptr;
  }
  // No store can keep bars there, and a web source refuses to fetch into
  // such a folder: the reason is the folder, not the source.
  if (!IsWritableFolder(dir_)) {
    why = "папка данных недоступна для записи: " + dir_;
    hopeless = true;
    return nullptr;
  }
  AskedSpan span;
  // With the last stored bar at 45000.5 and backDays_ 3, the request starts at 44997.5, cut to
  // whole seconds, so the latest stored days are fetched again.
  span.from = TruncDateTimeToSecond(last - backDays_);
  span.now = SystemClock().Now();
  span.ticks = list_.TimeFrame == tfTiks;
  // The end passed is 0 and span.to stays 0, so bars up to now + 1 day are kept.
  BarSeriesPtr answer = calls_.GetBars(list_.SourceIndex, list_, tickers_[i], span.from, 0);
  if (!answer) {
    why = "нет ответа от источника";
    return nullptr;
  }
  CheckedAnswer checked = KeepAskedBars(std::move(answer), span);
  // For Disordered and NoBars, checked.bars stays null, so the caller sees a failed try with why
  // set.
  if (checked.use == AnswerUse::Disordered) why = "бары источника идут не по порядку дат";
  if (checked.use == AnswerUse::NoBars) why = "у источника нет баров за запрошенные даты";
  return std::move(checked.bars);
}

bool ListUpdateWorker::StoreBars(int i, const TBarSeries& bars, std::string& why, StoredTickerView& stored) {
  {
    const WriteGate gate(dir_);  // never between an editor's check and its write
    if (gate.blocked()) {
      // Another run of the user kept the gate for the whole wait.
      stored = calls_.Info(list_.FormatIndex, dir_, tickers_[i]);
      why = kFolderLocked;
      return false;
    }
    calls_.Append(list_.FormatIndex, dir_, tickers_[i], bars);
    stored = calls_.Info(list_.FormatIndex, dir_, tickers_[i]);
  }
  // false: an append only needs the stored range to cover the new bars' days, not to match them.
  if (StoredHolds(stored, bars, false)) return true;
  // When the folder lock is held, a write the store did not keep is blamed on the lock; otherwise
  // it is blamed on the format plug-in.
  why = FolderLockFree(dir_, true) ? "модуль формата не сохранил бары" : kFolderLocked;
  return false;
}

void ListUpdateWorker::Pause() {
  if (const auto d = RequestPause(settings_, random_)) pause(*d);
}

// A failure inside the run (not a plug-in's: those are answers) ends the
// list's run, and every ticker it did not bring up to date is reported so,
// with the reason, as a ticker's own failure would be.
void ListUpdateWorker::Run() {
  reached_ = 0;
  failuresBefore_ = 0;
  std::string why;
  try {
    RunTickers();
    return;
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
  }
  if (why.empty()) why = "unknown exception";
  // Failures already pushed for the ticker under way are dropped. That ticker and every later one
  // then get the abort reason: an exception at ticker 3 of 10 reports tickers 3 to 9.
  failures_.resize(std::min(failures_.size(), failuresBefore_));
  for (int i = reached_; i < static_cast<int>(tickers_.size()); ++i)
    failures_.push_back({name_, tickers_[i], "не обновлён: обновление списка прервано ошибкой: " + why});
  // With current_ at the last index, GetProgress reports the whole list as finished.
  current_ = static_cast<int>(tickers_.size()) - 1;
}

void ListUpdateWorker::RunTickers() {
  struct PlainNameAtTheEnd {
    ListUpdateWorker& d;
    // Runs on every exit from RunTickers, whether a normal end, a stop or an exception, so the
    // list's text returns to Plain.
    ~PlainNameAtTheEnd() {
      NodeUpdate u;
      u.list = d.listIndex_;
      u.tickerCount = static_cast<int>(d.tickers_.size());
      u.listText = NodeUpdate::Plain;
      d.sink_.NodeChanged(u);
    }
  } plain{*this};
  LoadTickerInfo(sink_);
  const int n = static_cast<int>(tickers_.size());
  for (int i = 0; i < n; ++i) {
    reached_ = i;
    failuresBefore_ = failures_.size();
    // A ticker whose data file an earlier ticker already uses is recorded as failed and skipped
    // without any request.
    if (!sharesDataFileWith_[i].empty()) {
      failures_.push_back(
          {name_, tickers_[i], "не обновлён: его файл данных совпадает с файлом " + sharesDataFileWith_[i]});
      current_ = i;
      UpdateNode(NodeUpdate::Progress, i);
      continue;
    }
    const bool tried = TryItem(
        maxErrors_, [&] { return !stopRequested(); },
        [&](bool last) {
          std::string why;
          bool hopeless = false;
          BarSeriesPtr answer = TryTicker(i, why, hopeless);
          // A store that failed is not asked again: the answer was good.
          const bool done = answer || hopeless || last;
          StoredTickerView stored;
          // With bars, a failure is recorded only when the store did not keep them. Without bars,
          // it is recorded only on the final try, so earlier failed attempts leave no entry.
          if (answer ? !StoreBars(i, *answer, why, stored) : done)
            failures_.push_back({name_, tickers_[i], why});
          if (done) {
            current_ = i;
            // The store's answer to the check serves the node too: one fcInfo less per ticker.
            UpdateNode(NodeUpdate::Progress, i, answer ? &stored : nullptr);
          }
          return done;
        },
        [&] { Pause(); });
    // A false from TryItem ends the whole run, and the list text turns Plain at the last finished
    // ticker.
    if (!tried) {
      UpdateNode(NodeUpdate::Plain, current_.load());
      return;
    }
  }
}

std::string TickerNodeText(TDateTime first, TDateTime last, const std::string& ticker) {
  auto text = [](TDateTime t) { return DateTimeText(t, UserDates(), kRangeDateForm).toStdString(); };
  return "[" + text(first) + " - " + text(last) + "] " + ticker;
}
