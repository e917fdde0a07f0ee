/*
 * Fills the web framework's hooks for NASDAQ: a fixed daily-only spec, the HTTP settings, a URL
 * built from the frame's template, and the answer parser. The URL builder and the parser both take
 * today from clock().
 */
#include "plugins/source/nasdaq/core/nasdaq_source.h"

#include "plugins/source/webframe/core/url_template.h"

namespace nasdaq {

const sourcecommon::SourceSpec& NasdaqSource::Spec() const {
  static const sourcecommon::SourceSpec spec{"Nasdaq", {"History"}, {tfDay}, true, false};
  return spec;
}

void NasdaqSource::TuneClient(webframe::HttpConfig& config) {
  config.acceptCharset = "windows-1251,utf-8;q=0.7,*;q=0.7";
  config.followRedirects = true;
}

std::optional<std::string> NasdaqSource::BuildUrl(const Request& r) {
  std::optional<int> code = PeriodCode(r.from, clock().Now());
  // A start lying too far back for any code makes no URL, so no request is sent.
  if (!code) return std::nullopt;
  return webframe::FillTemplate(r.frame->Url(), {*code, webframe::EncodeUrlArg(r.code)});
}

webframe::WebSource::Bars NasdaqSource::ParseAnswer(const Fetched& answer, const Request& r) {
  return ParseNasdaqAnswer(answer.lines, r.from, r.to, clock().Now());
}

}  // namespace nasdaq
