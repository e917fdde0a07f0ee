#include "base/comma_text.h"

#include "plugin_api/text_fields.h"

namespace {

// An entry that would not read back as itself unquoted: anything up to the
// blank (compared unsigned, so UTF-8 letters are never quoted), the comma and
// the double quote.
bool NeedsQuotes(std::string_view name) noexcept {
  for (char c : name) {
    if (static_cast<unsigned char>(c) <= 32 || c == ',' || c == '"') return true;
  }
  return false;
}

void AppendQuoted(std::string* out, std::string_view name) {
  *out += '"';
  for (char c : name) {
    if (c == '"') *out += '"';
    *out += c;
  }
  *out += '"';
}

}  // namespace

// Reading comma text is the delimited rule of the text readers with ','.
std::vector<std::string> CommaTextSplit(std::string_view text) { return SplitFields(text, ','); }

std::string CommaTextJoin(const std::vector<std::string>& names) {
  if (names.size() == 1 && names.front().empty()) return "\"\"";
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    if (NeedsQuotes(names[i]))
      AppendQuoted(&out, names[i]);
    else
      out += names[i];
  }
  return out;
}
