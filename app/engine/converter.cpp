/*
 * Converts tickers from one format plug-in's folder to another's. PrepareBatch resolves the format
 * names and checks the plan, then ConversionWorker runs ConvertTicker on its own thread for each
 * ticker. Stages and outcomes go to the sink. Each ticker is read whole, cut to the date range,
 * written under the destination folder's write gate, and then checked against the store's own
 * report of what it holds.
 */
#include "converter.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "asked_bars.h"
#include "date_helpers.h"
#include "plugin_calls.h"
#include "plugin_host.h"
#include "write_gate.h"

namespace fs = std::filesystem;

BarRange BatchRange(const ConvertJob& job) {
  BarRange r;
  // allData leaves both bounds off. A date of 0 likewise sets no bound on its side.
  if (job.allData) return r;
  r.hasFrom = job.dateBegin != 0;
  r.from = job.dateBegin;
  r.hasTo = job.dateEnd != 0;
  r.to = job.dateEnd;
  return r;
}

BarSeriesPtr BarsToWrite(BarSeriesPtr s, const BarRange& range) {
  if (!HasBars(s.get())) return nullptr;
  const TBarSeries& in = *s;
  // Bars dated 0 are dropped whatever the range.
  return KeepBars(std::move(s), [&](std::int32_t i) { return in.Date[i] != 0 && range.Keeps(in.Date[i]); });
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
  // When either path cannot be resolved, for example a folder not yet created, the raw strings are
  // compared instead.
  if (!ea && !eb) return ca == cb;
  return a == b;
}

bool FoldersMissingOrEqual(const std::string& src, const std::string& dst) {
  return src.empty() || dst.empty() || SameFolder(src, dst);
}

PlanCheck CheckPlan(const PluginHost& host, const ConvertPlan& plan) {
  auto bound = [&](int i) { return i >= 0 && i < host.FormatCount(); };
  if (!bound(plan.srcFormat) || !bound(plan.dstFormat)) return PlanCheck::NoFormat;
  if (FoldersMissingOrEqual(plan.srcDir, plan.dstDir)) return PlanCheck::FoldersMissingOrEqual;
  if (!PluginCalls::FitsField(plan.srcDir) || !PluginCalls::FitsField(plan.dstDir))
    return PlanCheck::FolderTooLong;
  return PlanCheck::Ok;
}

bool MakeFolder(const std::string& dir, std::string* error) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  fs::create_directories(dir, ec);
  // The second is_directory confirms the result. When it fails without an error code, the message
  // says "not a folder".
  if (!ec && fs::is_directory(dir, ec)) return true;
  if (error) *error = dir + ": " + (ec ? ec.message() : std::string("not a folder"));
  return false;
}

std::string LogLine(const std::string& ticker, ConvertStage stage) {
  switch (stage) {
    case ConvertStage::Reading: return ticker + " read...";
    case ConvertStage::Writing: return ticker + " write...";
    case ConvertStage::Done: return ticker + " done";
  }
  return ticker;
}

const char* OutcomeText(TickerOutcome outcome) {
  switch (outcome) {
    case TickerOutcome::Done: return "";
    case TickerOutcome::NotRead: return "no bars read from the source folder";
    case TickerOutcome::NothingInRange: return "no bar in the date range, nothing written";
    case TickerOutcome::NotStored: return "the destination format did not store the bars";
    case TickerOutcome::BadName: return "the name does not fit the plug-in contract";
  }
  return "";
}


TickerOutcome ConvertTicker(const PluginCalls& calls, const ConvertPlan& plan,
                            const std::string& ticker,
                            const std::function<void(ConvertStage)>& stage) {
  auto tell = [&](ConvertStage s) {
    if (stage) stage(s);
  };
  tell(ConvertStage::Reading);
  // Reading is reported before the name is checked, so even a BadName ticker shows Reading.
  // Writing is reported even when the read brought nothing.
  if (ticker.empty() || !PluginCalls::FitsField(ticker)) return TickerOutcome::BadName;
  BarSeriesPtr read = calls.Read(plan.srcFormat, plan.srcDir, ticker);
  tell(ConvertStage::Writing);
  if (!HasBars(read.get())) return TickerOutcome::NotRead;
  const BarSeriesPtr bars = BarsToWrite(std::move(read), plan.range);
  if (!bars) return TickerOutcome::NothingInRange;
  StoredState stored;
  {
    const WriteGate gate(plan.dstDir);  // never between an editor's check and its write
    calls.Write(plan.dstFormat, plan.dstDir, ticker, *bars);
    stored = calls.Info(plan.dstFormat, plan.dstDir, ticker);
  }
  // true: a conversion replaces what was stored, so the stored range must begin and end on exactly
  // the written days.
  if (!StoredHolds(stored, *bars, true)) return TickerOutcome::NotStored;
  tell(ConvertStage::Done);
  return TickerOutcome::Done;
}

BatchPlan PrepareBatch(const PluginHost& host, const ConvertJob& job) {
  BatchPlan b;
  const std::uint8_t src = host.FindFormat(job.srcFormat), dst = host.FindFormat(job.dstFormat);
  // kNoIndex from FindFormat becomes -1, which CheckPlan reports as NoFormat.
  b.plan.srcFormat = src == kNoIndex ? -1 : src;
  b.plan.dstFormat = dst == kNoIndex ? -1 : dst;
  b.plan.srcDir = job.srcDir;
  b.plan.dstDir = job.dstDir;
  b.plan.range = BatchRange(job);
  b.tickers = job.tickers;
  b.check = CheckPlan(host, b.plan);
  return b;
}

ConversionWorker::ConversionWorker(const PluginHost& host, ConvertSink& sink)
    : host_(host), sink_(sink) {
  setOnRested([this] { sink_.Rested(); });
}

ConversionWorker::~ConversionWorker() { terminateAndJoin(); }

// While a run is under way this returns false before touching plan_ or tickers_, so the running
// thread's inputs are never swapped under it.
bool ConversionWorker::Start(ConvertPlan plan, std::vector<std::string> tickers) {
  if (!isResting()) return false;
  plan_ = std::move(plan);
  tickers_ = std::move(tickers);
  return start();
}

void ConversionWorker::Run() {
  const PluginCalls calls(host_);
  // A stop is checked only between tickers, so a ticker under way is finished and reported.
  for (std::size_t i = 0; i < tickers_.size() && !stopRequested(); ++i) {
    const int index = static_cast<int>(i);
    const TickerOutcome o =
        ConvertTicker(calls, plan_, tickers_[i], [&](ConvertStage s) { sink_.Stage(index, s); });
    sink_.Finished(index, o);
  }
}
