/*
 * A fixed 299 by 150 frameless window that stays on top, centred in the primary screen's free
 * area. It shows a title, a start-up line, an empty status label for callers to fill and the
 * version text, each at a fixed spot over a painted gradient with a border and a small bar chart.
 */
#include "app/ui/splash_screen.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "app/engine/program_paths.h"

namespace {
// Plain text, so no label text is read as rich text. Vertical centring is always added to the
// given horizontal alignment.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& place, int pointSize, bool bold,
                  const QColor& color, Qt::Alignment align = Qt::AlignLeft) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(place);
  QFont f = l->font();
  f.setPointSize(pointSize);
  f.setBold(bold);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setAlignment(align | Qt::AlignVCenter);
  return l;
}
}  // namespace

SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setFixedSize(299, 150);
  MakeLabel(this, "Mirabar", QRect(16, 14, 267, 40), 22, true, QColor(20, 40, 90));
  MakeLabel(this, "ЗАПУСК ПРОГРАММЫ ...", QRect(16, 60, 267, 20), 9, false, Qt::black);
  statusLabel = MakeLabel(this, QString(), QRect(16, 90, 267, 18), 7, true, QColor(128, 0, 0));
  versionLabel =
      MakeLabel(this, GetVersionString(), QRect(8, 128, 283, 18), 7, false, Qt::gray, Qt::AlignRight);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void SplashScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, width(), height());
  g.setColorAt(0, QColor(236, 242, 250));
  g.setColorAt(1, QColor(178, 198, 226));
  p.fillRect(rect(), g);
  p.setPen(QColor(90, 110, 140));
  // The rectangle is shrunk by one pixel on the right and bottom so the one-pixel border falls
  // inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  // A stylised bar chart: what the program keeps.
  const int base = 118, heights[] = {14, 22, 18, 30, 26, 38, 34, 44};
  // Bars are 7 pixels wide, one every 11 pixels from x 200, all standing on y 118. The last bar
  // spans x 277 to 283, and the tallest reaches up to y 74.
  for (int i = 0; i < 8; ++i)
    p.fillRect(QRect(200 + i * 11, base - heights[i], 7, heights[i]), QColor(70, 100, 160, 90));
}
