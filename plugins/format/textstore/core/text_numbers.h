// Number texts of the data files, never through the C locale: a grammar check
// of our own in front of std::from_chars, and digits printed the way C's
// "%.*f" prints them (exact value, ties to even) without asking the locale.
#ifndef MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_NUMBERS_H
#define MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_NUMBERS_H

#include <cstddef>
#include <string>
#include <string_view>

namespace textstore {

// The longest start of text that reads as a decimal number: blanks, a sign,
// digits, a point, digits, an exponent (no "inf", "nan" or hex); 0 when there
// is none. The byte at pointAt, if any, counts as the point.
double ReadDecimalPrefix(std::string_view text, std::size_t pointAt = std::string_view::npos) noexcept;

// A whole decimal number: blanks (codes 1..32) and a sign before it, nothing
// after it, within int range. False otherwise.
[[nodiscard]] bool ReadWholeNumber(std::string_view text, int& value) noexcept;

// "%.*f" of v with its point written as `point`; a point of 0 ends the text
// there, as it would end a C string. Writes at p, returns the end.
char* WriteFixed(char* p, double v, unsigned decimals, char point);
// "%.0f" of a whole number.
char* WriteWhole(char* p, double v);
// "%0*d": at least width characters, zeros after the sign.
char* WritePadded(char* p, int v, int width);

// The most characters each of them writes.
inline constexpr std::size_t FixedTextMax(unsigned decimals) { return 330 + decimals; }
inline constexpr std::size_t kWholeTextMax = 330;
inline constexpr std::size_t PaddedTextMax(int width) {
  return width > 12 ? static_cast<std::size_t>(width) + 1 : 13;
}

// The same, appended to a string.
void AppendFixed(std::string& out, double v, unsigned decimals, char point);
void AppendWhole(std::string& out, double v);
void AppendPadded(std::string& out, int v, int width);

}  // namespace textstore

#endif
