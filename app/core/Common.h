// What the whole program shares: its folder and settings path, the status
// line of start-up and reloads, the version text.
#ifndef MIRABAR_APP_CORE_COMMON_H
#define MIRABAR_APP_CORE_COMMON_H

#include <QString>
#include <QStringList>
#include <string>

class QLabel;

// The folder of the program file, ending with "/"; plug-ins and "mb.ini" live there.
extern std::string ProgramDir;
// ProgramDir + "mb.ini".
extern std::string SettingsPath;
// The label that shows the current step of start-up or of a reload; null when
// nothing shows progress (start-up with "/silent").
extern QLabel* StatusLabel;

// Started with "/silent" or "/s" (any letter case): the window is never
// shown and its place is not kept.
extern bool StartedSilent;

// The command-line switches, each in its long or short form, any letter case.
struct Switches {
  bool tray = false, update = false, convert = false, close = false, silent = false;
  bool Job() const { return update || convert; }
};
Switches ParseSwitches(const QStringList& args);

// The absolute path of the running program file.
std::string ProgramFilePath();
// Sets ProgramDir and SettingsPath from the program file.
void InitProgramPaths();

// Shows text in StatusLabel (when there is one) at once, while the caller
// keeps the UI thread busy.
void ShowStatus(const QString& text);

// "Version: " + version + "  ( " + the program file's date + " )"; the date in
// the user's short date format.
QString GetVersionString();

// Appends a line to the file named by MB_STARTUP_TRACE, when set: lets a test
// that starts the program see which steps of start-up ran.
void StartupTrace(const QString& line);

#endif
