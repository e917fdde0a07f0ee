/*
 * Builds the list form of the delimited split on ForEachField and maps a ticker to its file-name
 * form byte by byte.
 */
#include "plugin_api/text_fields.h"

std::vector<std::string> SplitFields(std::string_view text, char delimiter) {
  std::vector<std::string> fields;
  ForEachField(text, delimiter, [&](std::string_view f) {
    // Copied here: the view lives only during the call; true never stops the walk.
    fields.emplace_back(f);
    return true;
  });
  return fields;
}

std::string SanitizeFileName(std::string_view ticker) {
  std::string out;
  out.reserve(ticker.size());
  for (std::size_t i = 0; i < ticker.size(); ++i) {
    char c = ticker[i];
    switch (c) {
      case '/':
      case '\\':
      case ':':
      case '*':
      case '?':
      case '<':
      case '>':
      case '|':
        out += '-';
        continue;
      default:
        break;
    }
    // "«" is U+00AB, the bytes C2 AB; the byte AB alone is part of other letters.
    if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < ticker.size() &&
        static_cast<unsigned char>(ticker[i + 1]) == 0xAB) {
      out += '-';
      // Skips the AB byte, so both become one '-'.
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}
