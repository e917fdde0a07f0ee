// The program's one way to call a bound plug-in: a typed method per command
// of the contract. Requests are built here, results come back owning, and the
// contract's char[255] fields are never cut: a folder or ticker that does not
// fit makes the call do nothing (and give the empty answer).
//
// Any thread may call; the plug-ins answer concurrent calls themselves. The
// dialog commands (SourceSettings, FormatOptions, OpenFile) belong to the UI
// thread. An index of kNoIndex, or one that names no plug-in, asks nothing.
#ifndef MIRABAR_APP_ENGINE_PLUGIN_CALLS_H
#define MIRABAR_APP_ENGINE_PLUGIN_CALLS_H

#include <optional>
#include <string>
#include <vector>

#include "plugin_api/mbapi_helpers.h"

class PluginHost;

// What a format plug-in holds for a ticker: its range (rounded to the second)
// and its last values.
struct StoredTickerView {
  TDateTime first = 0, last = 0;
  bool hasValues = false;
  TLastValues values{};
};

class PluginCalls {
 public:
  explicit PluginCalls(const PluginHost& host) : host_(host) {}

  // ---- source commands ----
  // scTickerInfo; nullopt when the source gave no text.
  [[nodiscard]] std::optional<std::string> TickerInfo(int source, const TListRecord& list,
                                                      const std::string& ticker) const;
  // scGetBars: bars from from up to to (0: up to now); null for no answer.
  [[nodiscard]] BarSeriesPtr GetBars(int source, const TListRecord& list, const std::string& ticker,
                                     TDateTime from, TDateTime to) const;
  // scSettings: the source's own settings dialog.
  void SourceSettings(int source) const;
  // scTickerList: the tickers the source offers on a platform; null when it
  // offers none.
  [[nodiscard]] TickerListPtr SourceTickers(int source, const std::string& platform) const;

  // ---- format commands ----
  void FormatOptions(int format, const std::string& dir) const;  // fcOptions
  void Rename(int format, const std::string& dir, const std::string& ticker,
              const std::string& newName) const;                                     // fcRename
  void Delete(int format, const std::string& dir, const std::string& ticker) const;  // fcDelete
  [[nodiscard]] StoredTickerView Info(int format, const std::string& dir,
                                      const std::string& ticker) const;               // fcInfo
  [[nodiscard]] TickerListPtr ListTickers(int format, const std::string& dir) const;  // fcListTickers
  void Append(int format, const std::string& dir, const std::string& ticker,
              const TBarSeries& bars) const;  // fcAppend
  void Write(int format, const std::string& dir, const std::string& ticker,
             const TBarSeries& bars) const;  // fcWrite
  [[nodiscard]] BarSeriesPtr Read(int format, const std::string& dir,
                                  const std::string& ticker) const;  // fcRead
  // fcOpenFile: the plug-in asks which of the file's tickers, and keeps the
  // file for SaveFile.
  [[nodiscard]] BarSeriesPtr OpenFile(int format, const std::string& path) const;
  void SaveFile(int format, const TBarSeries& bars) const;  // fcSaveFile

  // True when text fits a char[255] field of the contract uncut.
  static bool FitsField(const std::string& text) { return text.size() < kFixedText; }

 private:
  const PluginHost& host_;
};

#endif
