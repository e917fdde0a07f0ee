#include "base/encoding.h"

#include <locale.h>
#include <wctype.h>
#include <algorithm>
#include <array>
#include <clocale>
#include <cwctype>

#include "base/ascii_ci_map.h"

namespace {

// Bytes 0x80..0xBF of CP1251; 0xC0..0xFF are А..я in order.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

constexpr char32_t kCyrillicA = 0x0410;  // CP1251 0xC0

char32_t Cp1251Char(unsigned char b) noexcept {
  if (b < 0x80) return b;
  if (b < 0xC0) return kCp1251High[b - 0x80];
  return kCyrillicA + (b - 0xC0);
}

bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// A byte that is not a valid sequence compares as itself, apart from every
// character.
constexpr char32_t kInvalidBase = 0x110000;

char32_t NextFolded(std::string_view s, std::size_t* pos) noexcept {
  char32_t cp = 0;
  std::size_t at = *pos;
  if (!DecodeUtf8(s, pos, &cp)) return kInvalidBase + static_cast<unsigned char>(s[at]);
  return FoldCase(cp);
}

}  // namespace

bool DecodeUtf8(std::string_view s, std::size_t* pos, char32_t* cp) noexcept {
  const std::size_t i = *pos;
  const auto b0 = static_cast<unsigned char>(s[i]);
  *pos = i + 1;
  if (b0 < 0x80) {
    *cp = b0;
    return true;
  }
  std::size_t len;
  char32_t min;
  char32_t value;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, min = 0x80, value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, min = 0x800, value = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, min = 0x10000, value = b0 & 0x07;
  } else {
    return false;
  }
  if (s.size() - i < len) return false;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (!IsContinuation(b)) return false;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *cp = value;
  *pos = i + len;
  return true;
}

void AppendUtf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsValidUtf8(std::string_view s) noexcept {
  char32_t cp = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (!DecodeUtf8(s, &i, &cp)) return false;
  }
  return true;
}

std::string Cp1251ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char c : s) AppendUtf8(&out, Cp1251Char(static_cast<unsigned char>(c)));
  return out;
}

std::string ToUtf8(std::string_view s) { return IsValidUtf8(s) ? std::string(s) : Cp1251ToUtf8(s); }

namespace {

// The letter tables of the C.UTF-8 locale know every script (Greek,
// Armenian, Georgian, Latin Extended…), so names compare alike in the host
// and in every plug-in, whatever the user's own locale.
// Freed with the module that made it: a plug-in unloaded by the host would
// otherwise leave it behind, unreachable.
class OwnedLocale {
 public:
  OwnedLocale() noexcept : loc_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {}
  ~OwnedLocale() {
    if (loc_ != static_cast<locale_t>(nullptr)) freelocale(loc_);
  }
  OwnedLocale(const OwnedLocale&) = delete;
  OwnedLocale& operator=(const OwnedLocale&) = delete;
  locale_t get() const noexcept { return loc_; }

 private:
  locale_t loc_;
};

locale_t UnicodeCType() noexcept {
  static const OwnedLocale loc;
  return loc.get();
}

// Latin-1 and Cyrillic by table, for a system without C.UTF-8.
char32_t FoldCaseByTable(char32_t cp) noexcept {
  if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
  if (cp < 0xC0) return cp;
  if (cp <= 0xDE) return cp == 0xD7 ? cp : cp + 0x20;  // À..Þ, not ×
  if (cp >= 0x0400 && cp <= 0x040F) return cp + 0x50;  // Ѐ..Џ, Ё among them
  if (cp >= 0x0410 && cp <= 0x042F) return cp + 0x20;  // А..Я
  // Pairs of capital and small letters in the rest of the Cyrillic block.
  const bool evenPair =
      (cp >= 0x0460 && cp <= 0x0481) || (cp >= 0x048A && cp <= 0x04BF) || (cp >= 0x04D0 && cp <= 0x052F);
  if (evenPair) return cp | 1;
  if (cp >= 0x04C1 && cp <= 0x04CE && (cp & 1)) return cp + 1;
  return cp;
}

}  // namespace

char32_t FoldCase(char32_t cp) noexcept {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 0x20 : cp;
  const locale_t loc = UnicodeCType();
  if (loc == static_cast<locale_t>(nullptr)) return FoldCaseByTable(cp);
  // Upper then lower, so that letters with two small forms (σ and final ς)
  // fold to one.
  const auto fold = [loc](char32_t c) {
    return static_cast<char32_t>(towlower_l(towupper_l(static_cast<wint_t>(c), loc), loc));
  };
  // The Cyrillic block, which most names of the vendors' dictionaries are
  // written in, folded once: a dictionary of tens of thousands of names
  // folds every letter of them.
  constexpr char32_t kBlock = 0x0400;
  if (cp >= kBlock && cp < kBlock + 0x100) {
    static const std::array<char32_t, 0x100> cyrillic = [&fold] {
      std::array<char32_t, 0x100> folded{};
      for (char32_t i = 0; i < folded.size(); ++i) folded[i] = fold(kBlock + i);
      return folded;
    }();
    return cyrillic[cp - kBlock];
  }
  return fold(cp);
}

int CompareTextCi(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t ca = NextFolded(a, &i);
    const char32_t cb = NextFolded(b, &j);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool LessTextCi(std::string_view a, std::string_view b) {
  const int c = CompareTextCi(a, b);
  return c != 0 ? c < 0 : a < b;
}

bool SameTextCi(std::string_view a, std::string_view b) { return CompareTextCi(a, b) == 0; }

std::string FoldedTextKey(std::string_view s) {
  std::string key;
  key.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {  // as FoldCase folds it, without decoding
      key += static_cast<char>(AsciiLower(b));
      ++i;
      continue;
    }
    const char32_t cp = NextFolded(s, &i);
    if (cp < kInvalidBase) {
      AppendUtf8(&key, cp);
    } else {  // 0xFF never starts valid UTF-8, so the invalid byte stays apart
      key += '\xFF';
      key += static_cast<char>(cp - kInvalidBase);
    }
  }
  return key;
}
