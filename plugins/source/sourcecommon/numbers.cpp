/*
 * Reads decimal numbers without the process locale. AtofC finds the longest numeric prefix itself,
 * hands only that prefix to from_chars, and settles overflow or underflow on its own.
 * ParseIntStrict and LeadingInt build integers digit by digit in long long with a cap, so the sum
 * cannot overflow before the int range is checked.
 */
#include "plugins/source/sourcecommon/numbers.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace sourcecommon {

namespace {

bool IsBlank(char c) noexcept {
  auto u = static_cast<unsigned char>(c);
  // Bytes 1 to 32 count as blanks; a NUL byte stops the skipping.
  return u >= 1 && u <= 32;
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

std::size_t SkipBlanks(std::string_view t, std::size_t i) noexcept {
  while (i < t.size() && IsBlank(t[i])) ++i;
  return i;
}

std::size_t SkipDigits(std::string_view t, std::size_t i) noexcept {
  while (i < t.size() && IsDigit(t[i])) ++i;
  return i;
}

// The end of the exponent part starting at i ("e", sign, digits), or i when
// what follows is no exponent.
std::size_t ExponentEnd(std::string_view t, std::size_t i) noexcept {
  if (i >= t.size() || (t[i] != 'e' && t[i] != 'E')) return i;
  std::size_t j = i + 1;
  if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
  std::size_t end = SkipDigits(t, j);
  // An "e" with no digits after it is no exponent, so "1e+" ends at the "e" and reads as 1.
  return end > j ? end : i;
}

// Value of a prefix that from_chars reports out of range: an infinity when
// the magnitude is large, 0 when it is tiny.
double OutOfRange(std::string_view digits) noexcept {
  std::size_t e = digits.find_first_of("eE");
  long exp10 = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = digits.substr(e + 1);
    bool neg = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
    // The exponent is capped at 100000, so a very long exponent cannot overflow exp10.
    for (char c : ex) exp10 = std::min(exp10 * 10 + (c - '0'), 100000L);
    if (neg) exp10 = -exp10;
  }
  std::string_view mant = digits.substr(0, e);
  std::size_t nonZero = mant.find_first_not_of("0.");
  // A mantissa of only zeros and dots is 0 at any exponent.
  if (nonZero == std::string_view::npos) return 0.0;
  std::size_t dot = mant.find('.');
  long intDigits = static_cast<long>(dot == std::string_view::npos ? mant.size() : dot);
  // Decimal magnitude of the first significant digit: 1 for "1", -2 for "0.001".
  long first = static_cast<long>(nonZero);
  // Example: "123.4" has intDigits 3 and first 0, so magnitude 3; "0.001" has intDigits 1 and
  // first 4, so magnitude 1 - 4 + 1 = -2.
  long magnitude = first < intDigits ? intDigits - first : intDigits - first + 1;
  // Example: "1e400" gives 400 + 1 > 0 and so HUGE_VAL; "1e-400" gives -400 + 1 and so 0.
  return exp10 + magnitude > 0 ? HUGE_VAL : 0.0;
}

}  // namespace

double AtofC(std::string_view t) noexcept {
  std::size_t i = SkipBlanks(t, 0);
  bool neg = false;
  // The sign is consumed before start, so from_chars sees only digits and the sign is applied at
  // the end.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  const std::size_t start = i;
  std::size_t intEnd = SkipDigits(t, i);
  std::size_t end = intEnd;
  bool digits = intEnd > start;
  if (end < t.size() && t[end] == '.') {
    std::size_t fracEnd = SkipDigits(t, end + 1);
    digits = digits || fracEnd > end + 1;
    end = fracEnd;
  }
  // Text such as "-" or "." alone has no digits and reads as 0.
  if (!digits) return 0.0;
  end = ExponentEnd(t, end);
  std::string_view num = t.substr(start, end - start);
  double v = 0.0;
  // num holds only the checked prefix of digits, dot and exponent, so hex, inf and nan never reach
  // from_chars.
  auto r = std::from_chars(num.data(), num.data() + num.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) v = OutOfRange(num);
  return neg ? -v : v;
}

std::optional<int> ParseIntStrict(std::string_view t) noexcept {
  std::size_t i = SkipBlanks(t, 0);
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  std::string_view digits = t.substr(i);
  // Any character after the digits, trailing blanks included, rejects the text: " 12 " gives
  // nullopt.
  if (digits.empty() || SkipDigits(digits, 0) != digits.size()) return std::nullopt;
  long long v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    // Stopping once past INT_MAX + 1 keeps v within long long and still admits "-2147483648".
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(v);
}

int LeadingInt(std::string_view t) noexcept {
  std::size_t i = SkipBlanks(t, 0);
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  long long v = 0;
  const long long cap = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
  // Capped at INT_MAX + 1, so "-2147483648" gives INT_MIN, and longer runs clamp to INT_MIN or
  // INT_MAX.
  for (; i < t.size() && IsDigit(t[i]); ++i) v = std::min(v * 10 + (t[i] - '0'), cap);
  if (neg) v = -v;
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

float NarrowToFloat(double v) noexcept {
  // NaN is checked first, since both range comparisons below are false for it.
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace sourcecommon
