#include "sheet_text.h"

#include "number_text.h"

std::string CleanSheetName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    switch (c) {
      case '[': case ']': case '*': case '?': case ':': case '/': case '\\':
        c = '-';
        break;
      default:
        break;
    }
  }
  if (!out.empty() && out.front() == '\'') out.front() = '-';
  if (!out.empty() && out.back() == '\'') out.back() = '-';
  return out;
}

double TextCellValue(std::string_view text) {
  double value = 0;
  return ParseFloatText(text, &value) ? value : 0;
}
