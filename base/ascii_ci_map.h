// A hash map keyed by text that ignores ASCII letter case, as settings
// sections and keys are matched. Look-ups take a string_view without a copy.
#ifndef MIRABAR_BASE_ASCII_CI_MAP_H
#define MIRABAR_BASE_ASCII_CI_MAP_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

inline unsigned char AsciiLower(unsigned char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

inline bool SameAsciiCi(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(static_cast<unsigned char>(a[i])) != AsciiLower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

struct AsciiCiHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    std::size_t h = 14695981039346656037ull;  // FNV-1a over the lowered bytes
    for (char c : s) {
      h ^= AsciiLower(static_cast<unsigned char>(c));
      h *= 1099511628211ull;
    }
    return h;
  }
};

struct AsciiCiEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return SameAsciiCi(a, b); }
};

template <typename Value>
using AsciiCiMap = std::unordered_map<std::string, Value, AsciiCiHash, AsciiCiEqual>;

#endif
