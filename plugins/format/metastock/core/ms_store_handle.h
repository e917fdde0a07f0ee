// The format plug-in's two entries on top of the store's commands, with the
// dialogs reached through a port (the module wires in the Qt dialogs, tests a
// fake) and the ticker picked by fcOpenFile for fcSaveFile.
//
// One plug-in lock is held for the whole of every command and guards the
// picked ticker; it is never held while a dialog is shown. The folder lock of
// each command (ms_folder.h) keeps other processes out as well.
#ifndef MIRABAR_MSFMT_MS_STORE_HANDLE_H
#define MIRABAR_MSFMT_MS_STORE_HANDLE_H

#include <string>
#include <vector>

#include "mbapi.h"
#include "ms_layout.h"

namespace cedar {

class StoreDialogs {
 public:
  virtual ~StoreDialogs() = default;
  // The options dialog opened on layout; true when confirmed, with the
  // chosen layout in it. False also where no dialog can be shown.
  virtual bool EditOptions(MsLayout& layout) = 0;
  // The ticker picker with names; true with a selected name in picked.
  virtual bool PickTicker(const std::vector<std::string>& names, std::string& picked) = 0;
};

// The dialogs the dialog commands use; none: fcOptions and fcOpenFile do nothing.
void SetStoreDialogs(StoreDialogs* dialogs) noexcept;

// Kind 102, Name "Meta Stock", FileMask "MASTER", HasOptions 1.
int MetaStockInfo(TFormatInfo* info) noexcept;
void* MetaStockHandle(int cmd, void* arg) noexcept;

// The commands behind fcOptions, fcOpenFile and fcSaveFile.
void EditFolderOptions(const std::string& dir);
// Null unless path names a file "MASTER" (any letter case) and a ticker was picked.
TBarSeries* OpenPickedFile(const std::string& path);
bool SavePickedFile(const TBarSeries* bars);

}  // namespace cedar

#endif
