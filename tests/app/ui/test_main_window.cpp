// The main window's own behaviour: change figures, switches, tray fallback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTreeWidget>

#include "app/engine/app_context.h"
#include "app/engine/settings.h"
#include "app/ui/change_figure.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/update_control.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/support/temp_dir.h"

namespace {

// Zero gets a plus sign and the text colour, negatives dark red and positives dark green. Figures
// are rounded to two decimals, so -123.456 gives "-123.46%". Smaller figures start with a space.
TEST(MainWindow, ChangeFigures) {
  const QColor text(Qt::black);
  const struct {
    float change;
    bool shown;
    const char* figure;
    QColor color;
  } cases[] = {{0.0f, true, " +0.00%", text},
               {-0.5f, true, " -0.50%", QColor(128, 0, 0)},
               {1.25f, true, " +1.25%", QColor(0, 64, 0)},
               {-123.456f, true, "-123.46%", QColor(128, 0, 0)},
               {kNoValue, false, "", QColor()}};
  for (const auto& c : cases) {
    ChangeFigureText f = ChangeFigure(c.change, text);
    EXPECT_EQ(f.shown, c.shown) << c.change;
    // For a hidden figure, its text and colour are not checked.
    if (!c.shown) continue;
    EXPECT_EQ(f.text, QString(c.figure));
    EXPECT_EQ(f.color, c.color);
  }
}

// Beside the change figure a ticker's name stays whole: its range gives way.
TEST(MainWindow, TickerTextsGiveWayToTheFigureRangeFirst) {
  // Widths are measured in the application's font, the same one the tree uses.
  const QFontMetrics m(QApplication::font());
  const QString range = "[05/03/09 07:08 - 05/03/09 07:08] ";
  const QString name = "GAZPROMNEFT-PREF";
  const QString whole = range + name;
  const int all = m.horizontalAdvance(whole), nameOnly = m.horizontalAdvance(name);
  EXPECT_EQ(FitTickerText(whole, m, all), whole);
  // The room holds the name plus a shortened range "[05/03…] ". The result must keep the whole
  // name and still start with the beginning of the range.
  const QString shortened = FitTickerText(whole, m, nameOnly + m.horizontalAdvance("[05/03…] "));
  EXPECT_TRUE(shortened.endsWith("] " + name) || shortened.endsWith("…" + name)) << shortened.toStdString();
  EXPECT_LE(m.horizontalAdvance(shortened), nameOnly + m.horizontalAdvance("[05/03…] "));
  EXPECT_TRUE(shortened.startsWith("[0")) << shortened.toStdString();
  // Too narrow even for the name: the name, cut at its end.
  const QString cut = FitTickerText(whole, m, nameOnly / 2);
  EXPECT_TRUE(cut.startsWith("GAZ")) << cut.toStdString();
  EXPECT_LE(m.horizontalAdvance(cut), nameOnly / 2);
  // Names alone (list nodes) are cut at their end.
  EXPECT_TRUE(FitTickerText(name, m, nameOnly / 2).startsWith("GAZ"));
}

// Start writes the given ini into a fresh temporary program folder and builds a window over it.
class MainWindowTest : public ::testing::Test {
 protected:
  void Start(const std::string& ini) {
    ctx.SetProgramDir(dir.path());
    WriteFileBytes(ctx.settingsPath, ini);
    // Assigning a new window destroys the one from the previous Start, so a test can call Start
    // once per case.
    form = std::make_unique<MainWindow>(ctx);
  }
  TempDir dir;
  AppContext ctx;
  std::unique_ptr<MainWindow> form;
};

// The table gives, for each command line, whether the program closes when done, whether an update
// is running and whether the tray is switched off. Switches are matched in any case.
TEST_F(MainWindowTest, SwitchesInAnyCaseAndOnlyWithAJob) {
  const struct {
    QStringList args;
    bool closeWhenDone, running, trayOff;
  } cases[] = {
      {{"/s"}, false, false, false},  // silent alone is dropped
      {{"/C"}, false, false, false},     {{"/SILENT", "/Update"}, true, true, true},
      {{"/u", "/c"}, true, true, false}, {{"/U"}, false, true, false},
  };
  for (const auto& c : cases) {
    // hide_in_tray=1 and a list L with ticker X, so an update switch has a job to run and the tray
    // switch has something to turn off.
    Start("[main]\nhide_in_tray=1\nlists=L\n[L]\ntikers=X\n");
    form->updates().ApplyCommandLine(c.args);
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(form->updates().closeWhenDone(), c.closeWhenDone);
    EXPECT_EQ(form->updates().Running(), c.running);
    EXPECT_EQ(ctx.settings.hide_in_tray, !c.trayOff);
    // Called after every case, before the next Start replaces the window.
    form->updates().Quiesce();
  }
}

TEST_F(MainWindowTest, WithoutATrayMinimisingStaysOnTheTaskBar) {
  Start("[main]\nhide_in_tray=1\n");
  // If a tray icon existed, minimising could hide the window there; without one, it must stay
  // visible and minimised.
  ASSERT_EQ(form->trayIcon(), nullptr);  // the offscreen platform has no tray
  form->show();
  form->MinimizeApplication();
  EXPECT_TRUE(form->isMinimized());
  EXPECT_FALSE(form->isHidden());
}

TEST_F(MainWindowTest, TheTreeDrawsTheFigureOfATicker) {
  Start("[main]\nlists=L\n[L]\ntikers=X\n");
  // The desktop's size, not a small fixed face.
  EXPECT_EQ(form->tree()->font().pointSizeF(), QApplication::font().pointSizeF());
  // The figure is set directly in the list data before drawing. As in ChangeFigures, -2.5 is drawn
  // in dark red (128, 0, 0).
  form->tree()->lists()[0]->Tickers[0].Last.ChangePercent = -2.5f;
  form->resize(650, 464);
  form->tree()->expandAll();
  QImage image(form->tree()->viewport()->size(), QImage::Format_RGB32);
  // White fill, so pixels left unpainted can never pass as red.
  image.fill(Qt::white);
  form->tree()->viewport()->render(&image);
  // Dark red pixels of the figure, right of the ticker's text.
  bool red = false;
  // Scanning starts at x = 100, past the ticker's text. Red above 90 with green below 40 matches
  // 128,0,0, but not black text or white.
  for (int y = 0; y < image.height() && !red; ++y)
    for (int x = 100; x < image.width() && !red; ++x)
      red = image.pixelColor(x, y).red() > 90 && image.pixelColor(x, y).green() < 40;
  EXPECT_TRUE(red);
}

}  // namespace
