/*
 * Gives the RTS source its fixed description and fills the frame's URL template from the request's
 * ticker and date range.
 */
#include "plugins/source/rts/core/rts_source.h"

#include "plugins/source/webframe/core/url_template.h"

namespace rts {

const sourcecommon::SourceSpec& RtsSource::Spec() const {
  // Built on first use and kept for the life of the program, so the returned reference stays
  // valid.
  static const sourcecommon::SourceSpec spec{"PTC", {"History"}, {tfDay}, true, false};
  return spec;
}

std::optional<std::string> RtsSource::BuildUrl(const Request& r) {
  const webframe::Ymd a = webframe::DateParts(r.from, 0), b = webframe::DateParts(r.to, clock().Now());
  // The arguments follow the template's order: the URL-encoded ticker, then the start and end
  // dates, each as year, month and day.
  return webframe::FillTemplate(
      r.frame->Url(), {webframe::EncodeUrlArg(r.code), a.year, a.month, a.day, b.year, b.month, b.day});
}

}  // namespace rts
