/*
 * Turns a request into the export URL: the platform and time frame become the vendor's codes, the
 * dates become day, zero-based month and year, and the encoded code fills the template's last
 * slots.
 */
#include "plugins/source/finam/core/finam_url.h"

#include "base/encoding.h"
#include "plugin_api/date_helpers.h"
#include "plugins/source/finam/core/finam_tables.h"
#include "plugins/source/webframe/core/url_template.h"

namespace finam {

namespace {

struct Ymd {
  int year = 0, month = 0, day = 0;
};

std::optional<Ymd> DateOf(TDateTime t) {
  Ymd d;
  int h, m, s, ms;
  if (!DecodeDateTime(t, d.year, d.month, d.day, h, m, s, ms)) return std::nullopt;
  return d;
}

bool InTickHours(TDateTime now) {
  int y, mo, d, h, mi, s, ms;
  if (!DecodeDateTime(now, y, mo, d, h, mi, s, ms)) return false;
  int secs = h * 3600 + mi * 60 + s;
  // Both ends count: 19:00:00 is inside the hours, 19:00:01 is not.
  return secs >= 10 * 3600 && secs <= 19 * 3600;
}

}  // namespace

std::string EncodeCode(std::string_view code) { return webframe::EncodeUrlArg(ToUtf8(code), "+"); }

std::optional<std::string> BuildFinamUrl(std::string_view tmpl, const FinamUrlRequest& req, TDateTime now) {
  if (req.from == 0) return std::nullopt;
  std::optional<int> market = FinamMarketCode(req.platformIndex);
  std::optional<int> period = FinamPeriodCode(req.timeFrame);
  if (!market || !period) return std::nullopt;
  const bool ticks = req.timeFrame == tfTiks;
  // A request end of 0 means the date of now.
  std::optional<Ymd> end = DateOf(req.to != 0 ? req.to : now);
  // Ticks asked for inside those hours start on the end day; every other request starts on the
  // date of from.
  std::optional<Ymd> start = (ticks && InTickHours(now)) ? end : DateOf(req.from);
  if (!start || !end) return std::nullopt;
  // Months go out zero-based, so March is sent as 2.
  std::vector<webframe::TemplateArg> args = {
      *market,  req.id,         *period,   start->day,           start->month - 1, start->year,
      end->day, end->month - 1, end->year, EncodeCode(req.code), ticks ? 9 : 5};
  return webframe::FillTemplate(tmpl, args);
}

}  // namespace finam
