// Renders the main window with a few lists into a PNG for the documentation.
// Under a real display server:
//   xvfb-run -a build/tests/screenshot_main docs/main-window.png
// It makes a program folder of its own with the plug-ins of the build, stores
// a few months of daily bars through the text store and shows the lists.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/engine/program_paths.h"
#include "app/ui/main_window.h"
#include "app/engine/plugin_host.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"

namespace fs = std::filesystem;

// The text store when the build has it, else the first format.
int TextFormat(const PluginHost& host) {
  const int text = host.FindFormat("Text/CSV");
  return text != kNoIndex ? text : 0;
}

// A random walk of daily bars, so that the tree shows ranges and changes.
void Store(const PluginHost& host, const std::string& dir, const std::string& ticker, double start,
           unsigned seed) {
  const int n = 120;
  BarSeriesPtr s(NewBarSeries(n));
  double price = start;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    price *= 1 + (static_cast<int>((seed >> 16) % 2001) - 1000) / 50000.0;
    s->Date[i] = EncodeDate(2026, 7, 1) + i;
    s->Open[i] = s->High[i] = s->Low[i] = s->Close[i] = static_cast<float>(price);
    s->Volume[i] = 1000 + i;
  }
  TFormatRequest req{};
  CopyFixed255(req.Dir, dir);
  CopyFixed255(req.Ticker, ticker);
  req.Data = s.get();
  host.CallFormat(TextFormat(host), fcWrite, &req);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output.png\n", argv[0]);
    return 2;
  }
  const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir tmp;
  const std::string dir = tmp.path().toStdString() + "/";
  for (const auto& e : fs::directory_iterator(MB_BIN_DIR))
    if (e.path().extension() == ".so" || e.path().extension() == ".png")
      fs::copy_file(e.path(), dir + e.path().filename().string());
  PluginHost writer;
  writer.LoadFormatPlugins(dir);
  if (writer.FormatCount() == 0) {
    std::fprintf(stderr, "no format plug-in in %s\n", dir.c_str());
    return 1;
  }
  const std::string format = writer.FormatInfo(TextFormat(writer))->Name;  // the store the bars went to
  struct {
    const char* list;
    const char* tickers[3];
  } lists[] = {{"Акции ММВБ", {"GAZP", "SBER", "LKOH"}}, {"Forex", {"EURUSD", "USDRUB", nullptr}}};
  std::string ini = "[main]\nrequest_delay=0\nlists=\"Акции ММВБ\",Forex\n";
  unsigned seed = 7;
  for (const auto& l : lists) {
    const std::string data = dir + "data/" + l.list;
    fs::create_directories(data);
    std::string tikers;
    for (const char* t : l.tickers) {
      if (!t) continue;
      Store(writer, data, t, 40 + seed % 90, seed);
      seed = seed * 31 + 11;
      tikers += std::string(tikers.empty() ? "" : ",") + t;
    }
    ini += std::string("[") + l.list + "]\ndir=" + data + "\nsource=FINAM\nplatform=" +
           (l.tickers[2] ? "ММВБ Акции" : "Forex") + "\ntime_frame=DAY\nformat=" + format +
           "\ntikers=" + tikers + "\n";
  }
  std::ofstream(dir + "mb.ini") << ini;
  ProgramDir = dir;
  SettingsPath = dir + "mb.ini";
  QDir::setCurrent(tmp.path());
  MainWindow form;
  form.resize(760, 480);
  form.show();
  // The stored ranges and changes, as after a period download, and the clock.
  for (int i = 0; i < form.tree->topLevelItemCount(); ++i) form.RefreshAfterDownload(form.tree->topLevelItem(i));
  form.OnRefreshTick();
  form.tree->expandAll();
  form.tree->setCurrentItem(form.tree->topLevelItem(0)->child(1));
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  return form.grab().save(output) ? 0 : 1;
}
