#include "ms_codes.h"

#include <array>
#include <cmath>
#include <cstring>

#include "date_helpers.h"

namespace cedar {

namespace {

constexpr std::uint32_t kMbfMax = 0xFF7FFFFFu;  // exponent 255, mantissa all ones

std::uint32_t Bits(float x) noexcept {
  std::uint32_t u;
  std::memcpy(&u, &x, 4);
  return u;
}

float FromBits(std::uint32_t u) noexcept {
  float x;
  std::memcpy(&x, &u, 4);
  return x;
}

std::uint32_t CodeOf(int value) noexcept { return IeeeToMbf(Bits(static_cast<float>(value))); }

// The whole part of an MBF code, or false when it is no number an int holds.
bool WholeOf(std::uint32_t code, std::int32_t& v) noexcept {
  const float f = MbfToFloat(code);
  if (!(f > -2147483520.0f && f < 2147483520.0f)) return false;
  v = static_cast<std::int32_t>(f);
  return true;
}

bool DayOfCode(std::uint32_t code, std::int32_t& day) noexcept {
  std::int32_t v;
  if (!WholeOf(code, v)) return false;
  const int d = v % 100, m = v / 100 % 100, y = v / 10000 + 1900;
  if (!IsValidDate(y, m, d)) return false;
  day = EncodeDate(y, m, d);
  return true;
}

// Seconds of the day of a time code, or -1.
std::int32_t SecondsOfCode(std::uint32_t code) noexcept {
  if (code == 0) return 0;
  std::int32_t t;
  if (!WholeOf(code, t)) return -1;
  const int s = t % 100, m = t / 100 % 100, h = t / 10000;
  if (!IsValidTime(h, m, s)) return -1;
  return h * 3600 + m * 60 + s;
}

// The time of day of every second, as the date helpers build it.
const std::array<double, 86400>& DayFractions() {
  static const std::array<double, 86400> table = [] {
    std::array<double, 86400> t{};
    for (int s = 0; s < 86400; ++s) t[s] = EncodeDateTime(1899, 12, 30, s / 3600, s / 60 % 60, s % 60);
    return t;
  }();
  return table;
}

std::uint32_t DateCodeOfDay(std::int32_t day) noexcept {
  int y, m, d;
  DecodeDate(day, y, m, d);
  return MsDateCode(y, m, d);
}

}  // namespace

std::uint32_t IeeeToMbf(std::uint32_t ieee) noexcept {
  if (ieee == 0) return 0;
  const std::uint32_t sign = ieee >> 31, exponent = (ieee >> 23) & 0xFF, mantissa = ieee & 0x7FFFFF;
  if (exponent == 255 && mantissa != 0) return 0;  // NaN
  if (exponent >= 254) return kMbfMax | sign << 23;
  // -0 is converted like any other value; a denormal keeps only its sign.
  if (exponent == 0) return sign ? 0x02800000u : 0;
  return (exponent + 2) << 24 | sign << 23 | mantissa;
}

std::uint32_t MbfToIeee(std::uint32_t mbf) noexcept {
  const std::uint32_t exponent = mbf >> 24;
  // Exponent bytes 0 to 2 would wrap: a zero, with its sign.
  if (exponent <= 2) return (mbf >> 23 & 1) << 31;
  return (mbf >> 23 & 1) << 31 | (exponent - 2) << 23 | (mbf & 0x7FFFFF);
}

std::uint32_t FloatToMbf(float x) noexcept { return IeeeToMbf(Bits(x)); }
float MbfToFloat(std::uint32_t mbf) noexcept { return FromBits(MbfToIeee(mbf)); }

std::uint32_t MsDateCode(int year, int month, int day) noexcept {
  return CodeOf(year * 10000 + month * 100 + day - 19000000);
}

std::uint32_t MsTimeCode(int hour, int minute, int second) noexcept {
  return CodeOf(hour * 10000 + minute * 100 + second);
}

TDateTime MsDateTimeToDateTime(std::uint32_t date, std::uint32_t time) noexcept {
  std::int32_t day;
  const std::int32_t secs = SecondsOfCode(time);
  if (!DayOfCode(date, day) || secs < 0) return 0;
  return DayFractions()[static_cast<std::size_t>(secs)] + day;
}

std::uint32_t DateCodeOf(TDateTime x) noexcept {
  int y, m, d, h, mi, s, ms;
  if (!DecodeDateTime(x, y, m, d, h, mi, s, ms)) return 0;
  return MsDateCode(y, m, d);
}

void BarDateWriter::Codes(TDateTime x, std::uint32_t& date, std::uint32_t& time) noexcept {
  std::int32_t day;
  std::int32_t secs;
  if (std::isfinite(x) && x >= 1 && x < kLastDay + 1.0) {
    day = static_cast<std::int32_t>(x);
    secs = static_cast<std::int32_t>(RoundHalfAway((x - day) * 86400.0));
    if (secs >= 86400) {
      ++day;
      secs = 0;
    }
  } else {
    // Outside the usual dates the helpers themselves decide.
    const TDateTime r = RoundDateTimeToSecond(x);
    int y, m, d, h, mi, s, ms;
    DecodeDateTime(r, y, m, d, h, mi, s, ms);
    date = MsDateCode(y, m, d);
    time = MsTimeCode(h, mi, s);
    cached_ = false;
    return;
  }
  if (!cached_ || day != day_) {
    day_ = day;
    dateCode_ = DateCodeOfDay(day);
    cached_ = true;
  }
  date = dateCode_;
  time = MsTimeCode(secs / 3600, secs / 60 % 60, secs % 60);
}

TDateTime BarDateReader::Read(std::uint32_t date, std::uint32_t time) noexcept {
  if (!cached_ || date != dateCode_) {
    dateCode_ = date;
    valid_ = DayOfCode(date, day_);
    cached_ = true;
  }
  const std::int32_t secs = SecondsOfCode(time);
  if (!valid_ || secs < 0) return 0;
  return DayFractions()[static_cast<std::size_t>(secs)] + day_;
}

}  // namespace cedar
