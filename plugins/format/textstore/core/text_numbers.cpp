/*
 * Reads and writes the decimal numbers of text fields. Reading tries ReadPlainDecimal's tight pass
 * first, then ScanDecimal, which can read one chosen position as the point; it computes the value
 * with exact double arithmetic when the digits and the power of ten allow it, else with from_chars
 * on a copy of the number's characters. Writing turns a value times a power of ten into a whole
 * number with ScaledRound, then lays out its digits with PutDigits, and falls back to to_chars
 * whenever that whole number cannot be formed exactly. The Append functions wrap the Write ones
 * with buffers sized by the header's limits.
 */
#include "plugins/format/textstore/core/text_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace textstore {

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
// Space and \t through \r, the set isspace gives in the C locale.
bool IsCSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A copy of the number's own characters, sign and blanks left out.
class NumberText {
 public:
  // Up to 400 characters stay inline; more go to the heap. push does no bounds check, so n must
  // cover every character pushed.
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
  std::unique_ptr<char[]> big_;
  char* buf_;
  std::size_t len_ = 0;
};

// What from_chars leaves out of range is far too large or far too small:
// the position of the leading digit against the exponent tells which.
double OutOfRange(const NumberText& t) noexcept {
  // lead is the number of digits before the point from the first nonzero one, less one for each
  // zero right after the point. Example: "0.001e-400" gives lead -2 and exp -400, so 0; "12e400"
  // gives 402, so HUGE_VAL.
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
    for (; p != t.end() && exp < 100000; ++p) exp = exp * 10 + (*p - '0');
    if (neg) exp = -exp;
  }
  return lead + exp > 0 ? HUGE_VAL : 0.0;
}

// 10^0 to 10^19, all of which fit in 64 bits.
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

int DigitCount(std::uint64_t v) {
  int n = 1;
  for (std::uint64_t limit = 10; n < 20 && v >= limit; limit *= 10) ++n;
  return n;
}

// The digits of v at p, at least minWidth of them (zeros in front).
char* PutDigits(char* p, std::uint64_t v, int minWidth) {
  // Digit pairs "00" to "99", written two at a time from the end. Example: 1234 with minWidth 6
  // pads "00", then writes 34 and 12 to give "001234".
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const int n = DigitCount(v);
  for (int pad = minWidth - n; pad > 0; --pad) *p++ = '0';
  char* end = p + n;
  char* q = end;
  while (v >= 100) {
    const std::size_t k = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    *--q = kPairs[k + 1];
    *--q = kPairs[k];
  }
  if (v >= 10) {
    const std::size_t k = static_cast<std::size_t>(v) * 2;
    *--q = kPairs[k + 1];
    *--q = kPairs[k];
  } else {
    *--q = static_cast<char>('0' + v);
  }
  return end;
}

// v * 10^decimals rounded to a whole number, ties to even, when it fits in
// 64 bits and the arithmetic below is exact; false otherwise.
bool ScaledRound(double v, unsigned decimals, std::uint64_t& q) noexcept {
  if (decimals > 19) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // |v| = m * 2^e; subnormals keep e at -1074 without the implicit bit. The sign is ignored, and
  // the caller writes it.
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  std::uint64_t m = bits & ((1ull << 52) - 1);
  int e = -1074;
  if (biased) {
    m |= 1ull << 52;
    e = biased - 1075;
  }
  using u128 = unsigned __int128;
  if (e >= 0) {
    // With e at most 10, m << e stays below 2^63.
    if (e > 10) return false;
    u128 n = static_cast<u128>(m << e) * kPow10[decimals];
    if (n >> 64) return false;
    q = static_cast<std::uint64_t>(n);
    return true;
  }
  const int s = -e;
  const u128 n = static_cast<u128>(m) * kPow10[decimals];  // below 2^117
  // n is below 2^117, which is at most half of 2^s, so the value rounds to 0; zero itself arrives
  // here with s 1074.
  if (s >= 118) {
    q = 0;
    return true;
  }
  u128 r = n & ((static_cast<u128>(1) << s) - 1), half = static_cast<u128>(1) << (s - 1);
  u128 whole = n >> s;
  // Rounding goes on the exact binary value. Example: 2.5 with 0 decimals has a remainder of
  // exactly half and an even 2, so it stays 2; 0.125 with 2 decimals gives 12.
  if (r > half || (r == half && (whole & 1))) ++whole;
  if (whole >> 64) return false;
  q = static_cast<std::uint64_t>(whole);
  return true;
}

