/*
 * Small readers the vendor parsers share: integer triples, dates checked before they are encoded,
 * prices read leniently or strictly, and the calendar parts of a date.
 */
#include "plugins/source/webframe/core/answer_parse.h"

#include <cmath>

#include "base/number_text.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/text_fields.h"
#include "plugins/source/sourcecommon/numbers.h"

namespace webframe {

std::optional<std::array<int, 3>> ThreeIntParts(std::string_view text, char delimiter) {
  std::vector<std::string> parts = SplitFields(text, delimiter);
  // Parts after the third are ignored.
  if (parts.size() < 3) return std::nullopt;
  std::array<int, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::optional<int> v = sourcecommon::ParseIntStrict(parts[i]);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

int WindowYear(int year, std::string_view text) { return YearAsWritten(year, DigitCount(text), 50); }

std::optional<TDateTime> BarDate(int year, int month, int day, int hour, int minute, int second) {
  // Checked first, so EncodeDateTime never gets an impossible date such as 2023-02-30.
  if (!IsValidDate(year, month, day) || !IsValidTime(hour, minute, second)) return std::nullopt;
  TDateTime v = TruncDateTimeToSecond(EncodeDateTime(year, month, day, hour, minute, second));
  if (v == 0) return std::nullopt;
  return v;
}

// Unlike ReadWholeNumber, no failure is reported: whatever AtofC returns is narrowed.
float ReadNumber(std::string_view text) { return sourcecommon::NarrowToFloat(sourcecommon::AtofC(text)); }

std::optional<float> ReadWholeNumber(std::string_view text) {
  double v = 0;
  if (!ParseFloatText(text, &v)) return std::nullopt;
  return sourcecommon::NarrowToFloat(v);
}

Ymd DateParts(TDateTime date, TDateTime now) {
  Ymd out;
  const TDateTime d = date != 0 ? date : now;
  // floor drops the time of day before the day number is decoded; a date of 0 falls back to now.
  DecodeDate(static_cast<std::int32_t>(std::floor(d)), out.year, out.month, out.day);
  return out;
}

}  // namespace webframe
