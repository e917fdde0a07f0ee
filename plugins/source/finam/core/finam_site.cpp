/*
 * Talks to the vendor's site. It builds the HTTP configurations for the login form and for the
 * ticker script, and it tests a login by looking for a user cookie in the answer.
 * RefreshFinamDictionary downloads the script into a work file next to the dictionary, parses it,
 * builds the dictionary text, and writes it through AtomicReplace only when entries were built.
 * The optional callback reports each stage as it starts.
 */
#include "plugins/source/finam/core/finam_site.h"

#include <cstdio>
#include <filesystem>

#include "base/atomic_replace.h"
#include "plugins/source/finam/core/finam_script.h"
#include "plugins/source/webframe/core/web_settings.h"
#include "plugins/source/webframe/core/web_source.h"

namespace finam {

namespace fs = std::filesystem;

namespace {

webframe::HttpConfig FormClientConfig(const webframe::FrameSettings& frame, const std::string& site) {
  webframe::HttpConfig c = webframe::ClientConfig(frame);
  c.acceptEncoding = "gzip,deflate";
  // The referer is the site with a trailing slash.
  c.referer = site + "/";
  return c;
}

std::string ReadWholeFile(const std::string& path, bool* ok) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  *ok = f != nullptr;
  if (!f) return bytes;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  *ok = !std::ferror(f);
  std::fclose(f);
  return bytes;
}

// Fetches url into a new work file in dir and gives back its bytes; the
// work file is removed in every case.
bool DownloadScript(webframe::HttpClient& http, const std::string& url, const std::string& dir,
                    std::string* bytes) {
  const webframe::HeldTempFile work = webframe::CreateUniqueTempFile(dir, "$temp$");
  const std::string& path = work.path;
  // An empty path means no work file could be created.
  if (path.empty()) return false;
  bool ok = false;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    ok = http.Get(url, f).ok;
    // fclose runs even after a failed Get, so the file is always closed; success needs both the
    // download and the close to succeed.
    ok = std::fclose(f) == 0 && ok;
  }
  // The bytes are read back only after a successful download and close.
  if (ok) *bytes = ReadWholeFile(path, &ok);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  fs::remove(path, ec);
  return ok;
}

RefreshOutcome OutcomeOf(FinamDictionary::Outcome o) {
  switch (o) {
    case FinamDictionary::Outcome::Built:
      return RefreshOutcome::Replaced;
    case FinamDictionary::Outcome::NoEntry:
      return RefreshOutcome::NoEntry;
    case FinamDictionary::Outcome::ConversionError:
      break;
  }
  // ConversionError, and any value the switch does not list, map to ConversionError.
  return RefreshOutcome::ConversionError;
}

}  // namespace

webframe::FormFields FinamLoginFields(const std::string& name, const std::string& password) {
  return {{"ref", "/analysis/welcome/default.asp"},
          {"fau_login", name},
          {"fau_pass", password},
          {"fau_Apply", "OK"}};
}

// Any Set-Cookie line that contains CWUserData counts as a successful login.
bool HasUserCookie(const std::vector<std::string>& setCookies) {
  for (const std::string& cookie : setCookies)
    if (cookie.find("CWUserData") != std::string::npos) return true;
  return false;
}

webframe::HttpConfig FinamLoginClientConfig(const webframe::FrameSettings& frame, const std::string& site) {
  webframe::HttpConfig c = FormClientConfig(frame, site);
  c.extraHeaders = {"Connection: keep-alive", "Keep-Alive: 30",
                    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
                    "Content-Type: application/x-www-form-urlencoded"};
  return c;
}

webframe::HttpConfig FinamScriptClientConfig(const webframe::FrameSettings& frame, const std::string& site) {
  webframe::HttpConfig c = FormClientConfig(frame, site);
  c.extraHeaders = {"Cache-Control: no-cache", "Pragma: no-cache",
                    "Accept: application/json, text/javascript, */*"};
  return c;
}

bool FinamLoginTest(webframe::HttpClient& http, const std::string& site, const std::string& name,
                    const std::string& password) {
  webframe::HttpResult answer = http.PostForm(site + kFinamLoginPath, FinamLoginFields(name, password));
  // Success is judged only by the cookie, not by the HTTP status.
  return HasUserCookie(answer.setCookies);
}

RefreshResult RefreshFinamDictionary(webframe::HttpClient& http, const std::string& scriptUrl,
                                     const std::string& datPath,
                                     const std::function<void(RefreshStep)>& progress) {
  RefreshResult r;
  const fs::path parent = fs::path(datPath).parent_path();
  // A bare file name has no parent, so the work file then goes into the current directory.
  const std::string dir = parent.empty() ? "." : parent.string();
  if (progress) progress(RefreshStep::Downloading);
  std::string bytes;
  if (!DownloadScript(http, scriptUrl, dir, &bytes)) {
    r.outcome = RefreshOutcome::DownloadFailed;
    return r;
  }
  if (progress) progress(RefreshStep::Parsing);
  std::optional<FinamScript> script = ParseFinamScript(bytes);
  if (!script) {
    r.outcome = RefreshOutcome::ConversionError;
    return r;
  }
  FinamDictionary d = BuildFinamDictionary(*script);
  r.entries = d.entries;
  r.skipped = d.skipped;
  r.outcome = OutcomeOf(d.outcome);
  // Only a built dictionary is written; with NoEntry or a conversion error the existing file stays
  // as it was.
  if (r.outcome == RefreshOutcome::Replaced && !AtomicReplace(datPath, d.text, &r.error))
    r.outcome = RefreshOutcome::WriteFailed;
  return r;
}

}  // namespace finam
