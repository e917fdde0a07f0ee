/*
 * BuildUrl finds the instrument in the ticker dictionary, BeforeRequest logs in when that is
 * enabled, ParseAnswer reads the lines with the volume options, and AfterFetch runs the duplicate
 * guard and cuts bars past the requested end. The own settings are an immutable snapshot that is
 * replaced whole, so one call reads one consistent copy. The dictionary is parsed once per file
 * stamp, and Load starts the first parse on a thread of its own.
 */
#include "plugins/source/finam/core/finam_source.h"

#include <cstdio>
#include <system_error>

#include "base/file_io.h"
#include "base/ini_file.h"
#include "base/secret.h"
#include "plugins/source/finam/core/finam_answer.h"
#include "plugins/source/finam/core/finam_site.h"
#include "plugins/source/finam/core/finam_tables.h"
#include "plugins/source/finam/core/finam_url.h"

namespace finam {

namespace {

constexpr const char* kMain = "main";
constexpr const char* kNotFound = "ticker not found";

// Drops every trailing '/': "host//" becomes "host", and a value of only slashes becomes empty.
std::string TrimSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Writes the line exactly as given, with no newline added; when the file cannot be opened the line
// is dropped.
void AppendLine(const std::string& path, const std::string& line) {
  if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

}  // namespace

struct FinamSource::LoadedDictionary {
  std::optional<FileStamp> stamp;  // nullopt: there was no file
  std::shared_ptr<const DictionaryIndex> dictionary;
};

void TrimAfter(std::vector<sourcecommon::Bar>& bars, TDateTime end) {
  std::size_t later = 0;
  for (const sourcecommon::Bar& b : bars)
    if (b.date > end) ++later;
  bars.resize(bars.size() - later);
}

FinamSource::FinamSource(std::string baseDir, std::shared_ptr<const Clock> clock)
    : webframe::WebSource(std::move(baseDir), std::move(clock)), own_(std::make_shared<FinamSettings>()) {}

const sourcecommon::SourceSpec& FinamSource::Spec() const { return FinamSpec(); }

// No second read starts while the first future is still held, and a zero result starts none.
int FinamSource::Load() {
  const int loaded = webframe::WebSource::Load();
  // Tens of thousands of instruments take a few tens of milliseconds to read
  // at start-up, while the host reads its lists and data folders; the first
  // ticker's info waits for this read (one parse at a time) rather than making
  // its own.
  if (loaded && !earlyRead_.valid()) {
    try {
      earlyRead_ = std::async(std::launch::async, [this] { Dictionary(); });
    } catch (const std::system_error&) {
      // no thread to be had: the first look-up reads it
    }
  }
  return loaded;
}

std::shared_ptr<const FinamSettings> FinamSource::Own() const { return Snapshot(own_); }

void FinamSource::ReplaceOwn(FinamSettings s) { Swap(own_, std::move(s)); }

// Missing keys give the defaults; a stored password that cannot be opened leaves its reason in
// authPasswordProblem.
void FinamSource::LoadOwnSettings(const IniFile& ini) {
  FinamSettings s;
  s.volTrunc = ini.ReadInteger(kMain, "vol_trunc", 0);
  s.divTickers = ini.ReadString(kMain, "div_tikers", "");
  s.authEnable = ini.ReadBool(kMain, "auth_enable", false);
  s.authName = ini.ReadString(kMain, "auth_name", "");
  s.authPassword = UnprotectSecret(ini.ReadString(kMain, "auth_password", ""), &s.authPasswordProblem);
  s.site = ReadFinamSite(ini);
  own_ = std::make_shared<FinamSettings>(std::move(s));  // the caller holds the settings lock
}

std::string ReadFinamSite(const IniFile& ini) {
  std::string site = TrimSlashes(ini.ReadString(kMain, "site", ""));
  return site.empty() ? std::string(kFinamDefaultSite) : site;
}

void FinamSource::ReloadSite() {
  std::string site = ReadFinamSite(IniFile(SettingsPath()));
  // An unchanged site keeps the snapshot as it is; otherwise every other setting is copied into
  // the new one.
  if (site == Own()->site) return;
  FinamSettings own = *Own();
  own.site = std::move(site);
  ReplaceOwn(std::move(own));
}

void FinamSource::Settings() {
  // This runs first, so anything the base call reads through Own() sees the current site.
  ReloadSite();
  webframe::WebSource::Settings();
}

std::shared_ptr<const DictionaryIndex> FinamSource::Dictionary() {
  const std::string path = TickerFile();
  const std::optional<FileStamp> stamp = StampOf(path);
  std::shared_ptr<const LoadedDictionary> held = Snapshot(dictionary_);
  // This path takes no lock: an equal stamp, including nullopt for a file that is still absent,
  // reuses the index.
  if (held && held->stamp == stamp) return held->dictionary;
  std::lock_guard<std::mutex> load(dictionaryLoadMu_);
  held = Snapshot(dictionary_);  // another thread may have parsed it meanwhile
  if (held && held->stamp == stamp) return held->dictionary;
  // The stamp taken before the read: a file replaced during the read differs
  // from it, so the next call reads again.
  LoadedDictionary fresh{stamp, std::make_shared<const DictionaryIndex>(path)};
  auto dictionary = fresh.dictionary;
  Swap(dictionary_, std::move(fresh));
  return dictionary;
}

std::vector<std::string> FinamSource::TickerCodes(const char* platform) {
  return Dictionary()->Codes(platform);
}

void FinamSource::TuneClient(webframe::HttpConfig& config) {
  config.referer = Own()->site + "/analysis/export/default.asp";
}

std::optional<std::string> FinamSource::BuildUrl(const Request& r) {
  const char* platform = r.list.Platform ? r.list.Platform : "";
  // An unknown code gives nullopt, so no request goes out; this takes a name's first entry, while
  // TickerInfoText takes its last.
  std::optional<FinamInstrument> inst = Dictionary()->Find(platform, r.code, NameMatch::First);
  if (!inst) return std::nullopt;
  FinamUrlRequest u;
  u.platformIndex = r.list.PlatformIndex;
  u.timeFrame = r.list.TimeFrame;
  u.id = inst->id;
  u.code = inst->code;
  u.from = r.from;
  u.to = r.to;
  return BuildFinamUrl(r.frame->Url(), u, clock().Now());
}

webframe::WebSource::Bars FinamSource::ParseAnswer(const Fetched& answer, const Request& r) {
  std::shared_ptr<const FinamSettings> own = Own();
  FinamAnswerOptions o;
  o.ticks = r.list.TimeFrame == tfTiks;
  o.divide = IsDivTicker(own->divTickers, r.ticker);
  o.volTrunc = own->volTrunc;
  return ParseFinamAnswer(answer.lines, o);
}

void FinamSource::BeforeRequest(Request&) {
  if (Own()->authEnable) SiteLogin();
}

void FinamSource::SiteLogin() {
  if (Http().CookieLine().find("CWUserData") != std::string::npos) return;
  std::shared_ptr<const FinamSettings> own = Own();
  webframe::HttpResult answer =
      Http().PostForm(own->site + kFinamLoginPath, FinamLoginFields(own->authName, own->authPassword));
  std::string line = "Cookie: ";
  // Keeps each cookie up to and including its first ';', followed by a blank: "a=1; path=/" and
  // "b=2; x" give "Cookie: a=1; b=2; ". Without the user cookie, the next request logs in again.
  for (const std::string& cookie : answer.setCookies) {
    std::size_t semi = cookie.find(';');
    if (semi != std::string::npos) line.append(cookie, 0, semi + 1);
    line += ' ';
  }
  Http().SetCookieLine(std::move(line));
}

void FinamSource::AfterFetch(Request& r, const Fetched& fetched, Bars& bars) {
  std::string logLine;
  // Only a successful fetch that has bars is checked; a rejected answer loses all its bars, and
  // its reason goes to finam.err.
  if (fetched.ok && bars && !guard_.Check(r.url, *bars, &logLine)) {
    bars.reset();
    AppendLine(BasePath("finam.err"), logLine);
  }
  // 0.9999 of a day is 23:59:51, so an end at midnight keeps that day's bars up to that time; an
  // end of 0 cuts nothing.
  if (bars && r.to != 0) TrimAfter(*bars, r.to + 0.9999);
}

std::string FinamSource::TickerInfoText(const TSourceRequest& req) {
  // An aliased ticker is looked up by its last alias code; the answer is the instrument's name,
  // else its code.
  std::string code = webframe::LastAlias(*Aliases(), req.Ticker).value_or(req.Ticker);
  const char* platform = req.List && req.List->Platform ? req.List->Platform : "";
  std::optional<FinamInstrument> inst = Dictionary()->Find(platform, code, NameMatch::Last);
  if (!inst) return kNotFound;
  return inst->name.value_or(inst->code);
}

}  // namespace finam
