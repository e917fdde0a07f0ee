// cedarstore: the MetaStock format plug-in. The store lives in msfmt_core and
// stands on the format frame; this module adds the Qt dialogs.
#include <memory>

#include "plugins/format/common/format_entry.h"
#include "plugins/format/metastock/ms_store_plugin.h"
#include "plugins/format/metastock/ui/qt_store_dialogs.h"

namespace {

std::unique_ptr<format_common::FormatPlugin> MakeMetaStockStore() {
  return std::make_unique<cedar::MetaStockPlugin>(std::make_unique<cedar::QtStoreDialogs>());
}

}  // namespace

MB_FORMAT_INFO(CedarInfo);
MB_FORMAT_HANDLE(CedarHandle);

int CedarInfo(TFormatInfo* info) noexcept {
  return format_common::FormatInfoEntry(info, &MakeMetaStockStore);
}
void* CedarHandle(int cmd, void* arg) noexcept { return format_common::FormatHandleEntry(cmd, arg); }
