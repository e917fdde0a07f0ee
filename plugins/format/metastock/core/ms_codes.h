// The number and date encodings of MetaStock files: Microsoft Binary Format
// singles (MBF) and the date and time codes held in them. Pure functions, safe
// from any thread.
#ifndef MIRABAR_MSFMT_MS_CODES_H
#define MIRABAR_MSFMT_MS_CODES_H

#include <cstdint>

#include "mbapi.h"

namespace cedar {

// Bit patterns in, bit patterns out. The mantissa is copied; only the
// exponent moves between the IEEE bias (127) and the MBF bias (129). Values
// that the other side cannot hold do not wrap: IEEE 2^127 and beyond
// (infinities too) saturate to the largest MBF value, NaN and IEEE denormals
// give 0, and MBF exponent bytes 0 to 2 read as 0.
std::uint32_t IeeeToMbf(std::uint32_t ieee) noexcept;
std::uint32_t MbfToIeee(std::uint32_t mbf) noexcept;
std::uint32_t FloatToMbf(float x) noexcept;
float MbfToFloat(std::uint32_t mbf) noexcept;

// (year - 1900) * 10000 + month * 100 + day, and hour * 10000 + minute * 100 +
// second, each as an MBF single.
std::uint32_t MsDateCode(int year, int month, int day) noexcept;
std::uint32_t MsTimeCode(int hour, int minute, int second) noexcept;
// The date and time of a date code and a time code (four zero bytes: midnight);
// 0 when they name no calendar date or time of day.
TDateTime MsDateTimeToDateTime(std::uint32_t date, std::uint32_t time) noexcept;

// The calendar date of x as a date code, without rounding (0 for no date).
std::uint32_t DateCodeOf(TDateTime x) noexcept;

// Writing and reading the dates of many bars: the same results as the
// functions above with RoundDateTimeToSecond before writing and
// TruncDateTimeToSecond after reading, a good deal faster.
class BarDateWriter {
 public:
  // The date and time codes of x rounded to the second.
  void Codes(TDateTime x, std::uint32_t& date, std::uint32_t& time) noexcept;

 private:
  std::int32_t day_ = 0;
  std::uint32_t dateCode_ = 0;
  bool cached_ = false;
};

class BarDateReader {
 public:
  TDateTime Read(std::uint32_t date, std::uint32_t time) noexcept;

 private:
  std::uint32_t dateCode_ = 0;
  std::int32_t day_ = 0;
  bool valid_ = false, cached_ = false;
};

}  // namespace cedar

#endif
