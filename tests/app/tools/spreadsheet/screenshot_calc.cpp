// A live spreadsheet edit as a picture for the documentation: LibreOffice Calc
// with a ticker's bars, one value changed, and the program's question on
// closing. Under a real display server:
//   xvfb-run -a -s "-screen 0 1024x720x24" build/tests/screenshot_calc docs/calc-session.png
// It needs the windowed LibreOffice Calc (libreoffice-calc), not the headless
// one the tests use.
#include <unistd.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <clocale>
#include <cmath>
#include <cstdio>

#include "app/tools/spreadsheet/spreadsheet_session.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/app/tools/spreadsheet/calc_driver.h"
#include "tests/support/temp_dir.h"

namespace {

const char kOfficeDir[] = "/usr/lib/libreoffice/program/";

// Forty trading days of a made-up quote.
BarSeriesPtr SampleBars() {
  const int n = 40;
  BarSeriesPtr s(NewBarSeries(n));
  double close = 271.5;
  int day = 0;
  for (int i = 0; i < n; ++i, ++day) {
    if (day % 7 == 5) day += 2;  // no weekends
    const double move = 3.1 * std::sin(i * 0.7) + 0.4 * (i % 5) - 0.9;
    s->Date[i] = 46023.0 + day + 18.0 / 24;  // 2026-01-01 18:00
    s->Open[i] = static_cast<float>(std::round(close * 100) / 100);
    close += move;
    s->Close[i] = static_cast<float>(std::round(close * 100) / 100);
    s->High[i] = std::max(s->Open[i], s->Close[i]) + 1.25f;
    s->Low[i] = std::min(s->Open[i], s->Close[i]) - 0.85f;
    s->Volume[i] = static_cast<float>(1200000 + 37000 * ((i * 7) % 11));
    s->OpenInt[i] = 0;
  }
  return s;
}

void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output.png\n", argv[0]);
    return 2;
  }
  TempDir profile;
  const std::string pipe = "mirabar_shot_" + std::to_string(getpid());
  CalcDriver driver;
  std::string error;
  if (!driver.Start(kOfficeDir, pipe, profile.path() + "profile", &error, false)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  SpreadsheetOptions options;
  options.modulePath = MB_BIN_DIR "/mb_calc.so";
  options.pipeName = QString::fromStdString(pipe);
  SpreadsheetSession session(nullptr, options,
                             [](const SpreadsheetTarget&, const TBarSeries&, QString*) { return true; });
  SpreadsheetTarget target;
  target.node.list = "Акции";
  target.node.ticker = "SBER";
  BarSeriesPtr bars = SampleBars();
  if (!session.Start(target, *bars)) return 1;
  driver.PlaceWindow("SBER", 0, 0, 1024, 720);
  driver.SetNumber("SBER", 4, 40, 283.4);  // the user changes the last close
  Settle(2500);

  bool saved = false;
  QTimer::singleShot(2500, [&] {
    saved = QApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]));
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      box->button(QMessageBox::No)->click();
  });
  driver.Dispatch("SBER", ".uno:CloseDoc");
  for (int i = 0; i < 100 && session.IsOpen(); ++i) Settle(100);
  driver.Stop();
  return saved ? 0 : 1;
}
