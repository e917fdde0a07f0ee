/*
 * Converts tickers from one format plug-in's folder into another's. PrepareBatch turns a batch job
 * into a BatchPlan by resolving format names and running CheckPlan, and RefusalDetail turns a
 * failed check into a message that names the job file's keys. ConversionWorker takes a plan and
 * its tickers and, on its own thread, runs ConvertTicker on each ticker in turn, sending every
 * stage and outcome to the sink by ticker index. ConvertTicker reads the bars, filters them by
 * range, writes them and reads them back.
 */
#include "app/tools/converter/converter.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "app/engine/asked_bars.h"
#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "base/write_gate.h"
#include "plugin_api/date_helpers.h"

namespace fs = std::filesystem;

BarRange BatchRange(const ConvertJob& job) {
  BarRange r;
  // allData leaves the range default-constructed; otherwise a zero date leaves only its own side
  // open, so dateBegin 45000 with dateEnd 0 sets hasFrom alone.
  if (job.allData) return r;
  r.hasFrom = job.dateBegin != 0;
  r.from = job.dateBegin;
  r.hasTo = job.dateEnd != 0;
  r.to = job.dateEnd;
  return r;
}

BarSeriesPtr BarsToWrite(BarSeriesPtr s, const BarRange& range) {
  // A read with no bars returns null before the filter runs; bars dated 0 are dropped along with
  // those outside the range, and ConvertTicker takes a null result to mean nothing in range.
  if (!HasBars(s.get())) return nullptr;
  const TBarSeries& in = *s;
  return KeepBars(std::move(s), [&](std::int32_t i) { return in.Date[i] != 0 && range.Keeps(in.Date[i]); });
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  // canonical needs the path to exist; if either call fails, for example on a destination not made
  // yet, the plain strings are compared, so "/a" and "/a/" then count as different.
  const fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
  if (!ea && !eb) return ca == cb;
  return a == b;
}

bool FoldersMissingOrEqual(const std::string& src, const std::string& dst) {
  return src.empty() || dst.empty() || SameFolder(src, dst);
}

PlanCheck CheckPlan(const PluginHost& host, const ConvertPlan& plan) {
  auto bound = [&](int i) { return i >= 0 && i < host.FormatCount(); };
  // The checks run in this order and the first failure is the answer, so a bad format reports
  // NoFormat even when the folders are also wrong; only the source folder has to exist.
  if (!bound(plan.srcFormat) || !bound(plan.dstFormat)) return PlanCheck::NoFormat;
  if (FoldersMissingOrEqual(plan.srcDir, plan.dstDir)) return PlanCheck::FoldersMissingOrEqual;
  if (!PluginCalls::FitsField(plan.srcDir) || !PluginCalls::FitsField(plan.dstDir))
    return PlanCheck::FolderTooLong;
  std::error_code ec;
  if (!fs::is_directory(plan.srcDir, ec)) return PlanCheck::SourceMissing;
  return PlanCheck::Ok;
}

std::string LogLine(const std::string& ticker, ConvertStage stage) {
  switch (stage) {
    case ConvertStage::Reading:
      return ticker + " read...";
    case ConvertStage::Writing:
      return ticker + " write...";
    case ConvertStage::Done:
      return ticker + " done";
  }
  return ticker;
}

const char* OutcomeText(TickerOutcome outcome) {
  switch (outcome) {
    case TickerOutcome::Done:
      return "";
    case TickerOutcome::NotRead:
      return "в исходной папке нет данных тикера";
    case TickerOutcome::NothingInRange:
      return "в диапазоне дат нет ни одного бара, ничего не записано";
    case TickerOutcome::NotStored:
      return "конечный формат не сохранил данные";
    case TickerOutcome::BadName:
      return "имя пустое или длиннее 254 байт";
  }
  return "";
}

TickerOutcome ConvertTicker(const PluginCalls& calls, const ConvertPlan& plan, const std::string& ticker,
                            const std::function<void(ConvertStage)>& stage) {
  auto tell = [&](ConvertStage s) {
    if (stage) stage(s);
  };
  // Reading is told before the name check, so the sink sees a Reading stage even for a ticker
  // refused as BadName.
  tell(ConvertStage::Reading);
  if (ticker.empty() || !PluginCalls::FitsField(ticker)) return TickerOutcome::BadName;
  BarSeriesPtr read = calls.Read(plan.srcFormat, plan.srcDir, ticker);
  // Writing is told before the read is checked, so a ticker ending NotRead or NothingInRange has
  // still reached the Writing stage; Done is told only on success.
  tell(ConvertStage::Writing);
  if (!HasBars(read.get())) return TickerOutcome::NotRead;
  const BarSeriesPtr bars = BarsToWrite(std::move(read), plan.range);
  if (!bars) return TickerOutcome::NothingInRange;
  StoredTickerView stored;
  {
    // The gate covers only the write and the read-back; the check below runs after the gate is
    // released.
    const WriteGate gate(plan.dstDir);                    // never between an editor's check and its write
    if (gate.blocked()) return TickerOutcome::NotStored;  // kept by another run for the whole wait
    calls.Write(plan.dstFormat, plan.dstDir, ticker, *bars);
    stored = calls.Info(plan.dstFormat, plan.dstDir, ticker);
  }
  if (!StoredHolds(stored, *bars, true)) return TickerOutcome::NotStored;
  tell(ConvertStage::Done);
  return TickerOutcome::Done;
}

