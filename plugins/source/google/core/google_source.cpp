/*
 * Connects Google Finance to the web frame. Spec describes a daily-only source; BuildUrl turns a
 * ticker into the vendor's numeric id through the [History] section of the settings file;
 * TickerInfoText reads the name stored after that id.
 */
#include "plugins/source/google/core/google_source.h"

#include "base/ini_file.h"
#include "plugins/source/sourcecommon/numbers.h"
#include "plugins/source/webframe/core/url_template.h"

namespace google {
namespace {
constexpr const char* kHistory = "History";
}

const sourcecommon::SourceSpec& GoogleSource::Spec() const {
  static const sourcecommon::SourceSpec spec{"Google Finance", {"History"}, {tfDay}, true, true};
  return spec;
}

std::optional<std::string> GoogleSource::BuildUrl(const Request& r) {
  // The ticker is looked up without regard to case. A ticker with no entry gets no URL, so no
  // request is made for it.
  const std::optional<std::string> value = webframe::ReadValueCi(IniFile(SettingsPath()), kHistory, r.ticker);
  if (!value) return std::nullopt;
  // The id is the number that starts the value; for "123,Some name" it is 123.
  const int id = sourcecommon::LeadingInt(*value);
  // To 0 asks up to the present, so the current clock time becomes the end date.
  const TDateTime to = r.to != 0 ? r.to : clock().Now();
  return webframe::FillTemplate(r.frame->Url(), {id, GoogleDateText(r.from), GoogleDateText(to)});
}

std::string GoogleSource::TickerInfoText(const TSourceRequest& req) {
  const std::optional<std::string> found =
      webframe::ReadValueCi(IniFile(SettingsPath()), kHistory, req.Ticker);
  if (!found) return "ticker not found";
  const std::string& value = *found;
  const std::size_t comma = value.find(',');
  if (comma == std::string::npos || comma + 1 == value.size()) return req.Ticker;
  // The name runs from the first comma to the next comma, or to the end of the value: "123,Some
  // name,x" gives "Some name".
  return value.substr(comma + 1, value.find(',', comma + 1) - comma - 1);
}

}  // namespace google
