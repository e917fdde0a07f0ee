// Text rules shared by the stores and the sources.
#ifndef MIRABAR_PLUGIN_API_TEXT_FIELDS_H
#define MIRABAR_PLUGIN_API_TEXT_FIELDS_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The delimited rule: blanks (codes 1..32) around fields are skipped, a field
// in double quotes runs to the next undoubled quote ("" inside stands for one),
// any other field ends at the delimiter or at a blank; two delimiters above
// code 32 in a row enclose an empty field, and a delimiter that ends the text
// adds one empty field. The text ends at its first NUL.
std::vector<std::string> SplitFields(std::string_view text, char delimiter);

// The same rule without building a list, for readers that look at a few
// fields of many lines: fn(std::string_view field) is called for each field
// in order and returns false to stop. A field is valid only during its call.
template <class Fn>
void ForEachField(std::string_view text, char delimiter, Fn&& fn);

// The file-name form of a ticker: each of / \ : * ? « < > | becomes '-'.
std::string SanitizeFileName(std::string_view ticker);

namespace text_fields_detail {
inline bool IsBlank(char c) noexcept {
  auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}
// A quoted field from just behind its opening quote; i ends behind the
// closing quote. Only a field with a doubled quote is copied into scratch.
inline std::string_view QuotedField(std::string_view text, std::size_t& i, std::string& scratch) {
  const std::size_t n = text.size(), start = i;
  bool copied = false;
  while (i < n) {
    if (text[i] == '"') {
      if (i + 1 < n && text[i + 1] == '"') {
        if (!copied) scratch.assign(text.substr(start, i - start));
        copied = true;
        scratch += '"';
        i += 2;
        continue;
      }
      break;
    }
    if (copied) scratch += text[i];
    ++i;
  }
  std::string_view field = copied ? std::string_view(scratch) : text.substr(start, i - start);
  if (i < n) ++i;  // the closing quote
  return field;
}
}  // namespace text_fields_detail

template <class Fn>
void ForEachField(std::string_view text, char delimiter, Fn&& fn) {
  using text_fields_detail::IsBlank;
  text = text.substr(0, text.find('\0'));
  const std::size_t n = text.size();
  std::string scratch;
  std::size_t i = 0;
  while (i < n && IsBlank(text[i])) ++i;
  while (i < n) {
    std::string_view field;
    if (text[i] == '"') {
      ++i;
      field = text_fields_detail::QuotedField(text, i, scratch);
    } else {
      std::size_t start = i;
      while (i < n && !IsBlank(text[i]) && text[i] != delimiter) ++i;
      field = text.substr(start, i - start);
    }
    if (!fn(field)) return;
    while (i < n && IsBlank(text[i])) ++i;
    if (i < n && text[i] == delimiter) {
      if (i + 1 == n) {
        fn(std::string_view());
        return;
      }
      do {
        ++i;
      } while (i < n && IsBlank(text[i]));
    }
  }
}

#endif
