// Renders the settings dialog, its three pages side by side, into a PNG for
// the documentation. Under a real display server:
//   xvfb-run -a build/tests/screenshot_dialogs docs/settings-dialog.png [plug-in folder]
// The source plug-ins are bound from the folder given, by default the program
// folder of the build.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <cstdio>

#include "app/ui/settings_dialog.h"
#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "base/ini_file.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output.png [plug-in folder]\n", argv[0]);
    return 2;
  }
  Plugins().LoadSourcePlugins(argc > 2 ? std::string(argv[2]) + "/" : MB_BIN_DIR "/");
  IniFile ini;
  ini.setText(
      "[main]\nauto_update=1\nauto_update_seq=1\nauto_run=1\n"
      "auto_run_cmd=/usr/local/bin/export-quotes --daily|\n");
  ReadProgramSettings(ini, Settings);

  SettingsDialog dlg;
  dlg.show();
  QList<QPixmap> pages;
  for (int i = 0; i < dlg.pages->count(); ++i) {
    dlg.pages->setCurrentIndex(i);
    QApplication::processEvents();
    pages.append(dlg.grab());
  }
  const int gap = 12;
  QPixmap sheet(pages.size() * (dlg.width() + gap) - gap, dlg.height());
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  for (int i = 0; i < pages.size(); ++i) p.drawPixmap(i * (dlg.width() + gap), 0, pages[i]);
  p.end();
  return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
