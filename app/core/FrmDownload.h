// The period download: fills a list, or one ticker, with the bars of a date
// range, asking the source in chunks and writing through the format plug-in;
// the first write of a ticker replaces what was stored.
//
// TDownload is the worker; it copies what it needs when a run starts and
// tells its window about the run only through DownloadSink, which the window
// turns into queued posts (the worker never waits for the UI). TFormDown is
// the window, created once with the main window.
#ifndef MIRABAR_APP_CORE_FRMDOWNLOAD_H
#define MIRABAR_APP_CORE_FRMDOWNLOAD_H

#include <QDialog>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Lists.h"
#include "mbapi_helpers.h"
#include "worker.h"

class PluginHost;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidgetItem;
class TFormMain;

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
  void Clear();
  // Valid until the collection changes; it stays the collection's.
  TBarSeries View();

 private:
  std::vector<double> date_;
  std::vector<float> open_, high_, low_, close_, volume_, openInt_;
};

class TDownload : public RestableWorker {
 public:
  // Bars collected before they are written out, unless one answer is larger.
  static constexpr std::int32_t kMaxCollected = 50000;

  TDownload(const PluginHost& host, DownloadSink& sink, std::shared_ptr<Sleeper> sleeper = nullptr);
  ~TDownload() override;

  // Only while resting (false otherwise): the run's copies of the list and of
  // its tickers (every ticker when ticker is -1, else that one), the whole
  // days of from and to; then the run starts.
  bool StartDownload(const TListData& list, int ticker, TDateTime from, TDateTime to);
  // Ends the run after the try under way; the bars collected are still written.
  void StopDownload() { requestStop(); }

 protected:
  void Run() override;

 private:
  bool DownloadTicker(const std::string& t);
  BarSeriesPtr RequestChunk(const std::string& t, TDateTime start, TDateTime end, bool& answered);
  void AddBars(const std::string& t, BarSeriesPtr answer);
  void WriteBars(const std::string& t);
  void Log(int id, std::string text, bool append);
  void Pause();

  const PluginHost& host_;
  DownloadSink& sink_;
  std::string name_, dir_, source_, platform_;
  TListRecord FList{};
  std::vector<std::string> FTickers;
  TDateTime FFrom = 0, FTo = 0;
  bool FWholeList = false;
  int FSteps = 0;
  bool FWritten = false;
  BarCollection FBars;
  std::mt19937_64 random_;
};

// A chunk's day in the log: "dd/mm/yyyy".
std::string DownloadDayText(TDateTime day);

class TFormDown : public QDialog, private DownloadSink {
 public:
  TFormDown(TFormMain* owner, const PluginHost& host, std::shared_ptr<Sleeper> sleeper = nullptr);
  ~TFormDown() override;

  // Opens the window for a list node or a ticker node; returns when it is
  // closed. A list whose source or format plug-in is not loaded is refused.
  void ShowFor(QTreeWidgetItem* node);
  // ShowFor without the showing: false when refused.
  bool PrepareFor(QTreeWidgetItem* node);
  void Button5Click();  // "Загрузить"
  void Button2Click();  // stop while running, else remember the first day and close
  bool Running() const;
  // Stops a running download and waits, serving the posts, until it rests.
  void StopAndWait();

  QStackedWidget* Pages;
  QWidget* Panel1;  // the dates
  QLabel* Label3;
  QDateEdit* DateTimePicker1;
  QDateEdit* DateTimePicker2;
  QPushButton* Button5;
  QPushButton* Button4;
  QWidget* Panel2;  // the log
  QLabel* Label4;
  QProgressBar* ProgressBar1;
  QPlainTextEdit* Memo1;
  QPushButton* Button2;

  std::unique_ptr<TDownload> FDownload;
  QTreeWidgetItem* FNode = nullptr;

  // The close box, Esc and "Отмена": while a download runs it is stopped
  // first, and the window closes once the worker rests.
  void reject() override;

 private:
  void CreateForm();
  void BeginTicker(int steps, const DownloadLog& line) override;
  void ShowLog(const DownloadLog& piece) override;
  void Rested() override;
  void ApplyLog(const DownloadLog& piece);
  void OnRested();

  TFormMain* owner_;
  const PluginHost& host_;
  const TListData* list_ = nullptr;
  int ticker_ = -1;
  bool closeWhenRested_ = false;
  std::function<void()> restedHook_;
};

#endif