char* WriteViaToChars(char* p, double v, unsigned decimals, char point) {
  auto r =
      std::to_chars(p, p + FixedTextMax(decimals), v, std::chars_format::fixed, static_cast<int>(decimals));
  char* dot = std::find(p, r.ptr, '.');
  if (dot == r.ptr) return r.ptr;
  // With point 0 the fraction is cut off at the dot; inf and nan have no dot and come back as
  // to_chars wrote them.
  if (point == 0) return dot;
  *dot = point;
  return r.ptr;
}

}  // namespace

namespace {

// Every power up to 10^22 is an exact double.
constexpr double kExact[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Where the number of a text is, and its digits as a whole number (exact
// while there are at most 19 of them).
struct DecimalScan {
  std::size_t start = 0, end = 0;  // the number, sign and blanks left out
  bool negative = false;
  // digits counts every digit, and whole holds only the first 19; fraction counts the digits after
  // the point.
  int digits = 0, fraction = 0;
  std::uint64_t whole = 0;
  long exponent = 0;
};

// at(i) hides how characters are read, so a chosen position can read as the point.
template <class At>
DecimalScan ScanDecimal(std::size_t n, At at) {
  DecimalScan d;
  std::size_t i = 0;
  while (i < n && IsCSpace(at(i))) ++i;
  if (i < n && (at(i) == '+' || at(i) == '-')) d.negative = at(i++) == '-';
  d.start = i;
  auto digit = [&d](char c) {
    if (++d.digits <= 19) d.whole = d.whole * 10 + static_cast<std::uint64_t>(c - '0');
  };
  for (; i < n && IsDigit(at(i)); ++i) digit(at(i));
  if (i < n && at(i) == '.')
    for (++i; i < n && IsDigit(at(i)); ++i, ++d.fraction) digit(at(i));
  d.end = i;
  // An exponent counts only after a digit, and it needs a digit after its sign; otherwise end
  // stays before the 'e', so "1e" reads as 1.
  if (d.digits == 0 || i == n || (at(i) != 'e' && at(i) != 'E')) return d;
  std::size_t k = i + 1;
  const bool minus = k < n && at(k) == '-';
  if (k < n && (at(k) == '+' || at(k) == '-')) ++k;
  if (k == n || !IsDigit(at(k))) return d;
  for (; k < n && IsDigit(at(k)); ++k)
    if (d.exponent < 100000) d.exponent = d.exponent * 10 + (at(k) - '0');
  if (minus) d.exponent = -d.exponent;
  d.end = k;
  return d;
}

}  // namespace

// The common case in one tight pass: plain digits with at most one point, no
// exponent, at most 19 digits, nothing mapped to the point. False otherwise.
bool ReadPlainDecimal(std::string_view text, double& value) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && IsCSpace(*p)) ++p;
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  std::uint64_t whole = 0;
  const char* const first = p;
  for (; p != end && IsDigit(*p); ++p) whole = whole * 10 + static_cast<unsigned>(*p - '0');
  int digits = static_cast<int>(p - first), fraction = 0;
  if (p != end && *p == '.') {
    const char* const point = ++p;
    for (; p != end && IsDigit(*p); ++p) whole = whole * 10 + static_cast<unsigned>(*p - '0');
    fraction = static_cast<int>(p - point);
    digits += fraction;
  }
  // Fifteen digits keep whole below 2^53, so the division is the only rounding.
  if (digits == 0 || digits > 15 || fraction > 22 || (p != end && (*p == 'e' || *p == 'E'))) return false;
  value = static_cast<double>(whole) / kExact[fraction];  // both exact: one rounding
  if (negative) value = -value;
  return true;
}

