// The delimited field rule and the date helpers take outside data: they must
// never crash or hit undefined behaviour, whatever the bytes.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "plugin_api/date_helpers.h"
#include "plugin_api/text_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const char delimiter = static_cast<char>(data[0]);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const std::string& f : SplitFields(text, delimiter)) (void)SanitizeFileName(f);
  for (std::size_t i = 1; i + sizeof(double) <= size; i += sizeof(double)) {
    double x;
    std::memcpy(&x, data + i, sizeof x);
    (void)RoundHalfAway(x);
    TDateTime r = RoundDateTimeToSecond(x);
    TDateTime t = TruncDateTimeToSecond(x);
    int y, m, d, h, mi, s, ms;
    if (DecodeDateTime(x, y, m, d, h, mi, s, ms)) (void)EncodeDateTime(y, m, d, h, mi, s);
    (void)RoundDateTimeToSecond(r);
    (void)TruncDateTimeToSecond(t);
  }
  return 0;
}
