// The module lakefeed: the text-file source plug-in.
#include <memory>

#include "plugins/source/sourcecommon/source_entry.h"
#include "plugins/source/textfiles/core/text_source.h"
#include "plugins/source/textfiles/ui/text_config_form.h"

namespace {

// Called by SourceInfoEntry at the first info call. The source gets the folder dialog as its
// settings dialog and then belongs to the module.
std::unique_ptr<sourcecommon::SourcePlugin> MakeTextFileSource() {
  auto source = std::make_unique<textfiles::TextFileSource>();
  source->SetSettingsDialog(&textfiles::ShowFolderSettings);
  return source;
}

}  // namespace

MB_SOURCE_INFO(LakefeedInfo);
MB_SOURCE_HANDLE(LakefeedHandle);

// Makes, loads and describes the plug-in on the first call, and describes the same object later.
int LakefeedInfo(TSourceInfo* info) noexcept {
  return sourcecommon::SourceInfoEntry(info, &MakeTextFileSource);
}

// Commands reach the plug-in made by the info entry.
void* LakefeedHandle(int cmd, void* arg) noexcept { return sourcecommon::SourceHandleEntry(cmd, arg); }