double ReadDecimalPrefix(std::string_view text, std::size_t pointAt) noexcept {
  double plain;
  if (pointAt == std::string_view::npos && ReadPlainDecimal(text, plain)) return plain;
  auto at = [&](std::size_t k) { return k == pointAt ? '.' : text[k]; };
  const DecimalScan d = ScanDecimal(text.size(), at);
  if (d.digits == 0) return 0.0;
  double value = 0.0;
  // Example: "12.5e3" has whole 125 and scale 2, so 125 * 100.
  const long scale = d.exponent - d.fraction;
  // Past 19 digits whole is incomplete, hence the digits check.
  if (d.digits <= 19 && d.whole <= (1ull << 53) && scale >= -22 && scale <= 22) {
    // Both the digits and the power of ten are exact doubles, so one
    // correctly rounded operation gives the correctly rounded number.
    value = static_cast<double>(d.whole);
    value = scale < 0 ? value / kExact[-scale] : value * kExact[scale];
  } else {
    NumberText t(d.end - d.start);
    for (std::size_t k = d.start; k < d.end; ++k) t.push(at(k));
    auto r = std::from_chars(t.begin(), t.end(), value);
    // The other errors leave value at 0.0, as from_chars leaves it untouched on them.
    if (r.ec == std::errc::result_out_of_range) value = OutOfRange(t);
  }
  return d.negative ? -value : value;
}

bool ReadWholeNumber(std::string_view text, int& value) noexcept {
  std::size_t i = 0;
  // Leading bytes 1 to 32 are read over, but NUL is not, and any trailing byte that is not a
  // digit, blanks included, rejects the text.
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
    // 2147483648 is allowed so that "-2147483648" fits; the positive value fails just below.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

char* WriteFixed(char* p, double v, unsigned decimals, char point) {
  std::uint64_t q;
  if (!std::isfinite(v) || !ScaledRound(v, decimals, q)) return WriteViaToChars(p, v, decimals, point);
  // The sign comes from the value, so a negative value that rounds to zero still gets '-'.
  if (std::signbit(v)) *p++ = '-';
  p = PutDigits(p, q / kPow10[decimals], 1);
  if (decimals == 0 || point == 0) return p;
  *p++ = point;
  // Example: 3.14159 with 2 decimals gives q 314, so "3", the point and "14".
  return PutDigits(p, q % kPow10[decimals], static_cast<int>(decimals));
}

char* WriteWhole(char* p, double v) {
  // Fractional, huge or non-finite values go to to_chars with 0 decimals, which rounds them.
  if (!(std::isfinite(v) && std::fabs(v) < 9.0e18 && v == std::trunc(v)))
    return WriteViaToChars(p, v, 0, '.');
  if (std::signbit(v)) *p++ = '-';
  return PutDigits(p, static_cast<std::uint64_t>(std::fabs(v)), 1);
}

char* WritePadded(char* p, int v, int width) {
  if (v >= 0) return PutDigits(p, static_cast<std::uint64_t>(v), width);
  *p++ = '-';
  // The '-' takes one place of the width, so -5 with width 3 gives "-05"; the long long cast lets
  // INT_MIN be negated.
  return PutDigits(p, static_cast<std::uint64_t>(-static_cast<long long>(v)), width - 1);
}

void AppendFixed(std::string& out, double v, unsigned decimals, char point) {
  // FixedTextMax bounds what either write path can produce for these decimals.
  std::string buf(FixedTextMax(decimals), '\0');
  out.append(buf.data(), WriteFixed(buf.data(), v, decimals, point));
}

void AppendWhole(std::string& out, double v) {
  char buf[kWholeTextMax];
  out.append(buf, WriteWhole(buf, v));
}

void AppendPadded(std::string& out, int v, int width) {
  std::string buf(PaddedTextMax(width), '\0');
  out.append(buf.data(), WritePadded(buf.data(), v, width));
}

}  // namespace textstore
