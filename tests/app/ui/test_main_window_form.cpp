// The main window's share of binding: one image per format plug-in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <filesystem>

#include "app/engine/app_context.h"
#include "app/engine/plugin_host.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/status_line.h"
#include "app/ui/update_control.h"
#include "tests/support/temp_dir.h"

namespace {

QImage Pixels(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

TEST(FrmMain, FormatImagesFollowTheFormatIndexes) {
  TempDir dir;
  namespace fs = std::filesystem;
  for (const char* p : {"fake_both", "fake_format"})
    fs::copy_file(std::string(MB_TEST_PLUGIN_DIR) + "/" + p + ".so", dir.file(std::string(p) + ".so"));
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(dir.file("fake_format.png"))));
  AppContext ctx(dir.path());

  MainWindow form(ctx);
  ASSERT_EQ(ctx.plugins.FormatCount(), 2);
  ASSERT_EQ(form.tree()->formatImages().size(), 2);
  // fake_both has no icon file: the stock image of a list without format.
  EXPECT_EQ(Pixels(form.tree()->formatImages()[0]), Pixels(form.tree()->fixedImages()[2]));
  EXPECT_EQ(Pixels(form.tree()->formatImages()[1]).pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(form.minimumSize(), QSize(650, 464));
  EXPECT_EQ(form.windowTitle(), QString("Mirabar"));
  EXPECT_TRUE(form.updates().progressBar()->isHidden());
  EXPECT_EQ(form.stepLabel(), form.waitStatus());
}

// The progress bar's panel takes all but the last 297 pixels; then the update
// mode's 100 pixels and the clock.
TEST(FrmMain, StatusBarPanels) {
  TempDir dir;
  AppContext ctx(dir.path());
  MainWindow form(ctx);
  form.resize(800, 500);
  form.show();
  for (const int width : {800, 700}) {
    form.resize(width, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.progressPanel()->width(), form.statusLine()->width() - 297);
    EXPECT_EQ(form.updates().statusMode()->width(), 100);
    EXPECT_GE(form.updates().statusClock()->x(), form.updates().statusMode()->x() + 100);
    EXPECT_LE(form.updates().statusClock()->geometry().right(), form.statusLine()->width());
  }
  form.updates().progressBar()->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.updates().progressBar()->width(), form.progressPanel()->width());
}

}  // namespace
