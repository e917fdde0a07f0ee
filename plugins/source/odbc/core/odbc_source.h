// The ODBC table source: the current daily bar of each ticker, read from one
// row per ticker of a table that a connection string reaches.
//
// At load it connects once, checks the table against the driver's table list
// and reads the ticker column of every row into the ticker list, which never
// changes afterwards. Bars come from a reading of the whole table, one
// statement, that keeps the first row of each ticker of the list: rows are
// found by value, never by position, since rows move. One reading serves the
// requests of a run: a request is answered from it while it is fresh (see
// kFreshFor) and has not yet answered the same ticker; else the table is
// read again. So a run of n tickers reads the table about once, not n times,
// and a ticker asked for again always sees the table as it is now.
//
// The server may hang or go away. Connecting and reading run on a thread of
// their own that the request waits for only as long as the time-outs of
// "odbc.ini" allow; one that overruns is left to end by itself with the
// connection it holds, and the request counts as a failed try. A request
// whose connection was lost (or left behind) connects again once.
//
// Lock: mu_ guards the connection, the reading and the settings in memory,
// which the settings dialog replaces. TickerInfo and ListTickers read only
// the ticker list and the alias file and take no lock. Nothing waits for the
// UI while holding it.
#ifndef MIRABAR_PLUGINS_SOURCE_ODBC_CORE_ODBC_SOURCE_H
#define MIRABAR_PLUGINS_SOURCE_ODBC_CORE_ODBC_SOURCE_H

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plugins/source/odbc/core/odbc_settings.h"
#include "plugins/source/sourcecommon/source_entry.h"

namespace odbc {

// How long a reading of the table answers requests: this long at least, and
// ten times as long as it took to read, so that a big table is not read
// again and again within a run.
inline constexpr std::chrono::milliseconds kFreshFor{2000};

class OdbcSource : public sourcecommon::SourcePlugin {
 public:
  // baseDir: the folder of "odbc.ini", "" for the working directory (the
  // program folder when the host runs).
  explicit OdbcSource(std::string baseDir);
  ~OdbcSource() override;

  const sourcecommon::SourceSpec& Spec() const override;
  // Reads "odbc.ini" and reads the table once; 1 whatever it finds.
  int Load() override;
  CStringPtr TickerInfo(const TSourceRequest& req) override;
  // One bar when To is 0, else null; null too when the ticker matches no
  // row, or the row cannot be read whole (a missing column, a NULL, a value
  // that does not read, a lost connection, a server that does not answer in
  // time).
  BarSeriesPtr GetBars(const TSourceRequest& req) override;
  void Settings() override;
  TickerListPtr ListTickers(const char* platform) override;

  std::string SettingsPath() const;
  const std::vector<std::string>& Tickers() const { return tickers_; }
  // The list entry a host ticker stands for: the same ticker without regard
  // to case, else its alias value found in the list.
  struct Match {
    std::optional<std::string> entry;
    std::optional<std::string> alias;
  };
  Match MatchTicker(std::string_view ticker) const;

  // The settings in memory, and their replacement by the settings dialog. A
  // new connection string or table reaches the connection only at the next
  // load; the columns take effect at once.
  SourceSettings CurrentSettings() const;
  void ReplaceSettings(SourceSettings s);

  using SettingsDialog = std::function<void(OdbcSource&)>;
  void SetSettingsDialog(SettingsDialog dialog) { dialog_ = std::move(dialog); }

  // The clock by which a reading ages (tests move it on).
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
  void SetSteadyClock(SteadyNow now);

  struct Link;     // an environment and its connection
  struct Reading;  // what one reading of the table gives each list entry
  struct Index;    // the ticker list's entries, by their text and case-blind

 private:
  std::shared_ptr<Link> Connect() const;
  // A new reading of the table (connecting again once when the connection is
  // lost); nullopt when there is none to be had.
  std::shared_ptr<Reading> ReadTable();

  std::string baseDir_;
  mutable std::mutex mu_;
  SourceSettings settings_;
  std::string loadedConnectString_;  // the string the connection was made with
  std::string selectSql_;            // the checked table's statement; "" when there is none
  std::shared_ptr<Link> link_;
  std::shared_ptr<Reading> reading_;
  std::vector<std::string> tickers_;
  std::shared_ptr<const Index> index_;
  SettingsDialog dialog_;
  SteadyNow now_;
};

}  // namespace odbc

#endif
