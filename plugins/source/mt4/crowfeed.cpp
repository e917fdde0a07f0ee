// The module crowfeed: the MetaTrader 4 history source plug-in.
#include <memory>

#include "plugins/source/mt4/mt4_config_form.h"
#include "plugins/source/mt4/mt4_source.h"
#include "plugins/source/common/source_entry.h"

namespace {

std::unique_ptr<SourcePlugin> MakeHistorySource() {
  auto source = std::make_unique<crowfeed::HistorySource>();
  source->SetSettingsDialog(&crowfeed::ShowHistoryFolders);
  return source;
}

}  // namespace

MB_SOURCE_INFO(CrowfeedInfo);
MB_SOURCE_HANDLE(CrowfeedHandle);

int CrowfeedInfo(TSourceInfo* info) noexcept { return SourceInfoEntry(info, &MakeHistorySource); }

void* CrowfeedHandle(int cmd, void* arg) noexcept { return SourceHandleEntry(cmd, arg); }
