#include "plugins/source/webframe/core/web_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/atomic_replace.h"
#include "base/ini_file.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugin_api/text_fields.h"

namespace webframe {

namespace fs = std::filesystem;

HeldTempFile CreateUniqueTempFile(const std::string& dir, const std::string& stem) {
  if (dir.empty()) return {};
  RemoveStaleFiles(dir, [&stem](std::string_view name) {
    std::string_view found;
    return SplitTempName(name, ".tmp", &found) && found == stem;
  });
  std::string tmpl = (fs::path(dir) / (stem + ".XXXXXX.tmp")).string();
  FileHandle held(CreateHeldFile(tmpl, 4));
  if (!held) return {};
  return HeldTempFile{std::move(tmpl), std::move(held)};
}

WebSource::WebSource(std::string baseDir, std::shared_ptr<const Clock> clock)
    : baseDir_(std::move(baseDir)),
      clock_(std::move(clock)),
      frame_(std::make_shared<FrameSettings>()),
      aliases_(std::make_shared<AliasTable>()) {}

WebSource::~WebSource() = default;

std::string WebSource::BasePath(std::string_view name) const {
  if (baseDir_.empty()) return std::string(name);
  return (fs::path(baseDir_) / fs::path(name)).string();
}

int WebSource::Load() {
  IniFile ini(SettingsPath());
  FrameSettings frame = ReadFrameSettings(ini, UrlKeys());
  HttpConfig config = ClientConfig(frame);
  {
    auto lock = LockSettings();
    frame_ = std::make_shared<FrameSettings>(std::move(frame));
    if (HasAliases()) aliases_ = std::make_shared<AliasTable>(ReadAliasTable(ini, AliasRule()));
    LoadOwnSettings(ini);
  }
  TuneClient(config);
  std::lock_guard<std::mutex> request(requestMu_);
  http_ = std::make_unique<HttpClient>(std::move(config));
  return 1;
}

std::shared_ptr<const FrameSettings> WebSource::Frame() const { return Snapshot(frame_); }

void WebSource::ReplaceFrame(FrameSettings s) { Swap(frame_, std::move(s)); }

std::shared_ptr<const AliasTable> WebSource::Aliases() const { return Snapshot(aliases_); }

void WebSource::ReplaceAliases(AliasTable table) { Swap(aliases_, std::move(table)); }

std::string WebSource::VendorCode(const Request& r) {
  if (!HasAliases()) return r.ticker;
  return FirstAlias(*Aliases(), r.ticker).value_or(r.ticker);
}

std::string WebSource::TickerInfoText(const TSourceRequest& req) { return req.Ticker; }

CStringPtr WebSource::TickerInfo(const TSourceRequest& req) {
  if (!req.Ticker) return nullptr;
  return CStringPtr(MallocString(TickerInfoText(req)));
}

std::vector<std::string> WebSource::TickerCodes(const char* platform) {
  return IniFile(TickerFile()).ReadSection(platform);
}

TickerListPtr WebSource::ListTickers(const char* platform) {
  if (!platform || !Spec().canListTickers) return nullptr;
  return TickerListPtr(NewTickerList(TickerCodes(platform)));
}

void WebSource::Settings() {
  if (dialog_) dialog_(*this);
}

std::FILE* OpenUnnamedWorkFile(const std::string& dir) {
  if (dir.empty()) return nullptr;
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w+b");
  if (!f) ::close(fd);
  return f;
}

bool KeepUnnamedWorkFile(std::FILE* f, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(::fileno(f));
  ::unlink(path.c_str());
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

namespace {

// The answer as the vendor sent it, written as it arrives and given the
// name path in the list's folder at the end: an unnamed file linked in
// whole, so a kill never leaves half of one behind.
class AnswerCopy {
 public:
  AnswerCopy(const std::string& dir, const std::string& path) : path_(path) {
    f_ = OpenUnnamedWorkFile(dir);
    if (f_) return;
    // A file system without unnamed files: a named one, renamed when whole.
    held_ = CreateUniqueTempFile(dir, fs::path(path).stem().string());
    if (!held_.path.empty()) f_ = std::fopen(held_.path.c_str(), "wb");
  }
  AnswerCopy(const AnswerCopy&) = delete;
  AnswerCopy& operator=(const AnswerCopy&) = delete;
  ~AnswerCopy() {
    if (f_) std::fclose(f_);
    std::error_code ec;
    if (!held_.path.empty()) fs::remove(held_.path, ec);
  }

  void Write(std::string_view bytes) {
    if (f_ && std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) whole_ = false;
  }
  // Gives the copy its name, when every byte reached it.
  void Keep() {
    if (!f_) return;
    const bool flushed = std::fflush(f_) == 0 && whole_;
    if (held_.path.empty()) {
      if (flushed) (void)KeepUnnamedWorkFile(f_, path_);  // not kept, as a failed rename below
      return;
    }
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    std::error_code ec;
    if (flushed && closed) fs::rename(held_.path, path_, ec);
    if (flushed && closed && !ec) held_.path.clear();  // it is the kept file now
  }

 private:
  std::string path_;
  std::FILE* f_ = nullptr;
  HeldTempFile held_;
  bool whole_ = true;
};

}  // namespace

WebSource::Fetched WebSource::Fetch(const Request& r, const std::string& url) {
  Fetched out;
  const std::string dir = r.list.Dir ? r.list.Dir : "";
  // A folder where the answer could not be stored: no request is made. The
  // host says why (it asks the same question of the folder).
  if (!http_ || !IsWritableFolder(dir)) return out;
  // The answer is cut into lines as it arrives, and only they are held: the
  // bytes reach the folder only when not_deltemp keeps them. The lines are
  // held to the answer cap, their cost in memory counted in.
  AnswerLineSplitter lines(AnswerLineLimit(), http_->config().maxBodyBytes);
  std::optional<AnswerCopy> copy;
  if (r.frame->notDelTemp)
    copy.emplace(dir, (fs::path(dir) / (SanitizeFileName(r.ticker) + ".tmp")).string());
  const HttpResult got = http_->Get(url, [&](std::string_view piece) {
    if (copy) copy->Write(piece);
    return lines.Add(piece);
  });
  if (copy) copy->Keep();
  out.ok = got.ok && !lines.OverBudget();
  out.cut = got.cut;
  if (out.ok) out.lines = lines.Take();
  return out;
}

BarSeriesPtr WebSource::GetBars(const TSourceRequest& req) {
  if (!req.List || !req.Ticker || !req.List->Dir) return nullptr;
  std::lock_guard<std::mutex> request(requestMu_);
  if (!http_) return nullptr;
  Request r{*req.List, req.Ticker, {}, RoundDateTimeToSecond(req.From), RoundDateTimeToSecond(req.To),
            Frame(),   {}};
  if (r.from == 0) return nullptr;
  r.code = VendorCode(r);
  std::optional<std::string> url = BuildUrl(r);
  if (!url || url->empty()) return nullptr;
  r.url = std::move(*url);
  BeforeRequest(r);
  Fetched fetched = Fetch(r, r.url);
  Bars bars;
  if (fetched.ok) bars = ParseAnswer(fetched, r);
  AfterFetch(r, fetched, bars);
  return bars ? sourcecommon::ToSeries(*bars) : nullptr;
}

}  // namespace webframe
