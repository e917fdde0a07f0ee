// "odbc.ini": the connection string, the table and the column of each of the
// seven bar parameters ([main]), and the aliases ([alt_tickers]).
#ifndef MIRABAR_PLUGINS_SOURCE_ODBC_CORE_ODBC_SETTINGS_H
#define MIRABAR_PLUGINS_SOURCE_ODBC_CORE_ODBC_SETTINGS_H

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile;

namespace odbc {

inline constexpr const char* kSettingsFile = "odbc.ini";

// The bar parameters, in the order the settings dialog lists them.
enum Param : std::size_t { kTicker, kDate, kOpen, kHigh, kLow, kClose, kVolume, kParamCount };
inline constexpr std::array<const char*, kParamCount> kParamNames = {"Ticker", "Date",  "Open",  "High",
                                                                     "Low",    "Close", "Volume"};
inline constexpr std::array<const char*, kParamCount> kParamKeys = {
    "field_tiker", "field_date", "field_open", "field_high", "field_low", "field_close", "field_volume"};

using Columns = std::array<std::string, kParamCount>;

// Seconds the source waits for the server before it counts a request as a
// failed try: to connect (login_timeout) and to read the table
// (query_timeout). 0 waits as long as the driver does.
inline constexpr int kDefaultLoginTimeout = 15;
inline constexpr int kDefaultQueryTimeout = 60;

struct SourceSettings {
  std::string connectString;  // plain text here, its password sealed in the file
  std::string table;
  Columns columns;
  int loginTimeout = kDefaultLoginTimeout;
  int queryTimeout = kDefaultQueryTimeout;
};

// The time-outs come from login_timeout and query_timeout of [main]; a value
// that is missing, no integer or below 0 gives the default.
SourceSettings ReadSettings(const IniFile& ini);
// The nine [main] keys in their order (connect_string, table, field_tiker ...
// field_volume); the time-outs are the user's to write. False, with *error,
// when the password cannot be sealed: then nothing is written.
[[nodiscard]] bool WriteSettings(IniFile& ini, const SourceSettings& s, std::string* error = nullptr);

// The columns the settings dialog offers for parameter p: in table order,
// every column that no parameter has, and p's own (exact comparisons).
std::vector<std::string> OfferedColumns(const std::vector<std::string>& tableColumns, const Columns& mapped,
                                        std::size_t p);

// [alt_tickers]: the value of the first key equal to ticker (without regard
// to case), when it is not empty; read from the file on every call, since the
// alias dialog may have rewritten it.
std::optional<std::string> AliasOf(const std::string& settingsPath, std::string_view ticker);

}  // namespace odbc

#endif
