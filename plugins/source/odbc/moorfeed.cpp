// The module moorfeed: the ODBC table source plug-in.
#include <memory>

#include "plugins/source/odbc/core/odbc_source.h"
#include "plugins/source/odbc/ui/odbc_settings_dialog.h"
#include "plugins/source/sourcecommon/source_entry.h"

namespace {

// Builds the source on the working directory's "odbc.ini" and hooks the Qt settings dialog into
// it.
std::unique_ptr<sourcecommon::SourcePlugin> MakeOdbcSource() {
  auto source = std::make_unique<odbc::OdbcSource>("");
  // The core class knows nothing of widgets; Settings() only calls this function, so only this
  // module ties the plug-in to the UI.
  source->SetSettingsDialog([](odbc::OdbcSource& s) { odbc::ShowSettingsDialog(s); });
  return source;
}

}  // namespace

MB_SOURCE_INFO(MoorfeedInfo);
MB_SOURCE_HANDLE(MoorfeedHandle);

int MoorfeedInfo(TSourceInfo* info) noexcept { return sourcecommon::SourceInfoEntry(info, &MakeOdbcSource); }

void* MoorfeedHandle(int cmd, void* arg) noexcept { return sourcecommon::SourceHandleEntry(cmd, arg); }
