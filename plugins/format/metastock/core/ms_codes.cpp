/*
 * Holds the slow paths behind ms_codes.h's inline codecs: IEEE exponents 0, 254 and 255,
 * per-second tables built once on first use, and the calendar recomputation BarDateWriter and
 * BarDateReader fall back on.
 */
#include "plugins/format/metastock/core/ms_codes.h"

#include <array>
#include <cmath>
#include <cstring>

#include "plugin_api/date_helpers.h"

namespace metastock {

namespace {

std::int32_t DaysOfMonth(int year, int month) noexcept {
  // December wraps to January of the next year; e.g. February 2024 gives 29.
  const std::int32_t next = month == 12 ? EncodeDate(year + 1, 1, 1) : EncodeDate(year, month + 1, 1);
  return next - EncodeDate(year, month, 1);
}

bool DayOfWhole(std::int32_t v, std::int32_t& day) noexcept {
  // E.g. 1240315 splits into day 15, month 3, year 2024; a month of 13 fails IsValidDate.
  const int d = v % 100, m = v / 100 % 100, y = v / 10000 + 1900;
  if (!IsValidDate(y, m, d)) return false;
  day = EncodeDate(y, m, d);
  return true;
}

bool DayOfCode(std::uint32_t code, std::int32_t& day) noexcept {
  std::int32_t v;
  return WholeOfCode(code, v) && DayOfWhole(v, day);
}

}  // namespace

std::uint32_t IeeeToMbfRare(std::uint32_t ieee) noexcept {
  if (ieee == 0) return 0;
  const std::uint32_t sign = ieee >> 31, exponent = (ieee >> 23) & 0xFF, mantissa = ieee & 0x7FFFFF;
  if (exponent == 255 && mantissa != 0) return 0;        // NaN
  // IeeeToMbf sends only exponents 0, 254 and 255 here; 255 with an empty mantissa is an infinity
  // and saturates too.
  if (exponent >= 254) return 0xFF7FFFFFu | sign << 23;  // the largest MBF value
  // -0 is converted like any other value; a denormal keeps only its sign.
  return sign ? 0x02800000u : 0;
}

const std::array<double, 86400>& DayFractions() {
  static const std::array<double, 86400> table = [] {
    std::array<double, 86400> t{};
    // 1899-12-30 is day 0, so each entry is the time of day alone; s = 43200 gives 0.5.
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
  int y, m, d;
  DecodeDate(day, y, m, d);
  day_ = day;
  dayOfMonth_ = d;
  monthDays_ = DaysOfMonth(y, m);
  // E.g. March 2024 gives 1240300; NextDay adds the day of the month to it.
  monthCode_ = y * 10000 + m * 100 - 19000000;
  dateCode_ = MsDateCode(y, m, d);
  cached_ = true;
}

void BarDateWriter::Rare(TDateTime x, std::uint32_t& date, std::uint32_t& time) noexcept {
  const TDateTime r = RoundDateTimeToSecond(x);
  int y, m, d, h, mi, s, ms;
  DecodeDateTime(r, y, m, d, h, mi, s, ms);
  date = MsDateCode(y, m, d);
  time = MsTimeCode(h, mi, s);
  // Dropping the cache makes the next in-range day go through CacheDay.
  cached_ = false;
}

void BarDateReader::Cache(std::uint32_t date) noexcept {
  dateCode_ = date;
  valid_ = WholeOfCode(date, whole_) && DayOfWhole(whole_, day_);
  // cached_ is set even for an invalid code, so repeats of it skip Cache and Read keeps returning
  // 0.
  if (valid_) monthDays_ = DaysOfMonth(whole_ / 10000 + 1900, whole_ / 100 % 100);
  cached_ = true;
}

}  // namespace metastock
