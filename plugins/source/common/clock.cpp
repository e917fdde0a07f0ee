/*
 * Turns the system time into local calendar fields and encodes them as a TDateTime.
 */
#include "clock.h"

#include <ctime>

#include "date_helpers.h"

TDateTime SystemClock::Now() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0, and a leap second of 60 is clamped to 59.
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec);
}
