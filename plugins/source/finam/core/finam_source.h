// The Finam source: the web frame plus the ticker dictionary, the optional
// site login whose cookies go with every request, the duplicate-answer guard
// and the trim of bars after the requested end.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_SOURCE_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_SOURCE_H

#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "plugins/source/finam/core/finam_dictionary.h"
#include "plugins/source/finam/core/finam_guard.h"
#include "plugins/source/webframe/core/web_source.h"

namespace finam {

// The vendor's site when "finam.ini" names none ([main] site).
inline constexpr const char* kFinamDefaultSite = "http://www.finam.ru";

struct FinamSettings {
  int volTrunc = 0;
  std::string divTickers;
  bool authEnable = false;
  std::string authName;
  std::string authPassword;              // plain text in memory, protected in the file
  std::string authPasswordProblem;       // why the stored one did not open; empty when it did
  std::string site = kFinamDefaultSite;  // scheme and host, no trailing '/'
};

class FinamSource final : public webframe::WebSource {
 public:
  FinamSource(std::string baseDir, std::shared_ptr<const Clock> clock);

  const sourcecommon::SourceSpec& Spec() const override;
  std::string SettingsFileName() const override { return "finam.ini"; }
  // As every web source's, and the dictionary is read on a thread of its own
  // meanwhile: the host asks every ticker's info right after loading.
  int Load() override;

  std::shared_ptr<const FinamSettings> Own() const;
  void ReplaceOwn(FinamSettings s);
  // Takes [main] site of "finam.ini" again: the file may have been edited
  // since the module loaded.
  void ReloadSite();
  // The settings dialog, with the site as the file names it now.
  void Settings() override;

  // The dictionary as "finam.dat" stands now. It is parsed once and kept
  // until the file changes (a refresh renames a new file over it); a caller
  // keeps the snapshot it got for its whole command, so a refresh never
  // shows anyone a half state.
  std::shared_ptr<const DictionaryIndex> Dictionary();

 protected:
  void LoadOwnSettings(const IniFile& ini) override;
  bool HasAliases() const override { return true; }
  // A Finam alias line may carry more after the code: "GAZ=GAZP=...".
  webframe::AliasValue AliasRule() const override { return webframe::AliasValue::UpToSecondEquals; }
  void TuneClient(webframe::HttpConfig& config) override;
  [[nodiscard]] std::optional<std::string> BuildUrl(const Request& r) override;
  Bars ParseAnswer(const Fetched& answer, const Request& r) override;
  void BeforeRequest(Request& r) override;
  void AfterFetch(Request& r, const Fetched& fetched, Bars& bars) override;
  std::string TickerInfoText(const TSourceRequest& req) override;
  std::string TickerFile() const override { return BasePath("finam.dat"); }
  std::vector<std::string> TickerCodes(const char* platform) override;

 private:
  // Logs in unless the cookie line already holds the site's user cookie;
  // the answer's cookies replace the line, also after a failed login.
  void SiteLogin();

  struct LoadedDictionary;

  std::shared_ptr<const FinamSettings> own_;
  DuplicateGuard guard_;  // request lock
  // Under the settings lock; replaced whole. Lock order: the request lock,
  // then dictionaryLoadMu_, then the settings lock.
  std::shared_ptr<const LoadedDictionary> dictionary_;
  std::mutex dictionaryLoadMu_;  // one parse at a time
  // The read Load starts. Last: its destructor waits for the read before the
  // members that read uses go.
  std::future<void> earlyRead_;
};

// [main] site: scheme and host without a trailing '/', the vendor's own
// site when the file names none.
std::string ReadFinamSite(const IniFile& ini);

// Lowers the bars to those up to end: as many bars are cut off the end as
// there are bars dated later than end.
void TrimAfter(std::vector<sourcecommon::Bar>& bars, TDateTime end);

}  // namespace finam

#endif
