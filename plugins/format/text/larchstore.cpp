// larchstore: the text/CSV format plug-in. The store itself lives in
// textfmt_core, which the text-file source shares.
#include <memory>

#include "format_entry.h"
#include "text_store_plugin.h"

namespace {

std::unique_ptr<format_common::FormatPlugin> MakeTextStore() {
  return std::make_unique<textfmt::TextStorePlugin>();
}

}  // namespace

MB_FORMAT_INFO(LarchInfo);
MB_FORMAT_HANDLE(LarchHandle);

int LarchInfo(TFormatInfo* info) noexcept {
  return format_common::FormatInfoEntry(info, &MakeTextStore);
}
void* LarchHandle(int cmd, void* arg) noexcept { return format_common::FormatHandleEntry(cmd, arg); }
