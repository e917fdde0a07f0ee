// The ODBC table source: the current daily bar of each ticker, read from one
// row per ticker of a table that a connection string reaches.
//
// At load it connects once, checks the table against the driver's table list
// and reads the ticker column of every row into the ticker list, which never
// changes afterwards. A bars request reads the table afresh and takes the
// first row whose ticker column holds the matched list entry: rows are found
// by value, never by position, since rows move.
//
// Lock: mu_ guards the one connection (a statement lives from its execution
// to its release under it) and the settings in memory, which the settings
// dialog replaces. TickerInfo and ListTickers read only the ticker list and
// the alias file and take no lock. Nothing waits for the UI while holding it.
#ifndef MIRABAR_SOURCE_ODBC_ODBC_SOURCE_H
#define MIRABAR_SOURCE_ODBC_ODBC_SOURCE_H

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "odbc_settings.h"
#include "source_entry.h"

namespace odbc {

class Connection;
class Environment;

class OdbcSource : public SourcePlugin {
 public:
  // baseDir: the folder of "odbc.ini", "" for the working directory (the
  // program folder when the host runs).
  explicit OdbcSource(std::string baseDir);
  ~OdbcSource() override;

  const SourceSpec& Spec() const override;
  // Reads "odbc.ini" and reads the table once; 1 whatever it finds.
  int Load() override;
  CStringPtr TickerInfo(const TSourceRequest& req) override;
  // One bar when To is 0, else null; null too when the ticker matches no
  // row, or the row cannot be read whole (a missing column, a NULL, a value
  // the driver cannot convert, a lost connection).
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

 private:
  std::string baseDir_;
  mutable std::mutex mu_;
  SourceSettings settings_;
  std::unique_ptr<Environment> env_;
  std::unique_ptr<Connection> conn_;
  std::string selectSql_;  // the checked table's statement; "" when there is none
  std::vector<std::string> tickers_;
  SettingsDialog dialog_;
};

}  // namespace odbc

#endif
