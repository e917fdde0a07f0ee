/*
 * Reads and writes the [main] keys that every web source shares and its [alt_tickers] section,
 * turns the settings into the HTTP client's set-up, and looks aliases up. The transfer bounds are
 * read but never written, so the file keeps whatever values it holds for them. ReadAliasTable
 * keeps duplicate rows in file order. WriteAliasSection keeps only the first row for each ticker,
 * and FirstAlias and LastAlias differ only in the direction they scan.
 */
#include "plugins/source/webframe/core/web_settings.h"

#include <algorithm>
#include <unordered_set>

#include "base/encoding.h"
#include "base/ini_file.h"
#include "base/secret.h"

namespace webframe {

namespace {
constexpr const char* kMain = "main";
constexpr const char* kAliases = "alt_tickers";
}  // namespace

const std::string& FrameSettings::Url(std::size_t i) const {
  // A function-local static, so the returned reference stays valid after the call for any
  // out-of-range i.
  static const std::string none;
  return i < urls.size() ? urls[i] : none;
}

FrameSettings ReadFrameSettings(const IniFile& ini, const UrlKeyList& urlKeys) {
  FrameSettings s;
  // A default FrameSettings starts with one empty template; without clearing, keys {"url"} would
  // give two entries and shift every template by one.
  s.urls.clear();
  for (const std::string& key : urlKeys) s.urls.push_back(ini.ReadString(kMain, key, ""));
  s.notDelTemp = ini.ReadBool(kMain, "not_deltemp", false);
  s.connectTimeout = ini.ReadInteger(kMain, "connect_timeout", 30);
  s.proxy.enabled = ini.ReadBool(kMain, "proxy_enable", false);
  s.proxy.port = ini.ReadInteger(kMain, "proxy_port", 0);
  s.proxy.server = ini.ReadString(kMain, "proxy_server", "");
  s.proxy.user = ini.ReadString(kMain, "proxy_user", "");
  s.proxy.password = UnprotectSecret(ini.ReadString(kMain, "proxy_password", ""), &s.passwordProblem);
  // The struct's own initial values serve as defaults, so a missing key keeps 64, 60, 1800 or 512.
  s.lowSpeedLimit = ini.ReadInteger(kMain, "low_speed_limit", s.lowSpeedLimit);
  s.lowSpeedTime = ini.ReadInteger(kMain, "low_speed_time", s.lowSpeedTime);
  s.transferTimeout = ini.ReadInteger(kMain, "transfer_timeout", s.transferTimeout);
  s.maxAnswerMb = ini.ReadInteger(kMain, "max_answer_mb", s.maxAnswerMb);
  return s;
}

bool WriteFrameSettings(IniFile& ini, const FrameSettings& s, bool urlFirst, std::string* error,
                        const UrlKeyList& urlKeys) {
  std::string password;
  // The password is protected before any write, so a failure leaves the file untouched.
  if (!ProtectSecret(s.proxy.password, &password, error)) return false;
  auto writeUrls = [&] {
    for (std::size_t i = 0; i < urlKeys.size(); ++i) ini.WriteString(kMain, urlKeys[i], s.Url(i));
  };
  if (urlFirst) writeUrls();
  ini.WriteBool(kMain, "not_deltemp", s.notDelTemp);
  ini.WriteInteger(kMain, "connect_timeout", s.connectTimeout);
  ini.WriteBool(kMain, "proxy_enable", s.proxy.enabled);
  ini.WriteString(kMain, "proxy_server", s.proxy.server);
  ini.WriteInteger(kMain, "proxy_port", s.proxy.port);
  ini.WriteString(kMain, "proxy_user", s.proxy.user);
  ini.WriteString(kMain, "proxy_password", password);
  if (!urlFirst) writeUrls();
  return true;
}

HttpConfig ClientConfig(const FrameSettings& s) {
  HttpConfig c;
  const int seconds = s.connectTimeout > 0 ? s.connectTimeout : 0;  // 0: no limit of our own
  c.connectTimeoutSec = seconds;
  c.readTimeoutSec = seconds;
  if (s.proxy.enabled) c.proxy = s.proxy;
  c.lowSpeedBytes = std::max(s.lowSpeedLimit, 0);
  c.lowSpeedWindowSec = std::max(s.lowSpeedTime, 0);
  c.totalLimitSec = std::max(s.transferTimeout, 0);
  // Clamped to zero first, then shifted as uint64: 512 gives 536870912 bytes, and 4096 (4294967296
  // bytes) does not overflow int.
  c.maxBodyBytes = static_cast<std::uint64_t>(std::max(s.maxAnswerMb, 0)) << 20;
  return c;
}

AliasTable ReadAliasTable(const IniFile& ini, AliasValue rule) {
  AliasTable table;
  for (const std::string& line : ini.ReadSectionValues(kAliases)) {
    std::size_t eq = line.find('=');
    // Rows without '=' are skipped; "GOLD=GC=F" gives ticker "GOLD" and code "GC=F", or "GC" under
    // UpToSecondEquals.
    if (eq == std::string::npos) continue;
    std::string code = line.substr(eq + 1);
    if (rule == AliasValue::UpToSecondEquals) code = code.substr(0, code.find('='));
    table.emplace_back(line.substr(0, eq), std::move(code));
  }
  return table;
}

void WriteAliasSection(IniFile& ini, const AliasTable& aliases) {
  ini.EraseSection(kAliases);
  std::unordered_set<std::string> written;
  // insert succeeds only for the first row of each folded key, so later rows naming the same
  // ticker are not written.
  for (const auto& [ticker, code] : aliases)
    if (written.insert(FoldedTextKey(ticker)).second) ini.WriteString(kAliases, ticker, code);
}

std::optional<std::string> ReadValueCi(const IniFile& ini, std::string_view section, std::string_view key) {
  std::optional<std::string> found;
  ini.ForEachValue(section, [&](std::string_view k, std::string_view v) {
    // !found keeps the first match; later equal keys are still visited but ignored.
    if (!found && SameTextCi(k, key)) found = std::string(v);
  });
  return found;
}

namespace {
// Reverse iterators let the same loop find the last entry; rows with an empty code are passed
// over, so they never hide another alias.
template <typename It>
std::optional<std::string> FindAlias(It begin, It end, std::string_view ticker) {
  for (It it = begin; it != end; ++it)
    if (!it->second.empty() && SameTextCi(it->first, ticker)) return it->second;
  return std::nullopt;
}
}  // namespace

std::optional<std::string> FirstAlias(const AliasTable& table, std::string_view ticker) {
  return FindAlias(table.begin(), table.end(), ticker);
}

std::optional<std::string> LastAlias(const AliasTable& table, std::string_view ticker) {
  return FindAlias(table.rbegin(), table.rend(), ticker);
}

}  // namespace webframe
