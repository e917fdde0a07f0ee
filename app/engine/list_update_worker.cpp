#include "list_update_worker.h"

#include <cstdlib>
#include <filesystem>

#include "plugin_host.h"
#include "request_pause.h"
#include "settings.h"
#include "date_helpers.h"

ListUpdateWorker::ListUpdateWorker(int listIndex, ListData& list, const PluginHost& host, UpdateSink& sink,
             std::shared_ptr<Sleeper> sleeper)
    : RestableWorker(std::move(sleeper)),
      listIndex_(listIndex),
      calls_(host),
      sink_(sink),
      checked_(list.CheckedFlag),
      name_(list.name),
      dir_(list.dir),
      source_(list.source),
      platform_(list.platform),
      FBackDays(Settings.update_back_day.load()),
      FMaxErrors(Settings.max_down_err.load()),
      random_(std::random_device{}()) {
  FList = WorkerListRecord(list, name_, dir_, source_, platform_);
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
  }
  for (const TTickerRecord& t : list.Tickers) FTickers.emplace_back(FixedText(t.Ticker));
  if (FList.FormatIndex != kNoIndex)
    for (int i = 0; i < static_cast<int>(FTickers.size()); ++i) sink_.NodeChanged(Refresh(i));
  FTickerCount = static_cast<int>(FTickers.size());
  LoadTickerInfo();
  setOnRested([this] { sink_.Rested(); });
}

ListUpdateWorker::~ListUpdateWorker() { terminateAndJoin(); }

void ListUpdateWorker::StartUpdate() { start(); }

void ListUpdateWorker::StopUpdate() { requestStop(); }

void ListUpdateWorker::RenameTicker(int i, const std::string& symbol) {
  if (isResting() && i >= 0 && i < static_cast<int>(FTickers.size())) FTickers[i] = symbol;
}

int ListUpdateWorker::GetProgress() const { return isResting() ? 0 : FCurrent.load() + 1; }

// The stored range and last values of ticker c, as the tree shows them.
NodeUpdate ListUpdateWorker::Refresh(int c) const {
  const StoredState s = calls_.Info(FList.FormatIndex, dir_, FTickers[c]);
  NodeUpdate u;
  u.list = listIndex_;
  u.ticker = c;
  u.tickerCount = static_cast<int>(FTickers.size());
  u.refreshed = true;
  u.first = s.first;
  u.last = s.last;
  u.hasValues = s.hasValues;
  u.values = s.values;
  return u;
}

void ListUpdateWorker::LoadTickerInfo() {
  for (int i = 0; i < static_cast<int>(FTickers.size()); ++i) {
    if (FList.SourceIndex == kNoIndex) {
      sink_.TickerInfo(listIndex_, i, "no plugin");
      continue;
    }
    if (auto text = calls_.TickerInfo(FList.SourceIndex, FList, FTickers[i]))
      sink_.TickerInfo(listIndex_, i, *text);
  }
}

void ListUpdateWorker::UpdateNode(NodeUpdate::ListText text, int c) {
  const int n = static_cast<int>(FTickers.size());
  NodeUpdate u;
  if (FList.FormatIndex != kNoIndex && c >= 0 && c < n) u = Refresh(c);
  u.list = listIndex_;
  u.current = c;
  u.tickerCount = n;
  u.listText = text == NodeUpdate::Progress && (c >= n - 1 || stopRequested()) ? NodeUpdate::Plain : text;
  sink_.NodeChanged(u);
}

BarSeriesPtr ListUpdateWorker::TryTicker(int i) {
  if (FList.SourceIndex == kNoIndex || FList.FormatIndex == kNoIndex) return nullptr;
  const TDateTime last = calls_.Info(FList.FormatIndex, dir_, FTickers[i]).last;
  if (last == 0) return nullptr;  // nothing stored: the period download fills it
  return WithoutUndatedBars(calls_.GetBars(FList.SourceIndex, FList, FTickers[i],
                                           TruncDateTimeToSecond(last - FBackDays), 0));
}

void ListUpdateWorker::Pause() {
  if (const auto d = RequestPause(random_)) pause(*d);
}

void ListUpdateWorker::Run() {
  struct PlainNameAtTheEnd {
    ListUpdateWorker& d;
    ~PlainNameAtTheEnd() {
      NodeUpdate u;
      u.list = d.listIndex_;
      u.tickerCount = static_cast<int>(d.FTickers.size());
      u.listText = NodeUpdate::Plain;
      d.sink_.NodeChanged(u);
    }
  } plain{*this};
  LoadTickerInfo();
  const int n = static_cast<int>(FTickers.size());
  for (int i = 0; i < n; ++i) {
    for (int errors = 0;;) {
      if (stopRequested()) {
        UpdateNode(NodeUpdate::Plain, FCurrent.load());
        return;
      }
      BarSeriesPtr answer = TryTicker(i);
      bool done = true;
      if (answer) {
        calls_.Append(FList.FormatIndex, dir_, FTickers[i], *answer);
      } else {
        done = ++errors >= FMaxErrors;
      }
      if (done) {
        FCurrent = i;
        UpdateNode(NodeUpdate::Progress, i);
      }
      Pause();
      if (done) break;
    }
  }
}

std::string TickerNodeText(TDateTime first, TDateTime last, const std::string& ticker) {
  auto text = [](TDateTime t) {
    int y, mo, d, h, mi, s, ms;
    if (!DecodeDateTime(t, y, mo, d, h, mi, s, ms)) return std::string();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d", d, mo, y % 100, h, mi);
    return std::string(buf);
  };
  return "[" + text(first) + " - " + text(last) + "] " + ticker;
}
