/*
 * Turns the argument list into switch flags: each argument is lowercased and matched against both
 * forms, and any argument that matches none is ignored.
 */
#include "app/engine/command_line.h"

Switches ParseSwitches(const QStringList& args) {
  Switches sw;
  for (const QString& a : args) {
    const QString s = a.toLower();
    sw.tray |= s == "/tray" || s == "/t";
    sw.update |= s == "/update" || s == "/u";
    sw.convert |= s == "/convert" || s == "/cv";
    sw.close |= s == "/close" || s == "/c";
    sw.silent |= s == "/silent" || s == "/s";
  }
  return sw;
}
