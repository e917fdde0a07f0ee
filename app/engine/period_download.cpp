// The period download's worker: chunks, tries, the collection and its writes.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>

#include "app/engine/asked_bars.h"
#include "app/engine/period_download.h"
#include "app/engine/plugin_host.h"
#include "app/engine/regional_dates.h"
#include "app/engine/request_pause.h"
#include "app/engine/settings.h"
#include "app/engine/tries.h"
#include "base/clock.h"
#include "base/file_io.h"
#include "base/message_ids.h"
#include "base/write_gate.h"
#include "plugin_api/date_helpers.h"

namespace {
// The end of a chunk's log line when its answer held no bar of the days asked:
// an answer, but one that stands in for no stored bar.
constexpr const char* kNoBarsInChunk = " нет баров за эти дни";
}  // namespace

void BarCollection::Append(const TBarSeries& s) { Append(s, 0, s.Count); }

void BarCollection::Append(const TBarSeries& s, std::int32_t from, std::int32_t to) {
  if (to <= from) return;
  date_.insert(date_.end(), s.Date + from, s.Date + to);
  open_.insert(open_.end(), s.Open + from, s.Open + to);
  high_.insert(high_.end(), s.High + from, s.High + to);
  low_.insert(low_.end(), s.Low + from, s.Low + to);
  close_.insert(close_.end(), s.Close + from, s.Close + to);
  volume_.insert(volume_.end(), s.Volume + from, s.Volume + to);
  openInt_.insert(openInt_.end(), s.OpenInt + from, s.OpenInt + to);
}

void BarCollection::Clear() {
  for (auto* v : {&open_, &high_, &low_, &close_, &volume_, &openInt_}) v->clear();
  date_.clear();
}

TBarSeries BarCollection::View() {
  return {Count(),     date_.data(),  open_.data(),   high_.data(),
          low_.data(), close_.data(), volume_.data(), openInt_.data()};
}

std::string DownloadDayText(TDateTime day) {
  return DateTimeText(day, UserDates(), kDayDateForm).toStdString();
}

PeriodDownload::PeriodDownload(const PluginHost& host, const ProgramSettings& settings, DownloadSink& sink,
                               std::shared_ptr<Sleeper> sleeper)
    : RestableWorker(std::move(sleeper)),
      calls_(host),
      settings_(settings),
      sink_(sink),
      random_(std::random_device{}()) {
  setOnRested([this] { sink_.Rested(); });
}

PeriodDownload::~PeriodDownload() { terminateAndJoin(); }

bool PeriodDownload::StartDownload(const ListData& list, int ticker, TDateTime from, TDateTime to) {
  // A last day that is not after the first asks for nothing.
  if (!isResting() || std::floor(to) <= std::floor(from)) return false;
  // The worker reads these only after start() has handed them over under its lock.
  from_ = std::floor(from);
  to_ = std::floor(to);
  list_ = WorkerListRecord(list, name_, dir_, source_, platform_);
  tickers_.clear();
  sharesDataFileWith_.clear();
  wholeList_ = ticker < 0;
  for (std::size_t i = 0; i < list.Tickers.size(); ++i)
    if (wholeList_ || static_cast<int>(i) == ticker) {
      tickers_.emplace_back(FixedText(list.Tickers[i].Ticker));
      sharesDataFileWith_.push_back(i < list.SharesDataFileWith.size() ? list.SharesDataFileWith[i] : "");
    }
  return start();
}

void PeriodDownload::Run() {
  // As an update does, the list's folder is made when its data is first asked for.
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
  }
  for (std::size_t i = 0; i < tickers_.size(); ++i) {
    // Its bars would replace those of the ticker it shares a data file with.
    if (!sharesDataFileWith_[i].empty()) {
      sink_.BeginTicker(1, {kMsgDownloadStart, tickers_[i], false, 0, false});
      Log(0, " err: файл данных совпадает с файлом " + sharesDataFileWith_[i], true);
      continue;
    }
    if (!DownloadTicker(tickers_[i])) break;
  }
  tickers_.clear();
  bars_.Clear();
}

