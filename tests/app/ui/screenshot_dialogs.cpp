// Renders every dialog and tool window of the program, at the size it opens
// with, into PNGs for the documentation; a window of several pages shows them
// side by side. Under a real display server and the user's language:
//   LANG=ru_RU.UTF-8 xvfb-run -a build/tests/screenshot_dialogs docs/
// The windows run over a sample program folder with the plug-ins of the build.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabWidget>
#include <cstdio>
#include <functional>

#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/tool_wiring.h"
#include "app/tools/converter/converter_dialog.h"
#include "app/tools/editor/bar_table_model.h"
#include "app/tools/editor/data_editor_window.h"
#include "app/tools/editor/split_dialog.h"
#include "app/ui/about_box.h"
#include "app/ui/list_properties_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/period_download_window.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/ticker_dialogs.h"
#include "app/ui/tool_launcher.h"
#include "plugins/format/metastock/ui/ms_options_dialog.h"
#include "plugins/format/metastock/ui/ticker_picker_dialog.h"
#include "tests/app/ui/sample_program.h"

namespace {

QString g_folder;
bool g_ok = true;

void Settle() {
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

// The window's pages side by side, each as the window shows it.
void Save(QWidget& window, const char* name, int pages = 1, const std::function<void(int)>& showPage = {}) {
  window.show();
  Settle();
  QList<QPixmap> shots;
  for (int p = 0; p < pages; ++p) {
    if (showPage) showPage(p);
    Settle();
    shots.append(window.grab());
  }
  window.hide();
  const int gap = 12;
  QPixmap sheet(shots.size() * (window.width() + gap) - gap, window.height());
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int i = 0; i < shots.size(); ++i) painter.drawPixmap(i * (window.width() + gap), 0, shots[i]);
  painter.end();
  const QString path = QDir(g_folder).filePath(QString::fromLatin1(name));
  if (!sheet.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    g_ok = false;
  }
}

template <typename Stack>
void SavePages(QWidget& window, Stack* stack, const char* name) {
  Save(window, name, stack->count(), [stack](int p) { stack->setCurrentIndex(p); });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
    return 2;
  }
  g_folder = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
  SampleProgram program(MB_BIN_DIR);
  if (!program.ok()) return 1;
  AppContext& ctx = program.context();
  MainWindow form(ctx);
  ShowStoredRanges(form);

  SavePages(*form.tools().settingsDialog(), form.tools().settingsDialog()->pages, "settings-dialog.png");
  Save(*form.tools().aboutBox(), "about-box.png");
  SavePages(*form.listPropertiesDialog(), form.listPropertiesDialog()->Pages, "list-properties.png");
  Save(*form.newTickerDialog(), "new-ticker.png");
  Save(*form.renameDialog(), "rename-ticker.png");
  Save(*form.downloadWindow(), "period-download.png");
  ConverterDialog converter(&form, ctx);
  SavePages(converter, converter.pages, "converter.png");

  DataEditorWindow& editor = *WireEditor(form, ctx).editor;
  const int text = ctx.plugins.FindFormat("Text/CSV");
  if (text != kNoIndex) {
    editor.setWindowTitle("Редактор данных: SBER");
    editor.model->SetSeries(PluginCalls(ctx.plugins).Read(text, program.SharesDir(), "SBER"));
    Save(editor, "data-editor.png");
  }
  Save(*editor.splitDialog, "split-dialog.png");

  metastock::MsOptionsDialog options(metastock::MsLayout{'I', 8, 60});
  Save(options, "metastock-options.png");
  metastock::TickerPickerDialog picker({"AFLT", "GAZP", "LKOH", "SBER"});
  Save(picker, "metastock-tickers.png");
  return g_ok ? 0 : 1;
}
