#include "plugins/source/rts/core/rts_source.h"

#include "plugins/source/webframe/core/url_template.h"

namespace rts {

const SourceSpec& RtsSource::Spec() const {
  static const SourceSpec spec{"PTC", {"History"}, {tfDay}, true, false};
  return spec;
}

std::optional<std::string> RtsSource::BuildUrl(const Request& r) {
  const Ymd a = DateParts(r.from, 0), b = DateParts(r.to, clock().Now());
  return FillTemplate(r.frame->Url(), {EncodeUrlArg(r.code), a.year, a.month, a.day, b.year, b.month, b.day});
}

}  // namespace rts