BatchPlan PrepareBatch(const PluginHost& host, const ConvertJob& job) {
  BatchPlan b;
  const std::uint8_t src = host.FindFormat(job.srcFormat), dst = host.FindFormat(job.dstFormat);
  // FindFormat gives kNoIndex for an unknown name; mapping it to -1 makes CheckPlan's bound test
  // fail, so the plan reports NoFormat.
  b.plan.srcFormat = src == kNoIndex ? -1 : src;
  b.plan.dstFormat = dst == kNoIndex ? -1 : dst;
  b.plan.srcDir = job.srcDir;
  b.plan.dstDir = job.dstDir;
  b.plan.range = BatchRange(job);
  b.tickers = job.tickers;
  b.check = CheckPlan(host, b.plan);
  return b;
}

namespace {

// "«name» (key in path)": a value of the job file, named where the user finds it.
std::string KeyText(const std::string& value, const char* key, const std::string& jobPath) {
  return "«" + value + "» (" + key + " в " + jobPath + ")";
}

std::string FormatNames(const PluginHost& host) {
  std::string names;
  for (int i = 0; i < host.FormatCount(); ++i) {
    const TFormatInfo* info = host.FormatInfo(i);
    names += (i ? ", " : "") + std::string(info && info->Name ? info->Name : "");
  }
  return names;
}

}  // namespace

std::string RefusalDetail(const PluginHost& host, const ConvertJob& job, const BatchPlan& batch,
                          const std::string& jobPath, const std::string& programDir) {
  std::error_code ec;
  switch (batch.check) {
    case PlanCheck::Ok:
      return {};
    case PlanCheck::NoFormat:
      // Causes are tried from the widest: no format plug-ins at all, then no job file (so every
      // key read empty), then the first of source and destination whose name did not resolve,
      // reported either as unset or as unknown together with the loaded names.
      if (host.FormatCount() == 0) return "В папке программы " + programDir + " нет модулей форматов (*.so).";
      if (!fs::exists(jobPath, ec)) return "Нет файла " + jobPath + ".";
      for (auto [name, key, index] : {std::tuple{&job.srcFormat, "src_format", batch.plan.srcFormat},
                                      std::tuple{&job.dstFormat, "dst_format", batch.plan.dstFormat}}) {
        if (index >= 0) continue;
        if (name->empty()) return std::string("Не задан ") + key + " в " + jobPath + ".";
        return "Нет модуля формата " + KeyText(*name, key, jobPath) + "; загружены: " + FormatNames(host) +
               ".";
      }
      return {};
    case PlanCheck::FoldersMissingOrEqual:
      if (job.srcDir.empty()) return "Не задан src_dir в " + jobPath + ".";
      if (job.dstDir.empty()) return "Не задан dst_dir в " + jobPath + ".";
      return "src_dir и dst_dir в " + jobPath + " указывают на одну папку: " + job.srcDir + ".";
    case PlanCheck::FolderTooLong:
      // The source is tested first; if it fits, the destination is the path that was too long.
      return "Путь длиннее 254 байт: " +
             (PluginCalls::FitsField(job.srcDir) ? KeyText(job.dstDir, "dst_dir", jobPath)
                                                 : KeyText(job.srcDir, "src_dir", jobPath)) +
             ".";
    case PlanCheck::SourceMissing:
      return "Нет исходной папки " + KeyText(job.srcDir, "src_dir", jobPath) + ".";
  }
  return {};
}

ConversionWorker::ConversionWorker(const PluginHost& host, ConvertSink& sink) : host_(host), sink_(sink) {
  setOnRested([this] { sink_.Rested(); });
}

ConversionWorker::~ConversionWorker() { terminateAndJoin(); }

bool ConversionWorker::Start(ConvertPlan plan, std::vector<std::string> tickers) {
  // A running worker refuses, so plan_ and tickers_ are never replaced while Run reads them.
  if (!isResting()) return false;
  plan_ = std::move(plan);
  tickers_ = std::move(tickers);
  return start();
}

void ConversionWorker::Run() {
  const PluginCalls calls(host_);
  // A stop is seen only between tickers, so the ticker under way is finished and reported first.
  for (std::size_t i = 0; i < tickers_.size() && !stopRequested(); ++i) {
    const int index = static_cast<int>(i);
    const TickerOutcome o =
        ConvertTicker(calls, plan_, tickers_[i], [&](ConvertStage s) { sink_.Stage(index, s); });
    sink_.Finished(index, o);
  }
}
