// The converter's engine: copies the stored bars of tickers from one folder,
// read through one format plug-in, into another folder, written through
// another (or the same) one; all bars or those of a date range. The wizard and
// the batch run ("mb /convert") both run it.
//
// Per ticker: fcRead, the range, fcWrite, then fcInfo to see that the
// destination holds what was written (the contract has no other way to tell a
// refused write). A range that keeps no bar writes nothing: an empty series
// would wipe the destination ticker.
#ifndef MIRABAR_APP_TOOLS_CONVERTER_CONVERTER_H
#define MIRABAR_APP_TOOLS_CONVERTER_CONVERTER_H

#include <functional>
#include <string>
#include <vector>

#include "app/tools/converter/convert_job.h"
#include "base/file_io.h"
#include "base/worker.h"
#include "plugin_api/mbapi_helpers.h"

class PluginCalls;
class PluginHost;

// The bars a conversion keeps: a bound that is set leaves out the bars before
// from or after to (full date-times, so a time of day takes part).
struct BarRange {
  bool hasFrom = false, hasTo = false;
  TDateTime from = 0, to = 0;
  bool Keeps(TDateTime d) const { return !(hasFrom && d < from) && !(hasTo && d > to); }
};
// The batch's range: all_data keeps every bar; otherwise a date of 0 is no bound.
BarRange BatchRange(const ConvertJob& job);

// The bars of s to write: those the range keeps that carry a date (a bar dated
// 0 never reaches a store). s itself when it keeps them all, so a conversion
// of everything copies nothing; null when none is kept.
BarSeriesPtr BarsToWrite(BarSeriesPtr s, const BarRange& range);

struct ConvertPlan {
  int srcFormat = -1, dstFormat = -1;  // format table indexes
  std::string srcDir, dstDir;
  BarRange range;
};

// Why a plan cannot run.
enum class PlanCheck {
  Ok,
  NoFormat,               // no format plug-in, or a name matches none: message 119
  FoldersMissingOrEqual,  // message 122
  FolderTooLong,          // a folder does not fit the contract's field
  SourceMissing,          // the source folder is not there: nothing could be read
};
PlanCheck CheckPlan(const PluginHost& host, const ConvertPlan& plan);
// Empty-or-equal, the wizard's first check (message 122).
bool FoldersMissingOrEqual(const std::string& src, const std::string& dst);
// One folder when both exist and resolve to the same place ("/x", "/x/" and
// a link to it); otherwise the texts compared exactly.
bool SameFolder(const std::string& a, const std::string& b);

enum class ConvertStage { Reading, Writing, Done };
// " read...", " write...", " done" after the ticker.
std::string LogLine(const std::string& ticker, ConvertStage stage);

enum class TickerOutcome {
  Done,
  NotRead,         // the source gave no bars
  NothingInRange,  // no bar in the range: nothing written
  NotStored,       // the destination does not hold what was written
  BadName,         // empty, or too long for the contract
};
// Why a ticker was not converted, for the batch run's error lines (in the
// program's language); empty for Done.
const char* OutcomeText(TickerOutcome outcome);
// True when the ticker counts as failed in a batch run.
inline bool Failed(TickerOutcome o) { return o != TickerOutcome::Done && o != TickerOutcome::NothingInRange; }

// Converts one ticker; stage hears each step as the log line changes.
TickerOutcome ConvertTicker(const PluginCalls& calls, const ConvertPlan& plan, const std::string& ticker,
                            const std::function<void(ConvertStage)>& stage = {});

// The batch job resolved against the loaded plug-ins (indexes looked up anew
// at every run, names compared without regard to case).
struct BatchPlan {
  ConvertPlan plan;
  std::vector<std::string> tickers;
  PlanCheck check = PlanCheck::Ok;
};
BatchPlan PrepareBatch(const PluginHost& host, const ConvertJob& job);
// What a refused batch did not find, in words that name it (the format name
// asked for and those loaded, the folder, the job file jobPath), for the
// batch run's error line; empty for a plan that runs. programDir is where the
// format modules were looked for.
std::string RefusalDetail(const PluginHost& host, const ConvertJob& job, const BatchPlan& batch,
                          const std::string& jobPath, const std::string& programDir);

// What a conversion run tells its window; called on the worker's thread.
class ConvertSink {
 public:
  virtual ~ConvertSink() = default;
  virtual void Stage(int index, ConvertStage stage) = 0;
  virtual void Finished(int index, TickerOutcome outcome) = 0;
  // The run has ended and the worker rests.
  virtual void Rested() = 0;
};

// Runs a plan's tickers on a thread of its own, so the window that shows the
// log keeps answering. A stop request ends the run after the current ticker.
class ConversionWorker : public RestableWorker {
 public:
  ConversionWorker(const PluginHost& host, ConvertSink& sink);
  ~ConversionWorker() override;
  // False while a run goes on.
  bool Start(ConvertPlan plan, std::vector<std::string> tickers);

 protected:
  void Run() override;

 private:
  const PluginHost& host_;
  ConvertSink& sink_;
  ConvertPlan plan_;  // set on the starting thread while the worker rests
  std::vector<std::string> tickers_;
};

#endif
