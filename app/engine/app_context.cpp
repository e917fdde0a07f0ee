#include "app/engine/app_context.h"

#include "app/engine/program_paths.h"
#include "base/ini_file.h"

void AppContext::SetProgramDir(const std::string& dir) {
  programDir = dir;
  settingsPath = dir + "mb.ini";
}

IniFile AppContext::OpenSettingsFile() {
  IniFile ini(settingsPath, true);
  ini.setPrivate();
  // Commands that someone else could have put there are neither run nor
  // carried into the file the program writes, where they would pass as the
  // user's own the next time.
  settingsCommandsRefused = false;
  if (ini.ValueExists("main", "auto_run_cmd") && !OnlyOwnerCanChange(settingsPath)) {
    ini.DeleteKey("main", "auto_run_cmd");
    settingsCommandsRefused = true;
  }
  return ini;
}

IniWriteResult AppContext::ChangeSettingsFile(const std::function<void(IniFile&)>& change) {
  IniFile ini = OpenSettingsFile();
  change(ini);
  IniWriteResult result{settingsPath, false, {}};
  result.written = ini.UpdateFile(&result.error);
  return result;
}
