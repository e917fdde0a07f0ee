// The water ripple's arithmetic, and the about box that shows it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <climits>
#include <numeric>

#include "app/engine/plugin_host.h"
#include "app/engine/program_paths.h"
#include "app/ui/about_box.h"
#include "tests/support/url_recorder.h"

namespace {

std::uint32_t Bgr(int blue, int green, int red) {
  return static_cast<std::uint32_t>(blue | green << 8 | red << 16);
}

TEST(Water, ShadeLimitsEachColourByte) {
  const struct {
    std::uint32_t pixel;
    int amount;
    std::uint32_t expected;
  } cases[] = {
      {Bgr(10, 200, 255), 20, Bgr(0, 180, 235)},   {Bgr(10, 200, 255), -20, Bgr(30, 220, 255)},
      {0xFF0A0B0Cu, 0, Bgr(0x0C, 0x0B, 0x0A)},  // the fourth byte is 0
      {Bgr(1, 2, 3), INT_MIN, Bgr(255, 255, 255)}, {Bgr(254, 253, 252), INT_MAX, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RippleWater::Shade(c.pixel, c.amount), c.expected) << std::hex << c.pixel << " " << c.amount;
}

bool BorderIsZero(RippleWater& w, int page) {
  const auto& m = w.Map(page);
  for (int y = 0; y < w.Height(); ++y)
    for (int x = 0; x < w.Width(); ++x)
      if ((x == 0 || y == 0 || x == w.Width() - 1 || y == w.Height() - 1) && m[y * w.Width() + x])
        return false;
  return true;
}

long Sum(const std::vector<std::int32_t>& m) { return std::accumulate(m.begin(), m.end(), 0L); }

TEST(Water, DropsAtTheCornersTouchOnlyInteriorPoints) {
  RippleWater w;
  w.SetSize(40, 40);
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 39}, {39, 39}, {20, 60}}) w.Drop(x, y, 15, 300, 0);
  EXPECT_TRUE(BorderIsZero(w, 0));
  EXPECT_GT(Sum(w.Map(0)), 0);
  EXPECT_EQ(Sum(w.Map(1)), 0);
}

TEST(Water, DropIsTheDiscOfItsRadius) {
  RippleWater w;
  w.SetSize(40, 40);
  // Offsets run from -r up to, not including, r: radius 2 is the 3 x 3 block
  // around the centre.
  w.Drop(20, 20, 2, 5, 1);
  const auto& b = w.Map(1);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      EXPECT_EQ(b[y * 40 + x], (x >= 19 && x <= 21 && y >= 19 && y <= 21) ? 5 : 0) << x << "," << y;
  EXPECT_EQ(Sum(w.Map(0)), 0);
}

TEST(Water, RandomDropFitsWholeOrIsSkipped) {
  RippleWater w;
  w.Drop(-1, -1, 3, 7, 0);  // no maps yet: nothing, no fault
  w.SetSize(40, 40);
  for (int i = 0; i < 50; ++i) w.Drop(-1, -1, 3, 1, 0);
  EXPECT_EQ(Sum(w.Map(0)), 50 * 25);  // 25 points in a disc of radius 3, each whole
  EXPECT_TRUE(BorderIsZero(w, 0));
  // 31 = 2 * 15 + 1: no place fits the disc; no division by zero either.
  w.SetSize(31, 31);
  w.Drop(-1, 10, 15, 300, 0);
  w.Drop(10, -1, 15, 300, 0);
  EXPECT_EQ(Sum(w.Map(0)), 0);
}

TEST(Water, WaveStepWorkedByHand) {
  RippleWater w;
  w.SetSize(5, 5);
  auto at = [](int x, int y) { return y * 5 + x; };
  w.Map(1)[at(2, 2)] = 64;  // the map read
  w.Map(0)[at(2, 2)] = 8;   // the map written: heights of the step before
  w.Map(0)[at(1, 1)] = -984;
  w.CalcWater(0, 8);
  const auto& a = w.Map(0);
  // Around the centre: 64 / 4 = 16, less 16 >> 8 = 0.
  for (auto [x, y] : {std::pair{2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}})
    EXPECT_EQ(a[at(x, y)], 16) << x << "," << y;
  EXPECT_EQ(a[at(1, 1)], 997);  // d = 16 + 984 = 1000, less 1000 >> 8 = 3
  EXPECT_EQ(a[at(2, 2)], -7);   // d = 0 - 8, less -8 >> 8 = -1 (arithmetic shift)
  EXPECT_TRUE(BorderIsZero(w, 0));
  EXPECT_EQ(w.Map(1)[at(2, 2)], 64);  // the read map is left alone
}

