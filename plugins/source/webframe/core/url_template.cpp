/*
 * FillTemplate copies the template, hands each conversion to ParseSpec and renders the next
 * argument the way printf would with FormatInt or FormatString, both of which end in Pad; a
 * failure anywhere discards the whole result. EncodeUrlArg and AppendPercentByte stand apart and
 * prepare the values before they are filled in.
 */
#include "plugins/source/webframe/core/url_template.h"

#include <cstdint>

namespace webframe {

namespace {

// Beyond this a width or precision is a mistake, not a URL.
constexpr int kMaxWidth = 1000;

struct Spec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = 0;
  // -1: no precision given.
  int precision = -1;
  char conv = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at i; false when the number is too large to be sensible.
bool ReadNumber(std::string_view t, std::size_t& i, int& out) {
  out = 0;
  while (i < t.size() && IsDigit(t[i])) {
    out = out * 10 + (t[i++] - '0');
    // Checked after each digit, so out stays below 10010 and never overflows; "1001" fails at its
    // last digit.
    if (out > kMaxWidth) return false;
  }
  return true;
}

// Parses the conversion after a '%' at i (i points behind the '%').
std::optional<Spec> ParseSpec(std::string_view t, std::size_t& i) {
  Spec s;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '-')
      s.left = true;
    else if (c == '+')
      s.plus = true;
    else if (c == ' ')
      s.space = true;
    else if (c == '0')
      s.zero = true;
    else if (c == '#')
      s.alt = true;
    else
      break;
  }
  if (!ReadNumber(t, i, s.width)) return std::nullopt;
  if (i < t.size() && t[i] == '.') {
    std::size_t start = ++i;
    // A '.' needs at least one digit: "%.d" fails.
    if (!ReadNumber(t, i, s.precision) || i == start) return std::nullopt;
  }
  if (i >= t.size()) return std::nullopt;
  // No length modifier is read, so "%ld" fails at 'l'.
  s.conv = t[i++];
  switch (s.conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 's':
      return s;
    default:
      return std::nullopt;
  }
}

std::string Digits(std::uint64_t v, int base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string d;
  // do-while, so 0 gives "0".
  do {
    d.insert(d.begin(), set[v % static_cast<unsigned>(base)]);
    v /= static_cast<unsigned>(base);
  } while (v != 0);
  return d;
}

std::string Pad(std::string body, std::string prefix, const Spec& s, bool zeroAllowed) {
  std::size_t len = prefix.size() + body.size();
  std::size_t width = static_cast<std::size_t>(s.width);
  // Width 0, the default, never pads.
  if (len >= width) return prefix + body;
  std::string fill(width - len, ' ');
  if (s.left) return prefix + body + fill;
  // The zeros go between sign and digits: %05d of -42 has body "42", prefix "-", len 3, giving
  // "-0042"; '-' wins over '0'.
  if (s.zero && zeroAllowed) return prefix + std::string(width - len, '0') + body;
  return fill + prefix + body;
}

std::string FormatInt(int v, const Spec& s) {
  std::string prefix;
  std::uint64_t mag;
  bool hex = s.conv == 'x' || s.conv == 'X';
  if (s.conv == 'd' || s.conv == 'i') {
    std::int64_t w = v;
    // Widened first, so the magnitude of INT_MIN does not overflow.
    mag = static_cast<std::uint64_t>(w < 0 ? -w : w);
    if (w < 0)
      prefix = "-";
    else if (s.plus)
      prefix = "+";
    else if (s.space)
      prefix = " ";
  } else {
    // u, x and X read the int as unsigned int: -1 becomes 4294967295 or ffffffff with a 32-bit
    // int.
    mag = static_cast<unsigned int>(v);
  }
  std::string body = (s.precision == 0 && mag == 0) ? "" : Digits(mag, hex ? 16 : 10, s.conv == 'X');
  if (s.precision > 0 && body.size() < static_cast<std::size_t>(s.precision))
    body.insert(0, static_cast<std::size_t>(s.precision) - body.size(), '0');
  if (hex && s.alt && mag != 0) prefix = s.conv == 'X' ? "0X" : "0x";
  // A precision turns the '0' flag off, as in printf. Example %#06x of 255: body "ff", prefix
  // "0x", width 6, giving "0x00ff".
  return Pad(std::move(body), std::move(prefix), s, s.precision < 0);
}

std::string FormatString(const std::string& v, const Spec& s) {
  std::string body = v;
  if (s.precision >= 0 && body.size() > static_cast<std::size_t>(s.precision))
    body.resize(static_cast<std::size_t>(s.precision));
  // A string is never padded with zeros.
  return Pad(std::move(body), "", s, false);
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(static_cast<char>(c)) || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A '%' that begins an escape the value already carries.
bool IsEscapeAt(std::string_view v, std::size_t i) {
  // Both hex digits must exist: "%5" alone is encoded as "%255".
  return v[i] == '%' && i + 2 < v.size() && IsHexDigit(v[i + 1]) && IsHexDigit(v[i + 2]);
}

}  // namespace

std::optional<std::string> FillTemplate(std::string_view t, const std::vector<TemplateArg>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] != '%') {
      out += t[i++];
      continue;
    }
    ++i;
    // "%%" uses no argument.
    if (i < t.size() && t[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::optional<Spec> s = ParseSpec(t, i);
    // A lone '%' at the end reaches ParseSpec with nothing left and fails there.
    if (!s || next >= args.size()) return std::nullopt;
    const TemplateArg& a = args[next++];
    if (s->conv == 's') {
      if (!std::holds_alternative<std::string>(a)) return std::nullopt;
      out += FormatString(std::get<std::string>(a), *s);
    } else {
      if (!std::holds_alternative<int>(a)) return std::nullopt;
      out += FormatInt(std::get<int>(a), *s);
    }
  }
  return out;
}

void AppendPercentByte(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // High nibble first: 0x2F gives "%2F".
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

std::string EncodeUrlArg(std::string_view value, std::string_view blankAs) {
  // "." and ".." would be dot segments, which a client or server removes
  // together with the segment before them.
  const bool onlyDots = !value.empty() && value.find_first_not_of('.') == std::string_view::npos;
  std::string out;
  out.reserve(value.size());
  // ".." gives "%2E%2E" while "a.b" keeps its dot; "%5EGSPC" is copied as it is, but "%GG" becomes
  // "%25GG".
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    // A blank becomes blankAs only when one is given; otherwise it is encoded as %20.
    if (c == ' ' && !blankAs.empty())
      out += blankAs;
    else if ((IsUnreserved(c) && !(onlyDots && c == '.')) || IsEscapeAt(value, i))
      out += value[i];
    else
      AppendPercentByte(out, c);
  }
  return out;
}

}  // namespace webframe
