// Saving what the Finam settings dialogs change: into "finam.ini" first, and
// into memory only when the file was written.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_SETTINGS_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_SETTINGS_H

#include <string>

#include "plugins/source/finam/core/finam_source.h"
#include "plugins/source/webframe/core/web_settings.h"

class IniFile;

namespace finam {

// The site login as the registration page edits it.
struct FinamAuth {
  bool enable = false;
  std::string name;
  std::string password;  // plain text here, protected in the file
};

// [main] not_deltemp, connect_timeout, proxy_enable, proxy_server,
// proxy_port, proxy_user, proxy_password, url, auth_enable, auth_name and
// auth_password, in this order, both passwords protected. False, with
// *error, when a password cannot be protected: then nothing is written.
[[nodiscard]] bool WriteFinamMainKeys(IniFile& ini, const webframe::FrameSettings& frame,
                                      const FinamAuth& auth, std::string* error = nullptr);

// The settings form's OK: the eleven keys and the alias section into the
// file, then the values and the whole alias table (every row) into memory.
// vol_trunc, div_tikers and the site stay as they are.
[[nodiscard]] bool SaveFinamSettings(FinamSource& source, webframe::FrameSettings frame,
                                     const FinamAuth& auth, webframe::AliasTable aliases,
                                     std::string* error = nullptr);

// The volume dialog's OK: [main] vol_trunc and div_tikers, file and memory.
[[nodiscard]] bool SaveVolumeSettings(FinamSource& source, int volTrunc, const std::string& divTickers,
                                      std::string* error = nullptr);

}  // namespace finam

#endif