void PeriodDownload::Log(int id, std::string text, bool append) {
  sink_.ShowLog({id, std::move(text), append, steps_, stopRequested()});
}

void PeriodDownload::Pause() {
  if (const auto d = RequestPause(settings_, random_)) pause(*d);
}

// One ticker from the first day to the last; false when a stop request
// ended it (its bars are still written).
bool PeriodDownload::DownloadTicker(const std::string& t) {
  // A negative step (an edited settings file) would never advance.
  const int step = std::max(0, settings_.down_step_day.load());
  const int chunks = static_cast<int>(std::floor((to_ - from_) / (step + 1))) + 1;
  sink_.BeginTicker(chunks, {kMsgDownloadStart, wholeList_ ? t : std::string(), false, 0, false});
  steps_ = 0;
  written_ = false;
  writeFailed_ = false;
  merge_ = false;
  answeredDays_.clear();
  bool stopped = false;
  for (TDateTime start = from_;; start += step + 1) {
    const TDateTime end = std::min(start + step, to_);
    const bool tried = TryItem(
        settings_.max_down_err.load(),
        [&] {
          Log(kMsgRequestForPeriod, DownloadDayText(start) + " - " + DownloadDayText(end), false);
          if (stopRequested()) {
            Log(kMsgCancelDownload, std::string(), false);
            return false;
          }
          // Nothing could be stored there, and a web source would not even ask:
          // the run ends with the reason rather than a row of failed tries.
          if (!IsWritableFolder(list_.Dir ? list_.Dir : "")) {
            Log(0, std::string(" err: папка данных недоступна для записи: ") + (list_.Dir ? list_.Dir : ""),
                true);
            return false;
          }
          return true;
        },
        [&](bool last) {
          ChunkAnswer got = RequestChunk(t, start, end);
          if (got.use == Got::Failed) {
            if (last) ++steps_;
            Log(0, last ? " err" : " ---", true);
            return false;
          }
          // Only the days the answer's own bars reach are replaced in the store.
          if (got.use == Got::Bars)
            AddBars(t, std::move(got.bars), {std::floor(got.firstDate), std::floor(got.lastDate)});
          ++steps_;
          Log(0, got.use == Got::Bars ? " OK" : kNoBarsInChunk, true);
          return true;
        },
        [&] { Pause(); });
    if (!tried) {
      stopped = true;
      break;
    }
    if (writeFailed_ || start + step + 1 > to_) break;
  }
  if (bars_.Count() > 0 || writeFailed_) {
    Log(wholeList_ ? kMsgSavingDataFor : kMsgSavingData, wholeList_ ? t : std::string(), false);
    WriteBars(t);
    if (writeFailed_) Log(0, " err", true);
  }
  return !stopped;
}

// One try. Only the bars inside the chunk reach the collection; an answer out
// of date order, or one of bars that all lack a date, is a failed try.
PeriodDownload::ChunkAnswer PeriodDownload::RequestChunk(const std::string& t, TDateTime start,
                                                         TDateTime end) {
  ChunkAnswer got;
  if (list_.SourceIndex == kNoIndex) return got;
  AskedSpan span;
  span.from = TruncDateTimeToSecond(start);
  span.to = TruncDateTimeToSecond(end);
  span.now = SystemClock().Now();
  span.ticks = list_.TimeFrame == tfTiks;
  BarSeriesPtr answer = calls_.GetBars(list_.SourceIndex, list_, t, span.from, span.to);
  if (!answer) return got;
  if (!HasBars(answer.get())) {
    got.use = Got::NoBars;  // an answer without bars is an answer
    return got;
  }
  const bool dated =
      std::any_of(answer->Date, answer->Date + answer->Count, [](TDateTime d) { return d != 0; });
  if (!dated) return got;
  CheckedAnswer checked = KeepAskedBars(std::move(answer), span);
  if (checked.use == AnswerUse::Disordered) return got;
  got.use = checked.use == AnswerUse::Bars ? Got::Bars : Got::NoBars;
  if (got.use == Got::Bars) {
    got.firstDate = checked.bars->Date[0];
    got.lastDate = checked.bars->Date[checked.bars->Count - 1];
    got.bars = std::move(checked.bars);
  }
  return got;
}

