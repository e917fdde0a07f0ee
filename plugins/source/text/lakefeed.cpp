// The module lakefeed: the text-file source plug-in.
#include <memory>

#include "plugins/source/common/source_entry.h"
#include "plugins/source/text/text_config_form.h"
#include "plugins/source/text/text_source.h"

namespace {

// Builds the module's one plug-in when SourceInfoEntry first needs it, and gives the source the
// folder dialog as its settings dialog.
std::unique_ptr<SourcePlugin> MakeTextFileSource() {
  auto source = std::make_unique<lakefeed::TextFileSource>();
  source->SetSettingsDialog(&lakefeed::ShowFolderSettings);
  return source;
}

}  // namespace

MB_SOURCE_INFO(LakefeedInfo);
MB_SOURCE_HANDLE(LakefeedHandle);

// Forwards to the shared entry, which makes the plug-in once and describes it on every call.
int LakefeedInfo(TSourceInfo* info) noexcept { return SourceInfoEntry(info, &MakeTextFileSource); }

void* LakefeedHandle(int cmd, void* arg) noexcept { return SourceHandleEntry(cmd, arg); }