TEST(Water, RenderShiftsAndShadesBySlope) {
  const int W = 6, H = 6;
  std::vector<std::uint32_t> source(W * H), target(W * H, 0x12345678u);
  for (int i = 0; i < W * H; ++i) source[i] = Bgr(100 + i, 100 + i, 100 + i);
  RippleWater w;
  w.SetSize(W, H);
  const int i = 2 * W + 2;
  w.Map(0)[i] = 16;
  w.Map(0)[1 * W + 4] = 8 * 100;  // a slope that points far outside the image
  w.RenderShaded(source.data(), target.data());
  // At the bump both slopes are 16: two rows and two columns on, darkened by 16.
  EXPECT_EQ(target[i], RippleWater::Shade(source[i + 2 * W + 2], 16) | 0xFF000000u);
  // Left of it the surface rises: two columns back, brightened.
  EXPECT_EQ(target[i - 1], RippleWater::Shade(source[i - 3], -16) | 0xFF000000u);
  // Flat water shows the source as it is.
  EXPECT_EQ(target[3 * W + 4], source[3 * W + 4] | 0xFF000000u);
  // Outside the image and on the border the target keeps what it held.
  EXPECT_EQ(target[1 * W + 4], 0x12345678u);
  EXPECT_EQ(target[0], 0x12345678u);
  EXPECT_EQ(target[W * H - 1], 0x12345678u);

  // A frame reads map 0 and steps the pages in turn.
  EXPECT_EQ(w.Page(), 0);
  w.Render(source.data(), target.data());
  EXPECT_EQ(w.Page(), 1);
  w.Render(source.data(), target.data());
  EXPECT_EQ(w.Page(), 0);
}

bool TextShown(const AboutBox& f) {
  return !f.contactLabel->isHidden() && !f.versionLabel->isHidden() && !f.productLabel->isHidden() &&
         !f.text->isHidden();
}

TEST(AboutBox, NameVersionAndContactLink) {
  const PluginHost none;
  AboutBox f(none);
  EXPECT_EQ(f.windowTitle(), QString("О программе"));
  EXPECT_EQ(f.productLabel->text(), QString("Mirabar"));
  EXPECT_TRUE(f.productLabel->font().bold());
  EXPECT_EQ(f.versionLabel->text(), GetVersionString());
  EXPECT_TRUE(f.text->isReadOnly());
  EXPECT_FALSE(f.WaterActive());
  EXPECT_FALSE(f.rippleTimer->isActive());
  UrlRecorder recorder("mailto");
  f.show();
  QTest::mouseClick(f.contactLabel, Qt::LeftButton);
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_EQ(recorder.urls[0].scheme(), QString("mailto"));
  EXPECT_TRUE(recorder.urls[0].path().contains('@'));
  EXPECT_EQ(recorder.urls[0].path(), f.contactLabel->text());
}

TEST(AboutBox, DoubleClickOnThePanelALabelOrTheMemoToggles) {
  const PluginHost none;
  AboutBox f(none);
  f.show();
  QWidget* targets[] = {f.panel, f.text->viewport(), f.versionLabel, f.productLabel, f.panel};
  bool on = false;
  for (QWidget* w : targets) {
    QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(2, 2));
    on = !on;
    EXPECT_EQ(f.WaterActive(), on) << w->metaObject()->className();
    EXPECT_EQ(f.rippleTimer->isActive(), on);
    EXPECT_EQ(TextShown(f), !on);
  }
}

TEST(AboutBox, FramesRippleTheCapturedPictureWhereTheMouseWas) {
  const PluginHost none;
  AboutBox f(none);
  f.show();
  f.ToggleWater();
  const QImage captured = f.Frame().copy();
  ASSERT_EQ(captured.size(), f.panel->size());
  ASSERT_EQ(captured.format(), QImage::Format_RGB32);
  const int H = captured.height();
  // Panel rows run down, the bitmap's up.
  f.OnPanelMouseDown(200, 40);
  EXPECT_GT(f.water.Map(0)[(H - 40) * f.water.Width() + 200], 0);
  for (int i = 0; i < 6; ++i) f.OnRippleTick();
  EXPECT_TRUE(f.rippleTimer->isActive());
  EXPECT_NE(f.Frame(), captured);
  // The border is never written: it shows the picture.
  EXPECT_EQ(f.Frame().pixel(0, 0), captured.pixel(0, 0));
  // The panel draws the frame upright.
  const QImage drawn = f.panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(drawn, f.Frame().mirrored(false, true));
}

TEST(AboutBox, ClosingStopsTheRippleAndTheNextOpeningShowsTheText) {
  const PluginHost none;
  AboutBox f(none);
  f.show();
  f.ToggleWater();
  ASSERT_TRUE(f.WaterActive());
  QTest::keyClick(&f, Qt::Key_Escape);
  EXPECT_FALSE(f.isVisible());
  EXPECT_FALSE(f.WaterActive());
  EXPECT_FALSE(f.rippleTimer->isActive());
  f.show();
  EXPECT_TRUE(TextShown(f));
  EXPECT_FALSE(f.WaterActive());
  // The maps stay, at the size of the last start.
  EXPECT_EQ(f.water.Width(), f.panel->width());
}

}  // namespace

namespace {

// The box names exactly the plug-ins the program bound, nothing the build lacks.
TEST(AboutBoxText, NamesOnlyTheBoundPlugIns) {
  PluginHost host;
  EXPECT_FALSE(AboutBox::AboutText(host).contains("Источники данных"));
  const int source = host.BindSourceForTest(
      [](TSourceInfo* info) {
        return info->Kind = kSourceKind, info->Name = const_cast<char*>("Only Source"), 1;
      },
      [](int, void*) -> void* { return nullptr; });
  ASSERT_GE(source, 0);
  const QString text = AboutBox::AboutText(host);
  EXPECT_TRUE(text.contains("Источники данных: Only Source.")) << text.toStdString();
  EXPECT_FALSE(text.contains("MetaStock"));
}

}  // namespace
