// The module crowfeed: the MetaTrader 4 history source plug-in.
#include <memory>

#include "plugins/source/mt4/core/mt4_source.h"
#include "plugins/source/mt4/ui/mt4_config_form.h"
#include "plugins/source/sourcecommon/source_entry.h"

namespace {

// The factory both entry points build sources with: a history source whose settings action is the
// folder dialog.
std::unique_ptr<sourcecommon::SourcePlugin> MakeHistorySource() {
  auto source = std::make_unique<mt4::HistorySource>();
  source->SetSettingsDialog(&mt4::ShowHistoryFolders);
  return source;
}

}  // namespace

// Declares the module's two exported entry points; each only forwards to the shared source entry
// code.
MB_SOURCE_INFO(CrowfeedInfo);
MB_SOURCE_HANDLE(CrowfeedHandle);

int CrowfeedInfo(TSourceInfo* info) noexcept {
  return sourcecommon::SourceInfoEntry(info, &MakeHistorySource);
}

void* CrowfeedHandle(int cmd, void* arg) noexcept { return sourcecommon::SourceHandleEntry(cmd, arg); }
