// What the plug-in asks of the vendor's site besides the history: the login
// (before requests, and as the settings form's test) and the ticker script
// from which "finam.dat" is rebuilt.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_SITE_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_SITE_H

#include <functional>
#include <string>
#include <vector>

#include "plugins/source/webframe/core/http_client.h"

namespace webframe {
struct FrameSettings;
}  // namespace webframe

namespace finam {

inline constexpr const char* kFinamLoginPath = "/home/Login/default.asp";
inline constexpr const char* kFinamScriptPath = "/cache/icharts/icharts.js";

// The four fields of the login form, in the order the site expects them.
webframe::FormFields FinamLoginFields(const std::string& name, const std::string& password);
// True when one of the answer's cookies is the site's user cookie, which a
// successful login sets.
bool HasUserCookie(const std::vector<std::string>& setCookies);

// The clients of the settings form (login test) and of the ticker form:
// their own headers, the proxy and time-outs of the values in memory.
webframe::HttpConfig FinamLoginClientConfig(const webframe::FrameSettings& frame, const std::string& site);
webframe::HttpConfig FinamScriptClientConfig(const webframe::FrameSettings& frame, const std::string& site);

// Posts the login form with the given name and password; true when the
// answer sets the user cookie. A failed request is a failed login.
[[nodiscard]] bool FinamLoginTest(webframe::HttpClient& http, const std::string& site,
                                  const std::string& name, const std::string& password);

enum class RefreshStep { Downloading, Parsing };

enum class RefreshOutcome {
  Replaced,         // "finam.dat" holds the new dictionary
  DownloadFailed,   // the script could not be fetched
  ConversionError,  // the script could not be read
  NoEntry,          // the script named no instrument of a known market
  WriteFailed,      // the new file could not be written
};

struct RefreshResult {
  RefreshOutcome outcome = RefreshOutcome::DownloadFailed;
  std::string error;  // the reason of WriteFailed
  int entries = 0;
  int skipped = 0;
};

// Downloads the script into a work file next to datPath, parses it and,
// only after a complete parse with at least one entry, replaces datPath in
// one step (readers see the old file or the new one, never none). The work
// file is gone afterwards whatever happened; on any failure datPath is
// untouched. progress, when set, hears of each step before it starts.
[[nodiscard]] RefreshResult RefreshFinamDictionary(webframe::HttpClient& http, const std::string& scriptUrl,
                                                   const std::string& datPath,
                                                   const std::function<void(RefreshStep)>& progress = {});

}  // namespace finam

#endif
