/*
 * Fills the WebSource hooks for the Ukrainian exchange. It supplies the fixed spec, reads the
 * referer from ua.ini at load, puts it into the HTTP client, fills the URL template from the
 * request, and parses the answer.
 */
#include "plugins/source/ua/core/ua_source.h"

#include "base/ini_file.h"
#include "plugins/source/webframe/core/url_template.h"

namespace ua {

const sourcecommon::SourceSpec& UaSource::Spec() const {
  // Built once. Its frames match the cases of PeriodMinutes, so every offered frame yields a URL.
  // It has a settings dialog and no ticker list.
  static const sourcecommon::SourceSpec spec{"Украинская биржа",
                                             {"History"},
                                             {tfTiks, tfMin1, tfMin5, tfMin15, tfMin30, tfHour, tfDay},
                                             true,
                                             false};
  return spec;
}

void UaSource::LoadOwnSettings(const IniFile& ini) {
  referer_ = ini.ReadString("main", "referer", kDefaultReferer);
}

void UaSource::TuneClient(webframe::HttpConfig& config) {
  config.referer = referer_;
  config.acceptCutBody = true;  // the server's close ends an answer
}

std::optional<std::string> UaSource::BuildUrl(const Request& r) {
  // A frame without a period gives no URL.
  std::optional<int> minutes = PeriodMinutes(r.list.TimeFrame);
  if (!minutes) return std::nullopt;
  const webframe::Ymd a = webframe::DateParts(r.from, 0), b = webframe::DateParts(r.to, clock().Now());
  return webframe::FillTemplate(r.frame->Url(), {webframe::EncodeUrlArg(r.code), a.day, a.month, a.year,
                                                 b.day, b.month, b.year, *minutes});
}

webframe::WebSource::Bars UaSource::ParseAnswer(const Fetched& answer, const Request& r) {
  webframe::AnswerLines lines = answer.lines;
  // Only a cut answer loses its unended last line; a complete answer is parsed as it came.
  if (answer.cut) webframe::DropUnendedLastLine(lines);
  return ParseUaAnswer(lines, r.list.TimeFrame == tfTiks);
}

}  // namespace ua
