/*
 * Moves SourceSettings to and from an IniFile: reading unseals the stored connection string, and
 * writing seals it, so the plain password exists only in memory. The same keys serve both
 * directions. Also filters the columns the settings dialog offers for a parameter, and looks up
 * ticker aliases in the file itself.
 */
#include "plugins/source/odbc/core/odbc_settings.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/ini_file.h"
#include "plugins/source/odbc/core/connect_string.h"

namespace odbc {

namespace {
constexpr const char* kMain = "main";
constexpr const char* kAliases = "alt_tickers";
}  // namespace

SourceSettings ReadSettings(const IniFile& ini) {
  SourceSettings s;
  s.connectString = UnsealConnectString(ini.ReadString(kMain, "connect_string", ""));
  s.table = ini.ReadString(kMain, "table", "");
  for (std::size_t i = 0; i < kParamCount; ++i) s.columns[i] = ini.ReadString(kMain, kParamKeys[i], "");
  // A value below 0 falls back to the default, e.g. -5 gives 15 for login_timeout, while 0 is kept
  // and means no limit.
  const auto seconds = [&ini](const char* key, int fallback) {
    const int v = ini.ReadInteger(kMain, key, fallback);
    return v < 0 ? fallback : v;
  };
  s.loginTimeout = seconds("login_timeout", kDefaultLoginTimeout);
  s.queryTimeout = seconds("query_timeout", kDefaultQueryTimeout);
  return s;
}

bool WriteSettings(IniFile& ini, const SourceSettings& s, std::string* error) {
  std::string stored;
  // Sealing comes first, so a failed seal returns before any key is written; the time-outs are
  // never written, so the values in the file stay.
  if (!SealConnectString(s.connectString, &stored, error)) return false;
  ini.WriteString(kMain, "connect_string", stored);
  ini.WriteString(kMain, "table", s.table);
  for (std::size_t i = 0; i < kParamCount; ++i) ini.WriteString(kMain, kParamKeys[i], s.columns[i]);
  return true;
}

std::vector<std::string> OfferedColumns(const std::vector<std::string>& tableColumns, const Columns& mapped,
                                        std::size_t p) {
  std::vector<std::string> out;
  for (const std::string& c : tableColumns)
    if (c == mapped[p] || std::find(mapped.begin(), mapped.end(), c) == mapped.end()) out.push_back(c);
  return out;
}

std::optional<std::string> AliasOf(const std::string& settingsPath, std::string_view ticker) {
  const IniFile ini(settingsPath);
  for (const std::string& key : ini.ReadSection(kAliases)) {
    if (!SameTextCi(key, ticker)) continue;
    std::string value = ini.ReadString(kAliases, key, "");
    // A matching key with an empty value is skipped, and later keys are still tried.
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

}  // namespace odbc
