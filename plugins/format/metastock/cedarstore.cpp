// cedarstore: the MetaStock format plug-in. The store lives in metastock_core and
// stands on the format frame; this module adds the Qt dialogs.
#include <memory>

#include "plugins/format/metastock/ms_store_plugin.h"
#include "plugins/format/metastock/ui/qt_store_dialogs.h"
#include "plugins/format/storecommon/format_entry.h"

namespace {

std::unique_ptr<storecommon::FormatPlugin> MakeMetaStockStore() {
  return std::make_unique<metastock::MetaStockPlugin>(std::make_unique<metastock::QtStoreDialogs>());
}

}  // namespace

MB_FORMAT_INFO(CedarInfo);
MB_FORMAT_HANDLE(CedarHandle);

int CedarInfo(TFormatInfo* info) noexcept { return storecommon::FormatInfoEntry(info, &MakeMetaStockStore); }
void* CedarHandle(int cmd, void* arg) noexcept { return storecommon::FormatHandleEntry(cmd, arg); }
