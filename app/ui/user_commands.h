// Services several parts of the program call: autostart and the user's
// commands after an update.
#ifndef MIRABAR_APP_UI_USER_COMMANDS_H
#define MIRABAR_APP_UI_USER_COMMANDS_H

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

// The program starts with the desktop session, into the tray, exactly while
// on: an XDG autostart entry for the current user is written or removed.
void SetAutostart(bool on);
// $XDG_CONFIG_HOME/autostart/mirabar.desktop (~/.config when unset).
std::string AutostartEntryPath();
// One argument of an Exec line, quoted by the Desktop Entry rules.
std::string DesktopExecQuote(const std::string& arg);

// Starts every command in order. via_shell: the desktop's "open" action on
// the file before the first blank (a path in double quotes may hold blanks),
// the rest as its parameters, never waited for. Otherwise a process from the
// command split into words (no shell in between); with wait, the next command
// starts when it has ended. The UI thread never blocks; done runs after the
// last command was started (or ended, when waiting). Failures are skipped.
void RunCommands(const QStringList& commands, bool via_shell, bool wait, std::function<void()> done = {});
// The file and the parameters of a shell-mode command.
void SplitShellCommand(const QString& command, QString& file, QString& params);

#endif
