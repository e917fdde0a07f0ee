// MetaTrader 4 history files come from another program's folder: whatever
// their bytes (short, cut, another version, a period out of the table, times
// and prices of any value), reading them neither crashes nor hits undefined
// behaviour, and a request never gives more bars than the file has records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "plugins/source/localframe/request_bounds.h"
#include "plugins/source/mt4/core/hst_file.h"

namespace {

TDateTime DateAt(std::string_view bytes, std::size_t at) {
  std::int32_t t = 0;
  if (bytes.size() >= at + 4) std::memcpy(&t, bytes.data() + at, 4);
  return mt4::RecordDate(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const mt4::HstMemory file(bytes);
  (void)mt4::ServedTimeFrame(file);
  const std::int64_t records = mt4::RecordCount(file);
  // Bounds from the file's own first and last record times, so that both
  // ways of reading take records.
  const TDateTime first = DateAt(bytes, mt4::kHeaderSize);
  const TDateTime last = DateAt(
      bytes, static_cast<std::size_t>(mt4::kHeaderSize + (records > 0 ? records - 1 : 0) * mt4::kRecordSize));
  for (const auto& b : {localframe::RequestBounds(first, 0), localframe::RequestBounds(last, 0),
                        localframe::RequestBounds(first, last), localframe::RequestBounds(first, first)}) {
    if (!b) continue;
    const auto bars = mt4::ReadHstBars(file, *b);
    if (bars && static_cast<std::int64_t>(bars->size()) > records) std::abort();
  }
  return 0;
}
