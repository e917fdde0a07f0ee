#include "ms_codes.h"

#include <array>
#include <cmath>
#include <cstring>

#include "date_helpers.h"

namespace cedar {

namespace {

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

std::uint32_t DateCodeOfDay(std::int32_t day) noexcept {
  int y, m, d;
  DecodeDate(day, y, m, d);
  return MsDateCode(y, m, d);
}

}  // namespace

const std::array<double, 86400>& DayFractions() {
  static const std::array<double, 86400> table = [] {
    std::array<double, 86400> t{};
    for (int s = 0; s < 86400; ++s) t[s] = EncodeDateTime(1899, 12, 30, s / 3600, s / 60 % 60, s % 60);
    return t;
  }();
  return table;
}

const std::array<std::uint32_t, 86400>& TimeCodes() {
  static const std::array<std::uint32_t, 86400> table = [] {
    std::array<std::uint32_t, 86400> t{};
    for (int s = 0; s < 86400; ++s) t[s] = MsTimeCode(s / 3600, s / 60 % 60, s % 60);
    return t;
  }();
  return table;
}

TDateTime MsDateTimeToDateTime(std::uint32_t date, std::uint32_t time) noexcept {
  std::int32_t day;
  const std::int32_t secs = SecondsOfTimeCode(time);
  if (!DayOfCode(date, day) || secs < 0) return 0;
  return DayFractions()[static_cast<std::size_t>(secs)] + day;
}

std::uint32_t DateCodeOf(TDateTime x) noexcept {
  int y, m, d, h, mi, s, ms;
  if (!DecodeDateTime(x, y, m, d, h, mi, s, ms)) return 0;
  return MsDateCode(y, m, d);
}

void BarDateWriter::CacheDay(std::int32_t day) noexcept {
  day_ = day;
  dateCode_ = DateCodeOfDay(day);
  cached_ = true;
}

void BarDateWriter::Rare(TDateTime x, std::uint32_t& date, std::uint32_t& time) noexcept {
  const TDateTime r = RoundDateTimeToSecond(x);
  int y, m, d, h, mi, s, ms;
  DecodeDateTime(r, y, m, d, h, mi, s, ms);
  date = MsDateCode(y, m, d);
  time = MsTimeCode(h, mi, s);
  cached_ = false;
}

void BarDateReader::Cache(std::uint32_t date) noexcept {
  dateCode_ = date;
  valid_ = DayOfCode(date, day_);
  cached_ = true;
}

}  // namespace cedar
