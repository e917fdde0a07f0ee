/*
 * Derives a local request's bounds and compares item dates with them. Every compared value first
 * goes through SixDecimals, so a file date and a bound that differ only past the sixth decimal
 * compare as equal.
 */
#include "plugins/source/localframe/request_bounds.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "plugin_api/date_helpers.h"

namespace localframe {

TDateTime SixDecimals(TDateTime x) noexcept {
  if (!std::isfinite(x)) return x;
  char text[64];
  // Example: 39876.1234567 becomes the text "39876.123457" and comes back as that value. A value
  // too long for the buffer is returned unchanged.
  const auto put = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 6);
  if (put.ec != std::errc()) return x;
  double back = x;
  std::from_chars(text, put.ptr, back);
  return back;
}

std::optional<Bounds> RequestBounds(TDateTime from, TDateTime to) noexcept {
  const TDateTime start = RoundDateTimeToSecond(from);
  // A start of 0 means the request has no date.
  if (start == 0) return std::nullopt;
  return Bounds{SixDecimals(start), to == 0 ? 0 : SixDecimals(RoundDateTimeToSecond(to))};
}

bool InTail(TDateTime d, TDateTime start) noexcept {
  const TDateTime x = SixDecimals(d);
  // With start 39876.5, an item dated 39876.49995 is earlier by 0.00005 of a day and still
  // belongs.
  return x >= start || std::fabs(x - start) < 0.0001;
}

// With end 39876.0, items before 39877.0 belong, so a bar at 39876.99 is taken.
bool BeforeDayAfter(TDateTime d, TDateTime end) noexcept { return SixDecimals(d) < end + 1; }

}  // namespace localframe
