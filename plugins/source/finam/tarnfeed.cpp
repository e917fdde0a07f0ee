// The module tarnfeed: the Finam source plug-in.
#include <memory>

#include "base/clock.h"
#include "plugins/source/finam/core/finam_source.h"
#include "plugins/source/finam/ui/finam_config_form.h"
#include "plugins/source/sourcecommon/source_entry.h"

namespace {

// The hook stored in the source captures a plain pointer to that same source. The form then edits
// the live plug-in object.
std::unique_ptr<sourcecommon::SourcePlugin> MakeFinam() {
  auto source = std::make_unique<finam::FinamSource>("", std::make_shared<SystemClock>());
  finam::FinamSource* own = source.get();
  source->SetSettingsDialog([own](webframe::WebSource&) { finam::ShowFinamSettingsForm(*own); });
  return source;
}

}  // namespace

MB_SOURCE_INFO(TarnfeedInfo);
MB_SOURCE_HANDLE(TarnfeedHandle);

// Both exported entry points forward to the common source code, and the info call supplies the
// Finam factory.
int TarnfeedInfo(TSourceInfo* info) noexcept { return sourcecommon::SourceInfoEntry(info, &MakeFinam); }

void* TarnfeedHandle(int cmd, void* arg) noexcept { return sourcecommon::SourceHandleEntry(cmd, arg); }
