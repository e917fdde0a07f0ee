/*
 * Parses decimal and whole numbers from text and writes doubles as fixed-point or whole-number
 * text, always appending to a caller's string. ReadDecimalPrefix copies the number's characters
 * into a NumberText buffer and hands them to std::from_chars, and OutOfRange turns an overflow or
 * underflow into infinity or zero. AppendFixed first tries an exact integer route: ScaledRound
 * scales and rounds in 128-bit arithmetic, and AppendDigits prints the result. When that route
 * cannot hold the value, AppendViaToChars falls back to std::to_chars. kPow10 is shared by the
 * scaling and by the split into whole and fractional digits.
 */
#include "text_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
// The C locale's blanks: space and the codes 9 to 13 (tab, LF, VT, FF, CR).
bool IsCSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A copy of the number's own characters, sign and blanks left out.
class NumberText {
 public:
  // Capacities up to 400 use the inline array, and larger ones get a heap buffer owned by big_.
  // push checks no bounds, so n must cover every character the caller pushes.
  explicit NumberText(std::size_t n) : buf_(n <= sizeof small_ ? small_ : Big(n)) {}
  void push(char c) noexcept { buf_[len_++] = c; }
  const char* begin() const noexcept { return buf_; }
  const char* end() const noexcept { return buf_ + len_; }
  std::size_t size() const noexcept { return len_; }

 private:
  char* Big(std::size_t n) {
    big_.reset(new char[n]);
    return big_.get();
  }
  char small_[400];
  // Declared before buf_, so it is already constructed when buf_'s initialiser calls Big.
  std::unique_ptr<char[]> big_;
  char* buf_;
  std::size_t len_ = 0;
};

// What from_chars leaves out of range is far too large or far too small:
// the position of the leading digit against the exponent tells which.
double OutOfRange(const NumberText& t) noexcept {
  // Expects the shape ReadDecimalPrefix builds. lead is the power of ten of the leading digit,
  // plus one. Integer digits from the first nonzero one raise it, and zeros right after the point
  // lower it. "12.5e400" gives lead 2 and exp 400, so 402 > 0 and the result is HUGE_VAL.
  // "0.000123e-400" gives lead -3 and exp -400, so the result is 0.0.
  long lead = 0, exp = 0;
  bool seenPoint = false, seenDigit = false;
  const char* p = t.begin();
  for (; p != t.end() && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      seenPoint = true;
    } else if (seenDigit || *p != '0') {
      seenDigit = true;
      if (!seenPoint) ++lead;
    } else if (seenPoint) {
      --lead;
    }
  }
  if (p != t.end()) {
    ++p;
    bool neg = p != t.end() && *p == '-';
    if (p != t.end() && (*p == '-' || *p == '+')) ++p;
    // Only digits follow the optional sign here. Reading stops once exp reaches 100000, which
    // keeps long from overflowing and still decides the sign of lead + exp.
    for (; p != t.end() && exp < 100000; ++p) exp = exp * 10 + (*p - '0');
    if (neg) exp = -exp;
  }
  return lead + exp > 0 ? HUGE_VAL : 0.0;
}

// 10^0 through 10^19; 10^19 is the largest power of ten below 2^64.
constexpr std::uint64_t kPow10[20] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};

// Digits are collected least significant first, then zero-padded on the left to minWidth and
// copied out in reverse. For example, v 7 with width 3 gives "007". The do-while writes "0" for v
// 0, and 20 digits (the most a uint64 has) fit in tmp.
void AppendDigits(std::string& out, std::uint64_t v, int minWidth) {
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (int k = n; k < minWidth; ++k) out += '0';
  while (n) out += tmp[--n];
}

// v * 10^decimals rounded to a whole number, ties to even, when it fits in
// 64 bits and the arithmetic below is exact; false otherwise.
bool ScaledRound(double v, unsigned decimals, std::uint64_t& q) noexcept {
  // The value is decoded as m·2^e exactly: normal numbers get the implicit bit 2^52, and
  // subnormals keep e at -1074. The sign bit is masked off, so q is the magnitude and callers
  // write the sign.
  if (decimals > 19) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  std::uint64_t m = bits & ((1ull << 52) - 1);
  int e = -1074;
  if (biased) {
    m |= 1ull << 52;
    e = biased - 1075;
  }
  using u128 = unsigned __int128;
  if (e >= 0) {
    // Keeps m << e inside 64 bits (m < 2^53, so the most is 2^63).
    if (e > 10) return false;
    u128 n = static_cast<u128>(m << e) * kPow10[decimals];
    if (n >> 64) return false;
    q = static_cast<std::uint64_t>(n);
    return true;
  }
  const int s = -e;
  // m < 2^53 and 10^19 < 2^64, hence the bound.
  const u128 n = static_cast<u128>(m) * kPow10[decimals];  // below 2^117
  // Here half is at least 2^117 and n is smaller, so the result rounds to 0. The early return also
  // keeps the shifts below under 128 bits.
  if (s >= 118) {
    q = 0;
    return true;
  }
  // r is the part shifted away and half is one half unit. Example: 0.125 with 2 decimals has m
  // 2^52 and e -55, so whole is 12 and r equals half. Since 12 is even, q stays 12.
  u128 r = n & ((static_cast<u128>(1) << s) - 1), half = static_cast<u128>(1) << (s - 1);
  u128 whole = n >> s;
  if (r > half || (r == half && (whole & 1))) ++whole;
  if (whole >> 64) return false;
  q = static_cast<std::uint64_t>(whole);
  return true;
}

