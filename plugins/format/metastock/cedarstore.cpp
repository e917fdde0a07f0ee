// cedarstore: the MetaStock format plug-in. The store lives in msfmt_core;
// this module adds the Qt dialogs.
#include "mbapi.h"
#include "ms_store_handle.h"
#include "qt_store_dialogs.h"

MB_FORMAT_INFO(CedarInfo);
MB_FORMAT_HANDLE(CedarHandle);

int CedarInfo(TFormatInfo* info) noexcept {
  // Lives as long as the module, which is never unloaded.
  static auto* dialogs = new cedar::QtStoreDialogs;
  cedar::SetStoreDialogs(dialogs);
  return cedar::MetaStockInfo(info);
}

void* CedarHandle(int cmd, void* arg) noexcept { return cedar::MetaStockHandle(cmd, arg); }
