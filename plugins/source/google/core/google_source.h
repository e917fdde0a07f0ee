// The Google Finance source (kitefeed): daily bars by the vendor's numeric
// instrument id, which the [History] section of "google.ini" gives for each
// ticker with its name; the answer comes newest first, dated 7-Apr-09.
#ifndef MIRABAR_PLUGINS_SOURCE_GOOGLE_CORE_GOOGLE_SOURCE_H
#define MIRABAR_PLUGINS_SOURCE_GOOGLE_CORE_GOOGLE_SOURCE_H

#include <string>

#include "plugins/source/webframe/core/answer_parse.h"
#include "plugins/source/webframe/core/web_source.h"

namespace google {

// A date in the request: month name, day and year, "Mar+5%2C+2009".
std::string GoogleDateText(TDateTime date);
// Date, open, high, low, close and volume per line; an unknown month name
// fails the answer (a bar in the wrong month would be wrong data).
webframe::ParsedBars ParseGoogleAnswer(const webframe::AnswerLines& lines);

class GoogleSource final : public webframe::WebSource {
 public:
  using webframe::WebSource::WebSource;
  const sourcecommon::SourceSpec& Spec() const override;
  std::string SettingsFileName() const override { return "google.ini"; }

 protected:
  // The template's arguments: the id, the start and the end date texts.
  [[nodiscard]] std::optional<std::string> BuildUrl(const Request& r) override;
  Bars ParseAnswer(const Fetched& answer, const Request&) override { return ParseGoogleAnswer(answer.lines); }
  // The name after the id in [History]; the ticker when there is none.
  std::string TickerInfoText(const TSourceRequest& req) override;
};

}  // namespace google

#endif
