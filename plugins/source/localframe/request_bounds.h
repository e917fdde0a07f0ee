// The bounds of a local source's bars request and how the dates of lines
// and records are compared with them. Pure; safe from any thread.
#ifndef MIRABAR_PLUGINS_SOURCE_LOCALFRAME_REQUEST_BOUNDS_H
#define MIRABAR_PLUGINS_SOURCE_LOCALFRAME_REQUEST_BOUNDS_H

#include <cstddef>
#include <optional>

#include "plugin_api/mbapi.h"

namespace localframe {

// The value a date has where it is compared with a request's bounds: six
// decimals of a day, as the bounds themselves (fixed-point text and back,
// without the C locale).
TDateTime SixDecimals(TDateTime x) noexcept;

// A request's bounds as compared: From and To rounded to the second, then to
// six decimals; end 0 is an open request (up to now).
struct Bounds {
  TDateTime start = 0;
  TDateTime end = 0;
};
// Nothing when From rounds to 0 (no date).
std::optional<Bounds> RequestBounds(TDateTime from, TDateTime to) noexcept;

// The tail of an open request: an item dated d belongs when it is not earlier
// than start, or earlier by less than 0.0001 of a day (8.64 s).
bool InTail(TDateTime d, TDateTime start) noexcept;
// A bounded request takes the items dated before the day after its end: the
// host asks in whole-day chunks, each starting the day after the last one's
// end, and every bar of the end day belongs to this chunk, once.
bool BeforeDayAfter(TDateTime d, TDateTime end) noexcept;

// Walks items backward from the last one: prev(d) gives the date of the next
// earlier item, false when there is none. Counts the tail of an open request
// and stops at the first item that does not belong to it.
template <class Prev>
std::size_t CountTail(Prev&& prev, TDateTime start) {
  std::size_t count = 0;
  TDateTime d = 0;
  while (prev(d) && InTail(d, start)) ++count;
  return count;
}

}  // namespace localframe

#endif
