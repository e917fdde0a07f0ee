// The request URL of the vendor's export service.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_URL_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_URL_H

#include <optional>
#include <string>
#include <string_view>

#include "plugin_api/mbapi.h"

namespace finam {

// The instrument code as it goes into the URL: UTF-8 bytes, a blank as '+',
// every other byte as the frame encodes a ticker (%XX, upper-case hex, for
// all but letters, digits, - . _ ~ and an escape already written).
std::string EncodeCode(std::string_view code);

struct FinamUrlRequest {
  int platformIndex = 0;  // TListRecord.PlatformIndex
  int timeFrame = 0;      // TListRecord.TimeFrame
  int id = 0;             // the instrument id from "finam.dat"
  std::string code;       // the instrument code (the dictionary's key)
  TDateTime from = 0;
  TDateTime to = 0;  // 0 = up to today
};

// Fills the template with the eleven arguments: market, id, period, start
// day, start month - 1, start year, end day, end month - 1, end year, the
// encoded code, and 9 for ticks or 5. Ticks asked for between 10:00:00 and
// 19:00:00 local time cover the end day only (the vendor's rule). nullopt,
// and so no request, for a start of 0, a platform or time frame outside the
// tables, a date outside the calendar, or a template that does not fit.
[[nodiscard]] std::optional<std::string> BuildFinamUrl(std::string_view tmpl, const FinamUrlRequest& req,
                                                       TDateTime now);

}  // namespace finam

#endif
