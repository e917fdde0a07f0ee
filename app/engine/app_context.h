// What the running program shares among its windows: its folder and settings
// file, how it was started, the settings held in memory and the bound
// plug-ins. main.cpp makes one and hands it by reference to the windows; a
// test makes its own, so that nothing one test set reaches the next.
#ifndef MIRABAR_APP_ENGINE_APP_CONTEXT_H
#define MIRABAR_APP_ENGINE_APP_CONTEXT_H

#include <functional>
#include <string>

#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"

class IniFile;
struct IniWriteResult;

struct AppContext {
  AppContext() = default;
  // A program whose folder is programDir (ending with "/").
  explicit AppContext(const std::string& programDir) { SetProgramDir(programDir); }
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // Sets programDir and settingsPath.
  void SetProgramDir(const std::string& dir);

  // "mb.ini" read whole, written 0600 as the user's own (it holds commands).
  // A file that is not whole INI text counts as unreadable (IniFile's
  // wholeText): nothing is taken from it and nothing written over it. Commands
  // of a file that someone else could change are dropped from what is read,
  // and settingsCommandsRefused says so.
  IniFile OpenSettingsFile();
  // The one way the program's windows change "mb.ini": the file opened as
  // above, change made to it in memory, the whole file written back.
  [[nodiscard]] IniWriteResult ChangeSettingsFile(const std::function<void(IniFile&)>& change);

  // The folder of the program file, ending with "/"; plug-ins and "mb.ini" live there.
  std::string programDir;
  // programDir + "mb.ini".
  std::string settingsPath;
  // Started with "/silent" or "/s" (any letter case): the window is never
  // shown and its place is not kept.
  bool startedSilent = false;
  // Started with "/silent" and "/update": the window is never shown and the
  // full update starts at once, so the lists it covers are not read first.
  bool silentUpdate = false;
  ProgramSettings settings;
  // The last OpenSettingsFile dropped the commands of a file others can change.
  bool settingsCommandsRefused = false;
  // Bound once, before any worker exists; read-only afterwards.
  PluginHost plugins;
};

#endif