void AppendViaToChars(std::string& out, double v, unsigned decimals, char point) {
  // A finite double has at most 309 integer digits, so 400 extra characters cover the sign, the
  // digits and the point.
  std::string buf(decimals + 400, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed,
                         static_cast<int>(decimals));
  buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
  std::size_t dot = buf.find('.');
  if (dot != std::string::npos) {
    // A zero point drops the '.' and every fractional digit; otherwise the layout's point
    // character takes the place of to_chars' '.'.
    if (point == 0) {
      buf.resize(dot);
    } else {
      buf[dot] = point;
    }
  }
  out += buf;
}

}  // namespace

// Reads the longest leading decimal number: C blanks, a sign, digits, an optional point with
// digits, and an exponent. No hex, inf or nan forms are read. The character at pointAt reads as
// '.', whatever it is, and a literal '.' counts as a point too. With no digit the result is 0.0.
// The sign is applied last, so "-0" gives -0.0.
double ReadDecimalPrefix(std::string_view text, std::size_t pointAt) noexcept {
  const std::size_t n = text.size();
  auto at = [&](std::size_t k) { return k == pointAt ? '.' : text[k]; };
  std::size_t i = 0;
  while (i < n && IsCSpace(at(i))) ++i;
  bool negative = false;
  if (i < n && (at(i) == '+' || at(i) == '-')) negative = at(i++) == '-';
  // Each pushed character comes from a distinct text position, so pushes never exceed n.
  NumberText t(n + 4);
  std::size_t digits = 0;
  for (; i < n && IsDigit(at(i)); ++i, ++digits) t.push(at(i));
  if (i < n && at(i) == '.') {
    t.push('.');
    for (++i; i < n && IsDigit(at(i)); ++i, ++digits) t.push(at(i));
  }
  if (digits == 0) return 0.0;
  if (i < n && (at(i) == 'e' || at(i) == 'E')) {
    std::size_t k = i + 1;
    if (k < n && (at(k) == '+' || at(k) == '-')) ++k;
    // The 'e' and its sign are copied only when a digit follows, so "1.5e+x" reads as 1.5.
    if (k < n && IsDigit(at(k))) {
      for (std::size_t j = i; j < k; ++j) t.push(at(j));
      for (; k < n && IsDigit(at(k)); ++k) t.push(at(k));
    }
  }
  double value = 0.0;
  auto r = std::from_chars(t.begin(), t.end(), value);
  // from_chars reports overflow and underflow alike, and OutOfRange picks infinity or zero from
  // the digits.
  if (r.ec == std::errc::result_out_of_range) value = OutOfRange(t);
  return negative ? -value : value;
}

// Accepts only a whole string of leading bytes 1 to 32, an optional sign, and at least one digit,
// with nothing after the digits. value is left untouched on false.
bool ReadWholeNumber(std::string_view text, int& value) noexcept {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) >= 1 &&
         static_cast<unsigned char>(text[i]) <= 32)
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    v = v * 10 + (text[i] - '0');
    // Allows 2147483648 so "-2147483648" reads as INT_MIN. The check also stops long long from
    // ever overflowing on long digit runs.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  // Turns away +2147483648, which passed the loop check.
  if (v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

// q holds the rounded value times 10^decimals, split into whole and fractional digits. For
// example, -1.5 with 2 decimals gives q 150 and writes "-1.50". The sign follows signbit, so any
// negative input gets '-', even one that rounds to 0.
void AppendFixed(std::string& out, double v, unsigned decimals, char point) {
  std::uint64_t q;
  if (!std::isfinite(v) || !ScaledRound(v, decimals, q)) {
    AppendViaToChars(out, v, decimals, point);
    return;
  }
  if (std::signbit(v)) out += '-';
  AppendDigits(out, q / kPow10[decimals], 1);
  // With a zero point, only the whole part is written, already rounded at the given decimals:
  // 1.999 with 2 decimals gives "2".
  if (decimals == 0 || point == 0) return;
  out += point;
  AppendDigits(out, q % kPow10[decimals], static_cast<int>(decimals));
}

void AppendWhole(std::string& out, double v) {
  // 9e18 lies below 2^63, so the magnitude converts to uint64 exactly.
  if (std::isfinite(v) && std::fabs(v) < 9.0e18 && v == std::trunc(v)) {
    if (std::signbit(v)) out += '-';
    AppendDigits(out, static_cast<std::uint64_t>(std::fabs(v)), 1);
    return;
  }
  AppendViaToChars(out, v, 0, '.');
}

void AppendPadded(std::string& out, int v, int width) {
  if (v < 0) {
    out += '-';
    // The cast to long long keeps INT_MIN's negation in range. The '-' takes one place of the
    // width: -5 with width 3 gives "-05".
    AppendDigits(out, static_cast<std::uint64_t>(-static_cast<long long>(v)), width - 1);
  } else {
    AppendDigits(out, static_cast<std::uint64_t>(v), width);
  }
}
