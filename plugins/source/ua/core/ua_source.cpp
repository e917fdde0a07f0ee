#include "plugins/source/ua/core/ua_source.h"

#include "base/ini_file.h"
#include "plugins/source/webframe/core/url_template.h"

namespace ua {

const SourceSpec& UaSource::Spec() const {
  static const SourceSpec spec{"Украинская биржа",
                               {"History"},
                               {tfTiks, tfMin1, tfMin5, tfMin15, tfMin30, tfHour, tfDay},
                               true,
                               false};
  return spec;
}

void UaSource::LoadOwnSettings(const IniFile& ini) {
  referer_ = ini.ReadString("main", "referer", kDefaultReferer);
}

void UaSource::TuneClient(HttpConfig& config) {
  config.referer = referer_;
  config.acceptCutBody = true;  // the server's close ends an answer
}

std::optional<std::string> UaSource::BuildUrl(const Request& r) {
  std::optional<int> minutes = PeriodMinutes(r.list.TimeFrame);
  if (!minutes) return std::nullopt;
  const Ymd a = DateParts(r.from, 0), b = DateParts(r.to, clock().Now());
  return FillTemplate(r.frame->Url(),
                      {EncodeUrlArg(r.code), a.day, a.month, a.year, b.day, b.month, b.year, *minutes});
}

WebSource::Bars UaSource::ParseAnswer(const Fetched& answer, const Request& r) {
  AnswerLines lines = answer.lines;
  if (answer.cut) DropUnendedLastLine(lines);
  return ParseUaAnswer(lines, r.list.TimeFrame == tfTiks);
}

}  // namespace ua
