// Any bytes as an ODBC connection string from "odbc.ini": the attributes it
// reads are written and read back unchanged, and the masked form never shows
// a password.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plugins/source/odbc/core/connect_string.h"

namespace {

bool Same(const odbc::Attributes& a, const odbc::Attributes& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].value != b[i].value) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const odbc::Attributes attrs = odbc::ParseConnectString(text);
  const std::string composed = odbc::ComposeConnectString(attrs);
  if (!Same(odbc::ParseConnectString(composed), attrs)) std::abort();
  for (const odbc::Attribute& a : odbc::ParseConnectString(odbc::MaskConnectString(composed)))
    if (odbc::IsPasswordKey(a.key) && !a.value.empty() && a.value != "********") std::abort();
  return 0;
}
