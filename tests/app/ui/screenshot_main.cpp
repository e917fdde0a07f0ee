// Renders the main window with a few lists, at its default size, into a PNG
// for the documentation. Under a real display server and the user's language:
//   LANG=ru_RU.UTF-8 xvfb-run -a build/tests/screenshot_main docs/main-window.png
// It makes a program folder of its own with the plug-ins of the build, stores
// a few months of daily bars through the text store and shows the lists.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "app/ui/main_window.h"
#include "tests/app/ui/sample_program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output.png\n", argv[0]);
    return 2;
  }
  const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
  SampleProgram program(MB_BIN_DIR);
  if (!program.ok()) return 1;
  AppContext& ctx = program.context();
  MainWindow form(ctx);
  form.show();
  ShowStoredRanges(form);
  return form.grab().save(output) ? 0 : 1;
}
