// The [main] keys every web source shares, and the alias table.
#ifndef MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_WEB_SETTINGS_H
#define MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_WEB_SETTINGS_H

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/source/webframe/core/http_client.h"

class IniFile;

namespace webframe {

// The [main] keys that hold a source's URL templates, in the order its
// requests use them: "url" for most sources; one vendor has two.
using UrlKeyList = std::vector<std::string>;
inline const UrlKeyList& PlainUrlKeys() {
  static const UrlKeyList keys{"url"};
  return keys;
}

struct FrameSettings {
  // printf-style templates, one per URL key of the source, in key order.
  std::vector<std::string> urls{""};
  bool notDelTemp = false;  // keep the temporary download file
  int connectTimeout = 30;  // seconds; connect and read time-out alike
  ProxySettings proxy;      // the password in plain text (stored protected)
  // Why the stored proxy password did not open (the key is missing or not
  // safe to use); empty when it opened or none is stored.
  std::string passwordProblem;
  // Bounds of a transfer, kept only in the file (no form shows them):
  // low_speed_limit bytes a second over low_speed_time seconds,
  // transfer_timeout seconds in all, max_answer_mb inflated.
  int lowSpeedLimit = 64;
  int lowSpeedTime = 60;
  int transferTimeout = 1800;
  int maxAnswerMb = 512;

  // The template under the source's i-th URL key; "" when there is none.
  const std::string& Url(std::size_t i = 0) const;
};

// Reads [main] the URL keys, not_deltemp, connect_timeout, proxy_enable,
// proxy_port, proxy_server, proxy_user and proxy_password with their defaults.
FrameSettings ReadFrameSettings(const IniFile& ini, const UrlKeyList& urlKeys = PlainUrlKeys());

// Writes the keys in the frame's order (not_deltemp, connect_timeout,
// proxy_enable, proxy_server, proxy_port, proxy_user, proxy_password, then
// the URL keys), or with the URL keys first; the password in its protected
// form. False, with *error, when the password cannot be protected: then
// nothing is written.
[[nodiscard]] bool WriteFrameSettings(IniFile& ini, const FrameSettings& s, bool urlFirst,
                                      std::string* error = nullptr,
                                      const UrlKeyList& urlKeys = PlainUrlKeys());

// The client's set-up from the settings: both time-outs from connect_timeout,
// the proxy only when it is enabled.
HttpConfig ClientConfig(const FrameSettings& s);

// [alt_tickers]: the ticker as the host names it, and the vendor's code.
using AliasTable = std::vector<std::pair<std::string, std::string>>;

// How the value of an alias line gives the vendor's code.
enum class AliasValue {
  Whole,            // all of it: symbols hold '=' ("EURUSD=X", "GC=F")
  UpToSecondEquals  // the text before a second '=', if there is one (one vendor's rule)
};

// The lines in file order, each split at its first '='.
AliasTable ReadAliasTable(const IniFile& ini, AliasValue rule = AliasValue::Whole);
// [alt_tickers] anew: one key per ticker, in row order, with the code of the
// first row that names the ticker (without regard to case, Latin and
// Cyrillic letters alike).
void WriteAliasSection(IniFile& ini, const AliasTable& aliases);
// The value of the first key of section that equals key without regard to
// case (Latin and Cyrillic letters alike); nullopt when none does.
std::optional<std::string> ReadValueCi(const IniFile& ini, std::string_view section, std::string_view key);
// The code of the first (or the last) entry whose ticker equals ticker
// without regard to case (Latin and Cyrillic letters); an entry with an empty
// code is no alias.
std::optional<std::string> FirstAlias(const AliasTable& table, std::string_view ticker);
std::optional<std::string> LastAlias(const AliasTable& table, std::string_view ticker);

}  // namespace webframe

#endif
