// The base of every web source: settings, alias table, HTTP client, the
// temporary download file, the generic bars command, the ticker list and the
// locks. A vendor adds its info values, BuildUrl, ParseAnswer and, where it
// needs them, a few hooks.
//
// Locks: requestMu is held for the whole of GetBars, so one request of a
// plug-in is in flight at a time and the client, the cookie line and any
// state kept between answers stay consistent. settingsMu is held only for
// the moment of taking or replacing the settings and the alias table, so
// TickerInfo and the settings form never wait behind a download. Order:
// requestMu before settingsMu; nothing waits for the UI while holding either.
#ifndef MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_WEB_SOURCE_H
#define MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_WEB_SOURCE_H

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/file_io.h"
#include "plugins/source/sourcecommon/bars.h"
#include "plugins/source/sourcecommon/source_entry.h"
#include "plugins/source/webframe/core/answer_lines.h"
#include "plugins/source/webframe/core/http_client.h"
#include "plugins/source/webframe/core/web_settings.h"

class IniFile;

namespace webframe {

class WebSource : public sourcecommon::SourcePlugin {
 public:
  // baseDir: the folder of the settings and work files, "" for the working
  // directory (the program folder when the host runs).
  WebSource(std::string baseDir, std::shared_ptr<const Clock> clock);
  ~WebSource() override;

  // LoadSettings: reads the settings file once and builds the client, which
  // is never rebuilt (a new time-out or proxy takes effect at the next start).
  int Load() override;
  CStringPtr TickerInfo(const TSourceRequest& req) override;
  BarSeriesPtr GetBars(const TSourceRequest& req) override;
  // The keys of the ticker file's section named platform, in file order; a
  // missing section gives an empty list, not null. A source that lists no
  // tickers gives null.
  TickerListPtr ListTickers(const char* platform) override;
  // Runs the settings dialog; no lock is held while it is shown.
  void Settings() override;

  virtual std::string SettingsFileName() const = 0;
  // The [main] keys of the source's URL templates, in the order of
  // FrameSettings::urls.
  virtual const UrlKeyList& UrlKeys() const { return PlainUrlKeys(); }
  std::string BasePath(std::string_view name) const;
  std::string SettingsPath() const { return BasePath(SettingsFileName()); }

  // Snapshots and replacements under the settings lock (the form's OK).
  std::shared_ptr<const FrameSettings> Frame() const;
  void ReplaceFrame(FrameSettings s);
  std::shared_ptr<const AliasTable> Aliases() const;
  void ReplaceAliases(AliasTable table);

  using SettingsDialog = std::function<void(WebSource&)>;
  void SetSettingsDialog(SettingsDialog dialog) { dialog_ = std::move(dialog); }

  // The client as built at load (null before); for checks of its set-up.
  const HttpClient* Client() const { return http_.get(); }

 protected:
  // One bars request as the hooks see it.
  struct Request {
    const TListRecord& list;
    std::string ticker;  // as the host names it; names the temporary file
    std::string code;    // what the vendor knows it as (the alias applied)
    TDateTime from = 0;  // whole seconds
    TDateTime to = 0;    // whole seconds; 0 = up to today
    std::shared_ptr<const FrameSettings> frame;
    std::string url;
  };
  // A download and the answer's lines (empty when it failed). cut: the
  // transfer ended before the announced end of the body; ok is then set only
  // for a client that accepts cut bodies, and the last line may be partial.
  struct Fetched {
    bool ok = false;
    bool cut = false;
    AnswerLines lines;
  };
  using Bars = std::optional<std::vector<sourcecommon::Bar>>;

  // What a vendor writes: the request's URL (nullopt: no request), and the
  // bars of a downloaded answer (nullopt: the answer is unusable; an empty
  // vector: the header only).
  [[nodiscard]] virtual std::optional<std::string> BuildUrl(const Request& r) = 0;
  virtual Bars ParseAnswer(const Fetched& answer, const Request& r) = 0;

  // Hooks with the plain behaviour as default.
  virtual void LoadOwnSettings(const IniFile&) {}  // under the settings lock
  virtual bool HasAliases() const { return false; }
  virtual AliasValue AliasRule() const { return AliasValue::Whole; }
  virtual void TuneClient(HttpConfig&) {}
  virtual std::string VendorCode(const Request& r);  // first alias, else the ticker
  virtual void BeforeRequest(Request&) {}
  virtual void AfterFetch(Request&, const Fetched&, Bars&) {}
  virtual std::string TickerInfoText(const TSourceRequest& req);  // the ticker
  virtual std::string TickerFile() const { return SettingsPath(); }
  // The keys of TickerFile()'s section named platform, in file order.
  virtual std::vector<std::string> TickerCodes(const char* platform);
  virtual std::size_t AnswerLineLimit() const { return kAnswerLineMax; }

  // With the request lock held: a download into memory, its lines, and the
  // answer kept as "<ticker>.tmp" (made safe for a file name) in the list's
  // folder when not_deltemp is set. No request without a folder.
  [[nodiscard]] Fetched Fetch(const Request& r, const std::string& url);
  HttpClient& Http() { return *http_; }

  std::unique_lock<std::mutex> LockSettings() const { return std::unique_lock(settingsMu_); }
  // Settings are held as immutable snapshots: a reader takes the current one
  // under the settings lock and keeps it for its whole command; a writer
  // swaps in a new one.
  template <typename T>
  std::shared_ptr<const T> Snapshot(const std::shared_ptr<const T>& held) const {
    auto lock = LockSettings();
    return held;
  }
  template <typename T>
  void Swap(std::shared_ptr<const T>& held, T value) {
    auto next = std::make_shared<const T>(std::move(value));
    auto lock = LockSettings();
    held = std::move(next);
  }
  const Clock& clock() const { return *clock_; }

 private:
  std::string baseDir_;
  std::shared_ptr<const Clock> clock_;
  mutable std::mutex settingsMu_;
  std::mutex requestMu_;
  std::shared_ptr<const FrameSettings> frame_;
  std::shared_ptr<const AliasTable> aliases_;
  std::unique_ptr<HttpClient> http_;
  SettingsDialog dialog_;
};

// An unnamed work file in dir (O_TMPFILE), open for writing and reading: a
// process killed while it downloads leaves nothing behind. Null where the
// file system has no unnamed files.
std::FILE* OpenUnnamedWorkFile(const std::string& dir);
// Gives the unnamed file the name path (replacing a file of that name).
[[nodiscard]] bool KeepUnnamedWorkFile(std::FILE* f, const std::string& path);

// A new, empty file "<stem>.XXXXXX.tmp" in dir, unique to this request so
// that no two requests (of this or another plug-in) share it, held (an flock
// on lock) until the object goes. The files of that stem that killed runs
// left, which no process holds, are removed first. An empty path when it
// cannot be created.
struct HeldTempFile {
  std::string path;
  FileHandle lock;
};
HeldTempFile CreateUniqueTempFile(const std::string& dir, const std::string& stem);

}  // namespace webframe

#endif
