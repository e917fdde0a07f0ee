/*
 * Calendar arithmetic on TDateTime serial days. EncodeDate and DecodeDate turn calendar dates into
 * day numbers and back with integer formulas. The rounding, splitting and truncating helpers each
 * check InDomain first, then split a value into its day and its time of day, settle the time to
 * whole seconds or milliseconds, and rebuild the value from calendar parts.
 */
#include "plugin_api/date_helpers.h"

#include <cmath>

namespace {

// The upper bound is kLastDay + 1.0, so every time of day on 9999-12-31 still counts as a date.
bool InDomain(double x) noexcept { return std::isfinite(x) && x >= kFirstDay && x < kLastDay + 1.0; }

bool IsLeap(int y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) noexcept {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Callers must pass a month from 1 to 12; IsValidDate checks the month before it gets here,
  // because the && stops at the first false test.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Time of day from whole seconds, summed as the helpers specify: each part
// times its fraction of a day, in the widest floating type, then rounded.
double TimeFraction(int hour, int minute, int second) noexcept {
  long double t = hour * (1.0L / 24) + minute * (1.0L / 1440) + second * (1.0L / 86400);
  return static_cast<double>(t);
}

}  // namespace

// The fraction f has the sign of x, so halves go away from zero: 2.5 gives f = 0.5 and ceil gives
// 3; -2.5 gives f = -0.5, which fails > -0.5, and floor gives -3.
double RoundHalfAway(double x) noexcept {
  double f = x - std::trunc(x);
  if (x > 0) return f >= 0.5 ? std::ceil(x) : std::floor(x);
  return f > -0.5 ? std::ceil(x) : std::floor(x);
}

bool IsValidDate(int year, int month, int day) noexcept {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second) noexcept {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

// Worked example: 1899-12-30 gives m = 9, c = 18, ya = 99, so 275 + 657436 + 36159 + 30 = 693900,
// and the result is 0.
std::int32_t EncodeDate(int year, int month, int day) noexcept {
  // The forward form of the Julian-day algorithm, in signed 32-bit arithmetic.
  std::int32_t m;
  if (month > 2) {
    m = month - 3;
  } else {
    m = month + 9;
    --year;
  }
  std::int32_t c = year / 100;
  std::int32_t ya = year % 100;
  return (153 * m + 2) / 5 + (146097 * c) / 4 + (1461 * ya) / 4 + day - 693900;
}

// Only day numbers from kFirstDay to kLastDay keep j at 307 or more, so 4 * j - 1 cannot wrap.
// Worked example: day 0 gives c = 18, y = 99, m = 9 and dd = 30, which is 1899-12-30.
void DecodeDate(std::int32_t day, int& year, int& month, int& dayOfMonth) noexcept {
  // Tantzen's inverse, in unsigned 32-bit arithmetic with truncating division.
  std::uint32_t j = static_cast<std::uint32_t>(day + 693900);
  std::uint32_t c = (4 * j - 1) / 146097;
  std::uint32_t d = ((4 * j - 1) - 146097 * c) / 4;
  std::uint32_t y = (4 * d + 3) / 1461;
  d = (4 * d + 7 - 1461 * y) / 4;
  std::uint32_t m = (5 * d - 3) / 153;
  std::uint32_t dd = (5 * d + 2 - 153 * m) / 5;
  year = static_cast<int>(100 * c + y);
  if (m < 10) {
    month = static_cast<int>(m + 3);
  } else {
    month = static_cast<int>(m - 9);
    ++year;
  }
  dayOfMonth = static_cast<int>(dd);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second) noexcept {
  return TimeFraction(hour, minute, second) + EncodeDate(year, month, day);
}

TDateTime RoundDateTimeToSecond(TDateTime x) noexcept {
  if (!InDomain(x)) return 0.0;
  std::int32_t day = static_cast<std::int32_t>(std::trunc(x));
  if (day == 0) return 0.0;
  // Seconds are rounded rather than cut. For x = 1.99999999, the fraction times 86400 is about
  // 86399.9991, which rounds to 86400, and the next check returns 2.0.
  std::int32_t secs = static_cast<std::int32_t>(RoundHalfAway((x - day) * 86400.0));
  if (secs >= 86400) return day + 1.0;
  if (day < 0) return day + secs / 86400.0;  // outside the system's dates; kept simple
  int year, month, dd;
  DecodeDate(day, year, month, dd);
  // For days from 1 on, the time is rebuilt from its hour, minute and second as one sum divided by
  // 86400.
  int hour = secs / 3600, minute = (secs / 60) % 60, second = secs % 60;
  return EncodeDate(year, month, dd) + (3600 * hour + 60 * minute + second) / 86400.0;
}

bool DecodeDateTime(TDateTime x, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) noexcept {
  if (!InDomain(x)) return false;
  std::int32_t days = static_cast<std::int32_t>(std::trunc(x));
  // The time to the nearest millisecond first; a value within half a
  // millisecond of midnight belongs to the next day.
  long long ms = std::llround(std::fabs(x - days) * 86400000.0);
  if (ms >= 86400000) {
    days += x < 0 ? -1 : 1;
    ms = 0;
  }
  DecodeDate(days, year, month, day);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
  return true;
}

TDateTime TruncDateTimeToSecond(TDateTime x) noexcept {
  int year, month, day, hour, minute, second, msec;
  if (!DecodeDateTime(x, year, month, day, hour, minute, second, msec)) return 0.0;
  std::int32_t days = EncodeDate(year, month, day);
  double t = TimeFraction(hour, minute, second);
  // A negative value on or before day 0 has its time taken away from the day, matching how the
  // fabs in DecodeDateTime measured it. Example: for x = 1 + 3600.7/86400, msec is 700 and is
  // dropped, giving 1 + 1/24.
  return x < 0 && days <= 0 ? days - t : t + days;
}

// Example with pivot 50: "07" gives 2007, "85" gives 1985, and "0001" (4 digits) gives 1.
int YearAsWritten(int year, int digits, int pivot) noexcept {
  if (digits > 2) return year;
  if (year < pivot) return 2000 + year;
  return year < 100 ? 1900 + year : year;
}

// Counts only the digits 0 to 9, wherever they stand. Signs, blanks and other characters add
// nothing.
int DigitCount(std::string_view text) noexcept {
  int n = 0;
  for (char c : text) n += c >= '0' && c <= '9';
  return n;
}
