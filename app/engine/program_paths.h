// Where the program is: its file and folder, who may change them, the version
// text, the start-up trace.
#ifndef MIRABAR_APP_ENGINE_PROGRAM_PATHS_H
#define MIRABAR_APP_ENGINE_PROGRAM_PATHS_H

#include <QString>
#include <string>
#include <vector>

// True when no other user can change the file at path: neither it nor its
// folder is writable by group or others, and both belong to us or root. Code
// (plug-ins) and commands (those "mb.ini" runs after an update) are taken only
// from such files.
bool OnlyOwnerCanChange(const std::string& path);

// The absolute path of the running program file.
std::string ProgramFilePath();
// The folder of the program file, ending with "/".
std::string ProgramFolder();

// Runs a copy of the running program, made in a new folder only this user
// can change, with args, and waits for it; the copy and its folder are
// removed afterwards. False when it could not be run. Lets a program whose
// own folder is refused still show a window: Qt reads plug-ins from the
// program's folder, here the private one.
[[nodiscard]] bool RunPrivateCopy(const std::vector<std::string>& args);

// "Version: " + version + "  ( " + the program file's date + " )"; the date in
// the user's short date format.
QString GetVersionString();

// Appends a line to the file named by MB_STARTUP_TRACE, when set: lets a test
// that starts the program see which steps of start-up ran. When
// MB_STARTUP_FAIL_AT names the line, the step throws instead: a test sees how
// a failure inside start-up ends the run.
void StartupTrace(const QString& line);

#endif
