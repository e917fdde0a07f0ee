// The number and date encodings of MetaStock files: Microsoft Binary Format
// singles (MBF) and the date and time codes held in them. Pure functions, safe
// from any thread.
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_CODES_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_CODES_H

#include <array>
#include <cstdint>
#include <cstring>

#include "plugin_api/mbapi.h"

namespace metastock {

// Bit patterns in, bit patterns out. The mantissa is copied; only the
// exponent moves between the IEEE bias (127) and the MBF bias (129). Values
// that the other side cannot hold do not wrap: IEEE 2^127 and beyond
// (infinities too) saturate to the largest MBF value, NaN and IEEE denormals
// give 0, and MBF exponent bytes 0 to 2 read as 0.
// (Inline: they run for every field of every bar. The rare values are kept
// apart, so a common one costs a few bit operations and one well-predicted
// branch.)
std::uint32_t IeeeToMbfRare(std::uint32_t ieee) noexcept;

inline std::uint32_t IeeeToMbf(std::uint32_t ieee) noexcept {
  const std::uint32_t exponent = (ieee >> 23) & 0xFF;
  // Exponents 1 to 253: the mantissa as it is, the exponent moved by two.
  if (exponent - 1 < 253) [[likely]]
    return (exponent + 2) << 24 | (ieee >> 8 & 0x800000) | (ieee & 0x7FFFFF);
  return IeeeToMbfRare(ieee);
}

inline std::uint32_t MbfToIeee(std::uint32_t mbf) noexcept {
  const std::uint32_t exponent = mbf >> 24, sign = (mbf >> 23 & 1) << 31;
  // Exponent bytes 0 to 2 would wrap: a zero, with its sign. (A select, no
  // branch: the compiler makes it a conditional move.)
  const std::uint32_t value = sign | (exponent - 2) << 23 | (mbf & 0x7FFFFF);
  return exponent <= 2 ? sign : value;
}

inline std::uint32_t FloatToMbf(float x) noexcept {
  std::uint32_t u;
  std::memcpy(&u, &x, 4);
  return IeeeToMbf(u);
}

inline float MbfToFloat(std::uint32_t mbf) noexcept {
  const std::uint32_t u = MbfToIeee(mbf);
  float x;
  std::memcpy(&x, &u, 4);
  return x;
}

// (year - 1900) * 10000 + month * 100 + day, and hour * 10000 + minute * 100 +
// second, each as an MBF single.
inline std::uint32_t MsDateCode(int year, int month, int day) noexcept {
  return FloatToMbf(static_cast<float>(year * 10000 + month * 100 + day - 19000000));
}
inline std::uint32_t MsTimeCode(int hour, int minute, int second) noexcept {
  return FloatToMbf(static_cast<float>(hour * 10000 + minute * 100 + second));
}
// The date and time of a date code and a time code (four zero bytes: midnight);
// 0 when they name no calendar date or time of day.
TDateTime MsDateTimeToDateTime(std::uint32_t date, std::uint32_t time) noexcept;

// The calendar date of x as a date code, without rounding (0 for no date).
std::uint32_t DateCodeOf(TDateTime x) noexcept;

// The time of day of every second of a day, as the date helpers build it,
// and the time code of every second.
const std::array<double, 86400>& DayFractions();
const std::array<std::uint32_t, 86400>& TimeCodes();

// Writing and reading the dates of many bars: the same results as the
// functions above with RoundDateTimeToSecond before writing and
// TruncDateTimeToSecond after reading, a good deal faster.
class BarDateWriter {
 public:
  // The date and time codes of x rounded to the second.
  void Codes(TDateTime x, std::uint32_t& date, std::uint32_t& time) noexcept {
    // Whole days from 1899-12-31 to 9999-12-31; the helpers decide elsewhere.
    if (!(x >= 1 && x < 2958466.0)) return Rare(x, date, time);
    std::int32_t day = static_cast<std::int32_t>(x);
    const double t = (x - day) * 86400.0;  // RoundHalfAway of a positive value
    std::int32_t secs = static_cast<std::int32_t>(t);
    if (t - secs >= 0.5) ++secs;
    if (secs >= 86400) {
      ++day;
      secs = 0;
    }
    if (!cached_ || day != day_) NextDay(day);
    date = dateCode_;
    time = (*timeCodes_)[static_cast<std::size_t>(secs)];
  }

 private:
  // A later day of the same month (daily bars: most of them) follows from
  // the day of the month alone; any other goes through the calendar.
  void NextDay(std::int32_t day) noexcept {
    const std::int32_t ahead = day - day_;
    if (cached_ && ahead > 0 && ahead <= monthDays_ - dayOfMonth_) {
      day_ = day;
      dayOfMonth_ += ahead;
      dateCode_ = FloatToMbf(static_cast<float>(monthCode_ + dayOfMonth_));
      return;
    }
    CacheDay(day);
  }
  void CacheDay(std::int32_t day) noexcept;
  void Rare(TDateTime x, std::uint32_t& date, std::uint32_t& time) noexcept;

  const std::array<std::uint32_t, 86400>* timeCodes_ = &TimeCodes();
  std::int32_t day_ = 0, dayOfMonth_ = 0, monthDays_ = 0;
  std::int32_t monthCode_ = 0;  // the date code's number less the day of the month
  std::uint32_t dateCode_ = 0;
  bool cached_ = false;
};

// The seconds of the day of a time code (four zero bytes: midnight), or -1
// when it names no time of day.
inline std::int32_t SecondsOfTimeCode(std::uint32_t code) noexcept {
  if (code == 0) return 0;
  const float f = MbfToFloat(code);
  if (!(f > -1.0f && f < 240000.0f)) return -1;
  const auto t = static_cast<std::int32_t>(f);
  const std::int32_t s = t % 100, m = t / 100 % 100;
  if (s > 59 || m > 59) return -1;
  return t / 10000 * 3600 + m * 60 + s;
}

// The whole part of an MBF code, or false when it is no number an int holds.
[[nodiscard]] inline bool WholeOfCode(std::uint32_t code, std::int32_t& v) noexcept {
  const float f = MbfToFloat(code);
  if (!(f > -2147483520.0f && f < 2147483520.0f)) return false;
  v = static_cast<std::int32_t>(f);
  return true;
}

class BarDateReader {
 public:
  TDateTime Read(std::uint32_t date, std::uint32_t time) noexcept {
    if (!cached_ || date != dateCode_) NextDate(date);
    const std::int32_t secs = SecondsOfTimeCode(time);
    if (!valid_ || secs < 0) return 0;
    return (*fractions_)[static_cast<std::size_t>(secs)] + day_;
  }

 private:
  // Another day of the same month moves the day by as much as the code; any
  // other goes through the calendar.
  void NextDate(std::uint32_t date) noexcept {
    std::int32_t v;
    if (valid_ && WholeOfCode(date, v) && v / 100 == whole_ / 100 && v % 100 >= 1 && v % 100 <= monthDays_) {
      day_ += v - whole_;
      whole_ = v;
      dateCode_ = date;
      return;
    }
    Cache(date);
  }
  void Cache(std::uint32_t date) noexcept;

  const std::array<double, 86400>* fractions_ = &DayFractions();
  std::uint32_t dateCode_ = 0;
  std::int32_t day_ = 0, whole_ = 0;  // whole_: the number of a valid code
  std::int32_t monthDays_ = 0;        // the days of its month
  bool valid_ = false, cached_ = false;
};

}  // namespace metastock

#endif
