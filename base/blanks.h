// Blanks as the settings and text rules mean them: the bytes 0..32, compared
// unsigned so that no byte of a UTF-8 letter counts as one.
#ifndef MIRABAR_BASE_BLANKS_H
#define MIRABAR_BASE_BLANKS_H

#include <string_view>

inline bool IsBlankByte(char c) noexcept { return static_cast<unsigned char>(c) <= 32; }

inline std::string_view TrimBlanks(std::string_view s) noexcept {
  while (!s.empty() && IsBlankByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankByte(s.back())) s.remove_suffix(1);
  return s;
}

#endif
