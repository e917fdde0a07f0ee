#include "text_fields.h"

namespace {
bool IsBlank(char c) noexcept {
  auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}
}  // namespace

std::vector<std::string> SplitFields(std::string_view text, char delimiter) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> fields;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && IsBlank(text[i])) ++i;
  while (i < n) {
    std::string field;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      std::size_t start = i;
      while (i < n && !IsBlank(text[i]) && text[i] != delimiter) ++i;
      field.assign(text.substr(start, i - start));
    }
    fields.push_back(std::move(field));
    while (i < n && IsBlank(text[i])) ++i;
    if (i < n && text[i] == delimiter) {
      if (i + 1 == n) fields.emplace_back();
      do {
        ++i;
      } while (i < n && IsBlank(text[i]));
    }
  }
  return fields;
}

std::string SanitizeFileName(std::string_view ticker) {
  std::string out;
  out.reserve(ticker.size());
  for (std::size_t i = 0; i < ticker.size(); ++i) {
    char c = ticker[i];
    switch (c) {
      case '/': case '\\': case ':': case '*': case '?': case '<': case '>': case '|':
        out += '-';
        continue;
      default:
        break;
    }
    // "«" is U+00AB, the bytes C2 AB; the byte AB alone is part of other letters.
    if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < ticker.size() &&
        static_cast<unsigned char>(ticker[i + 1]) == 0xAB) {
      out += '-';
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}
