/*
 * Saves what the dialogs change into finam.ini and then into the source's memory. Each save writes
 * the file first and replaces the in-memory settings only when UpdateFile succeeds, so a failed
 * write leaves memory unchanged.
 */
#include "plugins/source/finam/core/finam_settings.h"

#include "base/ini_file.h"
#include "base/secret.h"

namespace finam {

namespace {
constexpr const char* kMain = "main";
}  // namespace

bool WriteFinamMainKeys(IniFile& ini, const webframe::FrameSettings& frame, const FinamAuth& auth,
                        std::string* error) {
  std::string password;
  // The password is protected before anything is written, so a failure here leaves the ini
  // untouched.
  if (!ProtectSecret(auth.password, &password, error)) return false;
  if (!webframe::WriteFrameSettings(ini, frame, false, error)) return false;
  ini.WriteBool(kMain, "auth_enable", auth.enable);
  ini.WriteString(kMain, "auth_name", auth.name);
  ini.WriteString(kMain, "auth_password", password);
  return true;
}

bool SaveFinamSettings(FinamSource& source, webframe::FrameSettings frame, const FinamAuth& auth,
                       webframe::AliasTable aliases, std::string* error) {
  IniFile ini(source.SettingsPath());
  ini.setPrivate();
  if (!WriteFinamMainKeys(ini, frame, auth, error)) return false;
  webframe::WriteAliasSection(ini, aliases);
  if (!ini.UpdateFile(error)) return false;
  // The copy carries over the fields this form does not edit, such as vol_trunc and div_tikers.
  FinamSettings own = *source.Own();
  // The site is read back from the ini just written rather than kept from memory.
  own.site = ReadFinamSite(ini);
  own.authEnable = auth.enable;
  own.authName = auth.name;
  own.authPassword = auth.password;
  source.ReplaceFrame(std::move(frame));
  source.ReplaceOwn(std::move(own));
  source.ReplaceAliases(std::move(aliases));
  return true;
}

bool SaveVolumeSettings(FinamSource& source, int volTrunc, const std::string& divTickers,
                        std::string* error) {
  IniFile ini(source.SettingsPath());
  ini.setPrivate();
  ini.WriteInteger(kMain, "vol_trunc", volTrunc);
  ini.WriteString(kMain, "div_tikers", divTickers);
  if (!ini.UpdateFile(error)) return false;
  FinamSettings own = *source.Own();
  // The site is refreshed from the written file here too.
  own.site = ReadFinamSite(ini);
  own.volTrunc = volTrunc;
  own.divTickers = divTickers;
  source.ReplaceOwn(std::move(own));
  return true;
}

}  // namespace finam
