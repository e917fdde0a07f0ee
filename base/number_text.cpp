/*
 * Reads and writes numbers in settings text without depending on the C locale. ParseIntText and
 * ParseFloatText trim blanks, take the sign off themselves and check the rest. Only then does
 * std::from_chars convert the unsigned digits, and the sign is applied afterwards. The helpers
 * either move a string_view forward in place (TakeSign, TakeHexPrefix) or check a whole view
 * (ParseDigits, IsFloatGrammar); no state is shared.
 */
#include "base/number_text.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "base/blanks.h"

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Strips a leading sign; true when it was '-'.
bool TakeSign(std::string_view* s) noexcept {
  // An empty view, or one without a leading sign, is left as it is and counts as positive. Only
  // one sign is taken, so "--5" leaves "-5", which the caller then refuses because it does not
  // start with a digit.
  if (s->empty() || (s->front() != '+' && s->front() != '-')) return false;
  const bool negative = s->front() == '-';
  s->remove_prefix(1);
  return negative;
}

bool TakeHexPrefix(std::string_view* s) noexcept {
  if (!s->empty() && s->front() == '$') {
    s->remove_prefix(1);
    return true;
  }
  // "0x" on its own becomes an empty view, which ParseDigits refuses.
  if (s->size() >= 2 && (*s)[0] == '0' && ((*s)[1] == 'x' || (*s)[1] == 'X')) {
    s->remove_prefix(2);
    return true;
  }
  return false;
}

// All of s as an unsigned number of the base, within limit.
bool ParseDigits(std::string_view s, int base, std::uint64_t limit, std::uint64_t* out) noexcept {
  if (s.empty()) return false;
  std::uint64_t v = 0;
  // v is 64-bit, so a 32-bit limit can be checked after the call. A partial read such as "12z"
  // fails the end check.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size() || v > limit) return false;
  *out = v;
  return true;
}

std::size_t SkipDigits(std::string_view s, std::size_t i) noexcept {
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i;
}

// The grammar of ParseFloatText, on trimmed text without the sign.
bool IsFloatGrammar(std::string_view s) noexcept {
  // Digits before and after the point are counted together, so ".5" and "5." pass but "." does
  // not. An 'e' needs at least one digit after its optional sign, so "1e" and "1e+" fail.
  std::size_t i = SkipDigits(s, 0);
  std::size_t digits = i;
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac = i + 1;
    i = SkipDigits(s, frac);
    digits += i - frac;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exp = i;
    i = SkipDigits(s, exp);
    if (i == exp) return false;
  }
  return i == s.size();
}

}  // namespace

bool ParseIntText(std::string_view text, int* value) noexcept {
  std::string_view s = TrimBlanks(text);
  const bool negative = TakeSign(&s);
  std::uint64_t v = 0;
  if (TakeHexPrefix(&s)) {
    if (!ParseDigits(s, 16, UINT32_MAX, &v)) return false;
    // A hex value is kept as 32 bits and negated modulo 2^32: "-$1" gives bits 0xFFFFFFFF, read
    // back as -1, and "$80000000" gives INT32_MIN.
    auto bits = static_cast<std::uint32_t>(v);
    if (negative) bits = 0u - bits;
    *value = static_cast<int>(static_cast<std::int32_t>(bits));
    return true;
  }
  if (s.empty() || !IsDigit(s.front())) return false;  // from_chars would take no "+"
  // A negative decimal may reach one past INT32_MAX, so "-2147483648" is accepted while
  // "2147483648" is not. The negation is done in 64 bits, where that magnitude fits.
  const std::uint64_t limit = negative ? std::uint64_t{INT32_MAX} + 1 : std::uint64_t{INT32_MAX};
  if (!ParseDigits(s, 10, limit, &v)) return false;
  *value = negative ? static_cast<int>(-static_cast<std::int64_t>(v)) : static_cast<int>(v);
  return true;
}

bool ParseFloatText(std::string_view text, double* value) noexcept {
  std::string_view s = TrimBlanks(text);
  const bool negative = TakeSign(&s);
  if (!IsFloatGrammar(s)) return false;
  double v = 0;
  // Only the unsigned part is converted, after the grammar check has kept out "inf" and "nan". A
  // value too large for a double gives result_out_of_range, and the call fails.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  *value = negative ? -v : v;
  return true;
}

std::string FormatFloatText(double value) {
  // 32 bytes are more than the shortest form of any double needs.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}
