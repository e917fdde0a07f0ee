// The period download: fills a list, or one ticker, with the bars of a date
// range, asking the source in chunks and writing through the format plug-in.
//
// A ticker with nothing stored is written as the bars come (fcWrite, then
// fcAppend). A ticker with stored bars never ends up with less than it had:
// only the days an answer itself covers (within a chunk, from its first
// answered bar's day to its last one's) are replaced by its bars, and every
// other stored bar stays (before and after the range, in chunks that failed
// or brought no bar of their days, beyond the bars a chunk brought, after a
// stop). A source that ignores the days asked, or answers old chunks with no
// bar, thus takes nothing away.
//
// The worker copies what it needs when a run starts and tells its window
// about the run only through DownloadSink (the worker never waits for the UI).
#ifndef MIRABAR_APP_ENGINE_PERIOD_DOWNLOAD_H
#define MIRABAR_APP_ENGINE_PERIOD_DOWNLOAD_H

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/engine/lists.h"
#include "app/engine/plugin_calls.h"
#include "base/worker.h"
#include "plugin_api/mbapi_helpers.h"

class PluginHost;
struct ProgramSettings;

// One piece of the log: the message text id (0 for none) followed by text.
struct DownloadLog {
  int id = 0;
  std::string text;
  bool append = false;   // ends the last line instead of starting a new one
  int steps = 0;         // chunks of the current ticker finished
  bool stopped = false;  // a stop request has been seen
};

class DownloadSink {
 public:
  virtual ~DownloadSink() = default;
  // A ticker starts: steps chunks, and its first log line.
  virtual void BeginTicker(int steps, const DownloadLog& line) = 0;
  virtual void ShowLog(const DownloadLog& piece) = 0;
  // The run has ended and the worker rests.
  virtual void Rested() = 0;
};

// The bars of the current ticker, collected across chunks: a TBarSeries view
// of columns the download owns.
class BarCollection {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(date_.size()); }
  void Append(const TBarSeries& s);
  // Bars from..to-1 of s.
  void Append(const TBarSeries& s, std::int32_t from, std::int32_t to);
  void Clear();
  // Valid until the collection changes; it stays the collection's.
  TBarSeries View();

 private:
  std::vector<double> date_;
  std::vector<float> open_, high_, low_, close_, volume_, openInt_;
};

class PeriodDownload : public RestableWorker {
 public:
  // Bars collected before they are written out, unless one answer is larger.
  static constexpr std::int32_t kMaxCollected = 50000;

  // settings: down_step_day, max_down_err and request_delay, read as the run goes.
  PeriodDownload(const PluginHost& host, const ProgramSettings& settings, DownloadSink& sink,
                 std::shared_ptr<Sleeper> sleeper = nullptr);
  ~PeriodDownload() override;

  // Only while resting (false otherwise): the run's copies of the list and of
  // its tickers (every ticker when ticker is -1, else that one), the whole
  // days of from and to; then the run starts.
  [[nodiscard]] bool StartDownload(const ListData& list, int ticker, TDateTime from, TDateTime to);
  // Ends the run after the try under way; the bars collected are still written.
  void StopDownload() { requestStop(); }

 protected:
  void Run() override;

 private:
  // What one try brought: no usable answer (a failed try), an answer without
  // a bar of the chunk's days, or the chunk's bars with the first and last date.
  enum class Got { Failed, NoBars, Bars };
  struct ChunkAnswer {
    Got use = Got::Failed;
    BarSeriesPtr bars;
    TDateTime firstDate = 0, lastDate = 0;
  };
  [[nodiscard]] bool DownloadTicker(const std::string& t);
  [[nodiscard]] ChunkAnswer RequestChunk(const std::string& t, TDateTime start, TDateTime end);
  // Collects a chunk's bars and the days [first, last] they stand in for.
  void AddBars(const std::string& t, BarSeriesPtr answer, std::pair<TDateTime, TDateTime> days);
  void WriteBars(const std::string& t);
  // The stored bars of t with those of the days answered since the last
  // write replaced by the collection, written with fcWrite; false (nothing
  // written) when the stored bars cannot be read whole.
  [[nodiscard]] bool WriteMerged(const std::string& t);
  void Log(int id, std::string text, bool append);
  void Pause();

  const PluginCalls calls_;
  const ProgramSettings& settings_;
  DownloadSink& sink_;
  std::string name_, dir_, source_, platform_;
  TListRecord list_{};
  std::vector<std::string> tickers_;
  // Per ticker: the earlier ticker whose data file it would share, or empty
  // (ListData::SharesDataFileWith). Such a ticker is not downloaded.
  std::vector<std::string> sharesDataFileWith_;
  TDateTime from_ = 0, to_ = 0;
  bool wholeList_ = false;
  int steps_ = 0;
  bool written_ = false;
  bool writeFailed_ = false;  // the store did not keep a write of this ticker
  bool merge_ = false;        // bars were stored before this ticker's first write
  // The days [first, last] the collected bars stand in for, one pair per
  // chunk that brought bars since the last write.
  std::vector<std::pair<TDateTime, TDateTime>> answeredDays_;
  BarCollection bars_;
  std::mt19937_64 random_;
};

// A chunk's day in the log, in the user's form with a four-digit year.
std::string DownloadDayText(TDateTime day);

#endif
