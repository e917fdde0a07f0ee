// Renders the main window with a few lists, at its default size, into a PNG
// for the documentation, and, when a second file is named, the window of a
// program without lists as a new user first sees it. Under a real display
// server and the user's language:
//   LANG=ru_RU.UTF-8 xvfb-run -a build/tests/screenshot_main docs/main-window.png
//     docs/main-window-empty.png   (one line)
// It makes a program folder of its own with the plug-ins of the build, stores
// a few months of daily bars through the text store and shows the lists.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "app/ui/main_window.h"
#include "base/ini_file.h"
#include "tests/app/ui/sample_program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output.png [empty.png]\n", argv[0]);
    return 2;
  }
  const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
  const QString emptyOutput =
      argc < 3 ? QString() : QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[2]));
  SampleProgram program(MB_BIN_DIR);
  if (!program.ok()) return 1;
  AppContext& ctx = program.context();
  MainWindow form(ctx);
  form.show();
  ShowStoredRanges(form);
  if (!form.grab().save(output)) return 1;
  if (emptyOutput.isEmpty()) return 0;
  IniFile ini = ctx.OpenSettingsFile();
  ini.DeleteKey("main", "lists");
  std::string error;
  if (!ini.UpdateFile(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  form.LoadLists();
  return form.grab().save(emptyOutput) ? 0 : 1;
}
