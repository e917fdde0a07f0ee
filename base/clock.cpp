/*
 * Gives every Clock its default steady seconds, and SystemClock the local wall time encoded as a
 * TDateTime.
 */
#include "base/clock.h"

#include <chrono>
#include <ctime>

#include "plugin_api/date_helpers.h"

std::int64_t Clock::SteadySeconds() const {
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

TDateTime SystemClock::Now() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // A leap second (tm_sec 60) is clamped to 59, so the seconds stay within 0..59.
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec);
}
