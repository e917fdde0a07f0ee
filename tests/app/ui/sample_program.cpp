/*
 * Builds a sample program folder in a temporary directory and prepares a main window over it. The
 * constructor copies the build's plug-ins, writes 120 daily bars per ticker through one format
 * plug-in, and writes "mb.ini" with two lists that point at those bars. It sets ok_ only after
 * every step is done. ShowStoredRanges then takes a window opened on that context and brings it to
 * the state it has after downloads.
 */
#include "tests/app/ui/sample_program.h"

#include <QApplication>
#include <QDir>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/engine/plugin_host.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/update_control.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"

namespace fs = std::filesystem;

namespace {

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
    // Linear congruential step; (seed >> 16) % 2001 - 1000 lies in -1000..1000, so each day moves
    // the price by at most 2%: a remainder of 1500 gives 1 + 500 / 50000 = 1.01.
    seed = seed * 1103515245u + 12345u;
    price *= 1 + (static_cast<int>((seed >> 16) % 2001) - 1000) / 50000.0;
    // One bar per calendar day, with no gaps for weekends.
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

}  // namespace

SampleProgram::SampleProgram(const std::string& binDir) {
  dir_ = tmp_.path().toStdString() + "/";
  for (const auto& e : fs::directory_iterator(binDir))
    if (e.path().extension() == ".so" || e.path().extension() == ".png")
      fs::copy_file(e.path(), dir_ + e.path().filename().string());
  PluginHost writer;
  writer.LoadFormatPlugins(dir_);
  // On an early return ok_ stays false, so callers stop before opening a window.
  if (writer.FormatCount() == 0) {
    std::fprintf(stderr, "no format plug-in in %s\n", dir_.c_str());
    return;
  }
  // Each list's format key names the plug-in that wrote its bars, so the window reads them back
  // from it.
  const std::string format = writer.FormatInfo(TextFormat(writer))->Name;  // the store the bars went to
  struct {
    const char* list;
    const char* tickers[3];
  } lists[] = {{"Акции ММВБ", {"GAZP", "SBER", "LKOH"}}, {"Forex", {"EURUSD", "USDRUB", nullptr}}};
  std::string ini = "[main]\nrequest_delay=0\nlists=\"Акции ММВБ\",Forex\n";
  unsigned seed = 7;
  for (const auto& l : lists) {
    const std::string data = dir_ + "data/" + l.list;
    fs::create_directories(data);
    std::string tikers;
    for (const char* t : l.tickers) {
      if (!t) continue;
      // With seed 7 the first ticker starts at 40 + 7 % 90 = 47; seeds change per ticker, so the
      // walks differ.
      Store(writer, data, t, 40 + seed % 90, seed);
      seed = seed * 31 + 11;
      tikers += std::string(tikers.empty() ? "" : ",") + t;
    }
    // A list with a third ticker gets the share platform; the list whose third slot is null gets
    // Forex.
    ini += std::string("[") + l.list + "]\ndir=" + data +
           "\nsource=FINAM\nplatform=" + (l.tickers[2] ? "ММВБ Акции" : "Forex") +
           "\ntime_frame=DAY\nformat=" + format + "\ntikers=" + tikers + "\n";
  }
  std::ofstream(dir_ + "mb.ini") << ini;
  ctx_.SetProgramDir(dir_);
  QDir::setCurrent(tmp_.path());
  ok_ = true;
}

void ShowStoredRanges(MainWindow& form) {
  for (int i = 0; i < form.tree()->topLevelItemCount(); ++i)
    form.tree()->RefreshAfterDownload(form.tree()->topLevelItem(i));
  form.updates().OnRefreshTick();
  form.tree()->expandAll();
  // Requires the first list to have at least two tickers.
  form.tree()->setCurrentItem(form.tree()->topLevelItem(0)->child(1));
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}