void PeriodDownload::AddBars(const std::string& t, BarSeriesPtr answer,
                             std::pair<TDateTime, TDateTime> days) {
  if (!HasBars(answer.get())) return;
  if (bars_.Count() > 0 && static_cast<std::int64_t>(bars_.Count()) + answer->Count > kMaxCollected)
    WriteBars(t);
  bars_.Append(*answer);
  answeredDays_.push_back(days);
}

// The first write of a ticker with nothing stored replaces, later ones
// merge; with bars stored, every write merges by days (WriteMerged). A write
// the store did not keep ends the ticker: its later bars would merge onto
// what the failed write should have replaced.
void PeriodDownload::WriteBars(const std::string& t) {
  if (list_.FormatIndex != kNoIndex && !writeFailed_) {
    // Nothing of another writer lands between the read of a merge and its write.
    const WriteGate gate(dir_);
    if (gate.blocked()) {
      // Kept by another run for the whole wait: nothing is written, and the
      // ticker ends as after a write the store did not keep.
      writeFailed_ = true;
    } else {
      if (!written_) {
        // A stored file whose first or last line does not read tells no range.
        const StoredTickerView s = calls_.Info(list_.FormatIndex, dir_, t);
        merge_ = s.first != 0 || s.last != 0 || HasBars(calls_.Read(list_.FormatIndex, dir_, t).get());
      }
      if (merge_) {
        writeFailed_ = !WriteMerged(t);
      } else {
        const TBarSeries view = bars_.View();
        if (written_)
          calls_.Append(list_.FormatIndex, dir_, t, view);
        else
          calls_.Write(list_.FormatIndex, dir_, t, view);
        writeFailed_ = !StoredHolds(calls_.Info(list_.FormatIndex, dir_, t), view, !written_);
      }
    }
  }
  written_ = true;
  answeredDays_.clear();
  bars_.Clear();
}

bool PeriodDownload::WriteMerged(const std::string& t) {
  const BarSeriesPtr stored = calls_.Read(list_.FormatIndex, dir_, t);
  // A stored line that does not read comes as a bar without a date: written
  // back it would become another day, left out it would be lost.
  if (!HasBars(stored.get()) || FirstUndatedBar(*stored) >= 0) return false;
  // The answered spans ascend and do not overlap (each lies inside its
  // chunk): the one that may hold a day is the last that starts on or before it.
  auto covered = [&](TDateTime date) {
    const TDateTime day = std::floor(date);
    auto after = std::upper_bound(answeredDays_.begin(), answeredDays_.end(), day,
                                  [](TDateTime d, const auto& days) { return d < days.first; });
    return after != answeredDays_.begin() && day <= std::prev(after)->second;
  };
  // Both ascend, and no kept stored bar shares a day with a collected one:
  // the collection's bars all lie in answered spans.
  const TBarSeries got = bars_.View();
  BarCollection merged;
  std::int32_t i = 0, j = 0;
  while (i < stored->Count || j < got.Count) {
    if (i < stored->Count && covered(stored->Date[i])) {
      ++i;
    } else if (j >= got.Count || (i < stored->Count && stored->Date[i] < got.Date[j])) {
      merged.Append(*stored, i, i + 1);
      ++i;
    } else {
      merged.Append(got, j, j + 1);
      ++j;
    }
  }
  const TBarSeries view = merged.View();
  if (view.Count == 0) return false;
  calls_.Write(list_.FormatIndex, dir_, t, view);
  return StoredHolds(calls_.Info(list_.FormatIndex, dir_, t), view, true);
}
