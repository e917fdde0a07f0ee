// MetaTrader 4 history files come from another program's folder: whatever
// their bytes (short, cut, another version, a period out of the table, times
// and prices of any value), reading them neither crashes nor hits undefined
// behaviour, and a request never gives more bars than the file has records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "plugins/source/mt4/hst_file.h"
#include "plugins/source/local/request_bounds.h"

namespace {

TDateTime DateAt(std::string_view bytes, std::size_t at) {
  std::int32_t t = 0;
  if (bytes.size() >= at + 4) std::memcpy(&t, bytes.data() + at, 4);
  return crowfeed::RecordDate(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const crowfeed::HstMemory file(bytes);
  (void)crowfeed::ServedTimeFrame(file);
  const std::int64_t records = crowfeed::RecordCount(file);
  // Bounds from the file's own first and last record times, so that both
  // ways of reading take records.
  const TDateTime first = DateAt(bytes, crowfeed::kHeaderSize);
  const TDateTime last =
      DateAt(bytes, static_cast<std::size_t>(crowfeed::kHeaderSize + (records > 0 ? records - 1 : 0) *
                                                                        crowfeed::kRecordSize));
  for (const auto& b : {local_source::RequestBounds(first, 0), local_source::RequestBounds(last, 0),
                        local_source::RequestBounds(first, last), local_source::RequestBounds(first, first)}) {
    if (!b) continue;
    const auto bars = crowfeed::ReadHstBars(file, *b);
    if (bars && static_cast<std::int64_t>(bars->size()) > records) std::abort();
  }
  return 0;
}
