// larchstore: the text/CSV format plug-in. The store itself lives in
// textfmt_core, which the text-file source shares.
#include "mbapi.h"
#include "text_store_handle.h"

MB_FORMAT_INFO(LarchInfo);
MB_FORMAT_HANDLE(LarchHandle);

int LarchInfo(TFormatInfo* info) noexcept { return TextStoreInfo(info); }
void* LarchHandle(int cmd, void* arg) noexcept { return TextStoreHandle(cmd, arg); }
