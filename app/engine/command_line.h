// The program's command-line switches.
#ifndef MIRABAR_APP_ENGINE_COMMAND_LINE_H
#define MIRABAR_APP_ENGINE_COMMAND_LINE_H

#include <QStringList>

// The command-line switches, each in its long or short form, any letter case.
struct Switches {
  bool tray = false, update = false, convert = false, close = false, silent = false;
  bool Job() const { return update || convert; }
};
Switches ParseSwitches(const QStringList& args);

#endif
