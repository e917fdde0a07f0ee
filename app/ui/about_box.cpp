#include "about_box.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "program_paths.h"

// ---------------------------------------------------------------- RippleWater

void RippleWater::SetSize(int width, int height) {
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
  const std::size_t n = static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight);
  FMapA.assign(n, 0);
  FMapB.assign(n, 0);
  FPage = 0;
}

void RippleWater::Clear() {
  std::fill(FMapA.begin(), FMapA.end(), 0);
  std::fill(FMapB.begin(), FMapB.end(), 0);
}

void RippleWater::Drop(int x, int y, int radius, int strength, int page) {
  if (FMapA.empty()) return;
  // A random place must leave the whole disc inside; where no place does
  // (a map of 2r + 1 or less), there is no drop rather than a division by 0.
  auto randomPlace = [&](int size, int& v) {
    const int span = size - 2 * radius - 1;
    if (span <= 0) return false;
    v = static_cast<int>(FRandom() % static_cast<unsigned>(span)) + radius + 1;
    return true;
  };
  if (x < 0 && !randomPlace(FWidth, x)) return;
  if (y < 0 && !randomPlace(FHeight, y)) return;
  std::vector<std::int32_t>& map = Map(page);
  const int r2 = radius * radius;
  for (int dy = std::max(-radius, 1 - y); dy < std::min(radius, FHeight - 1 - y); ++dy)
    for (int dx = std::max(-radius, 1 - x); dx < std::min(radius, FWidth - 1 - x); ++dx)
      if (dx * dx + dy * dy < r2) map[(y + dy) * FWidth + (x + dx)] += strength;
}

void RippleWater::CalcWater(int page, int damping) {
  std::vector<std::int32_t>& w = page == 0 ? FMapA : FMapB;
  const std::vector<std::int32_t>& r = page == 0 ? FMapB : FMapA;
  const int W = FWidth;
  for (int y = 1; y < FHeight - 1; ++y) {
    for (int x = 1; x < W - 1; ++x) {
      const int i = y * W + x;
      const std::int32_t sum = r[i - W] + r[i + W] + r[i - 1] + r[i + 1] + r[i - W - 1] +
                               r[i - W + 1] + r[i + W - 1] + r[i + W + 1];
      const std::int32_t d = (sum >> 2) - w[i];
      w[i] = d - (d >> damping);
    }
  }
}

void RippleWater::RenderShaded(const std::uint32_t* source, std::uint32_t* target) const {
  const std::vector<std::int32_t>& a = FMapA;
  const int W = FWidth;
  const std::int64_t size = static_cast<std::int64_t>(W) * FHeight;
  for (int y = 1; y < FHeight - 1; ++y) {
    for (int x = 1; x < W - 1; ++x) {
      const int i = y * W + x;
      const std::int32_t xs = a[i] - a[i + 1];
      const std::int32_t ys = a[i] - a[i + W];
      const std::int64_t k = i + static_cast<std::int64_t>(W) * (ys >> 3) + (xs >> 3);
      // The image format wants its fourth byte set.
      if (k > 0 && k < size) target[i] = Shade(source[k], xs) | 0xFF000000u;
    }
  }
}

std::uint32_t RippleWater::Shade(std::uint32_t pixel, int amount) {
  std::uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const std::int64_t c = (pixel >> shift) & 0xFF;
    out |= static_cast<std::uint32_t>(std::clamp<std::int64_t>(c - amount, 0, 255)) << shift;
  }
  return out;
}

void RippleWater::Render(const std::uint32_t* source, std::uint32_t* target) {
  RenderShaded(source, target);
  CalcWater(FPage, FDamping);
  FPage = 1 - FPage;
}

// ---------------------------------------------------------------- AboutBox

namespace {

constexpr const char* kContactAddress = "mirabar@example.org";

QLabel* PlainLabel(QWidget* parent, const QString& text, const QRect& place) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(place);
  return l;
}

// A few daily candles: what the program keeps.
QPixmap AboutPicture() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(232, 238, 248));
  p.setPen(QColor(90, 110, 140));
  p.drawRoundedRect(QRectF(0.5, 0.5, 63, 63), 8, 8);
  const struct {
    int low, open, close, high;
  } candles[] = {{44, 40, 30, 26}, {36, 32, 38, 46}, {40, 36, 24, 18}, {30, 26, 16, 10}};
  for (int i = 0; i < 4; ++i) {
    const int x = 12 + i * 13;
    const auto& c = candles[i];
    const bool up = c.close < c.open;  // screen rows grow downwards
    p.setPen(QColor(50, 60, 80));
    p.drawLine(x + 3, c.high, x + 3, c.low);
    p.setBrush(up ? QColor(60, 150, 90) : QColor(200, 70, 60));
    p.drawRect(QRect(x, std::min(c.open, c.close), 6, std::abs(c.open - c.close)));
  }
  return pm;
}

}  // namespace

QString AboutBox::ContactLink() { return QString("mailto:") + kContactAddress; }

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle("О программе");
  setFixedSize(400, 250);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget;
  Panel1->setAutoFillBackground(true);
  Panel1->setMouseTracking(true);
  outer->addWidget(Panel1);

  Image1 = new QLabel(Panel1);
  Image1->setPixmap(AboutPicture());
  Image1->setGeometry(16, 16, 64, 64);
  Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
  Label3 = PlainLabel(Panel1, "Mirabar", QRect(96, 14, 288, 30));
  QFont bold = Label3->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 6);
  Label3->setFont(bold);
  Label2 = PlainLabel(Panel1, GetVersionString(), QRect(96, 46, 288, 18));
  Label1 = PlainLabel(Panel1, kContactAddress, QRect(96, 66, 288, 18));
  QFont link = Label1->font();
  link.setUnderline(true);
  Label1->setFont(link);
  QPalette linkColour = Label1->palette();
  linkColour.setColor(QPalette::WindowText, linkColour.color(QPalette::Link));
  Label1->setPalette(linkColour);
  Label1->setCursor(Qt::PointingHandCursor);
  Label1->adjustSize();

  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setGeometry(16, 96, 368, 138);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette face = Memo1->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  Memo1->setPalette(face);
  Memo1->setPlainText(
      "Mirabar загружает и обновляет исторические котировки биржевых инструментов, хранит их "
      "в текстовых файлах (CSV) и в формате MetaStock и конвертирует данные из одного формата "
      "в другой.\n\n"
      "Источники данных: Finam, Google Finance, Yahoo Finance, Украинская биржа, NASDAQ, RTS, "
      "текстовые файлы, файлы истории MetaTrader 4, таблицы баз данных ODBC.");

  Timer1 = new QTimer(this);
  Timer1->setInterval(16);  // about one frame per screen refresh
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  for (QObject* o : {static_cast<QObject*>(Panel1), static_cast<QObject*>(Label1),
                     static_cast<QObject*>(Label2), static_cast<QObject*>(Label3),
                     static_cast<QObject*>(Memo1->viewport())})
    o->installEventFilter(this);
}

void AboutBox::ShowText(bool on) {
  // The captured picture holds them while the water runs.
  for (QWidget* w : {static_cast<QWidget*>(Image1), static_cast<QWidget*>(Label1),
                     static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
                     static_cast<QWidget*>(Memo1)})
    w->setVisible(on);
}

void AboutBox::ToggleWater() {
  if (FWaterActive) {
    ShowText(true);
    Panel1->update();
    Timer1->stop();
    FWaterActive = false;
    FSourcePixels = QImage();
    FTargetPixels = QImage();
    return;
  }
  QImage shot = Panel1->grab().toImage();
  if (shot.size() != Panel1->size()) shot = shot.scaled(Panel1->size());
  // Rows bottom-up, as the water sees them; the frame is flipped back when drawn.
  FSourcePixels = shot.convertToFormat(QImage::Format_RGB32).mirrored(false, true);
  // The pixels the water never writes (the border) show the picture.
  FTargetPixels = FSourcePixels.copy();
  FBitmapHeight = FSourcePixels.height();
  FWater.SetSize(FSourcePixels.width(), FSourcePixels.height());
  ShowText(false);
  Panel1->update();
  Timer1->start();
  FWater.Clear();
  FWaterActive = true;
}

void AboutBox::Timer1Timer() {
  Timer1->stop();
  if (!FWaterActive) return;
  FWater.Render(reinterpret_cast<const std::uint32_t*>(FSourcePixels.constBits()),
                reinterpret_cast<std::uint32_t*>(FTargetPixels.bits()));
  Panel1->update();
  Timer1->start();
}

void AboutBox::PaintFrame() {
  QPainter p(Panel1);
  p.translate(0, FTargetPixels.height());
  p.scale(1, -1);
  p.drawImage(0, 0, FTargetPixels);
}

// The panel's rows run downwards, the bitmap's upwards.
void AboutBox::Panel1MouseDown(int x, int y) {
  FWater.Drop(x, FBitmapHeight - y, 15, 300, FWater.Page());
}

void AboutBox::Panel1MouseMove(int x, int y) {
  FWater.Drop(x, FBitmapHeight - y, 8, 20, FWater.Page());
}

void AboutBox::Panel1DblClick() { ToggleWater(); }

void AboutBox::FormClose() {
  if (FWaterActive) ToggleWater();
  Timer1->stop();
}

void AboutBox::FormKeyPress(int key) {
  if (key == Qt::Key_Escape) close();
}

void AboutBox::Label1Click() { QDesktopServices::openUrl(QUrl(ContactLink())); }

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
  const bool panel = watched == Panel1;
  switch (event->type()) {
    case QEvent::MouseButtonDblClick:
      Panel1DblClick();
      return true;
    case QEvent::MouseButtonPress: {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      if (panel) Panel1MouseDown(at.x(), at.y());
      if (watched == Label1 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label1Click();
        return true;
      }
      break;
    }
    case QEvent::MouseMove:
      if (panel) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        Panel1MouseMove(at.x(), at.y());
      }
      break;
    case QEvent::Paint:
      if (panel && FWaterActive) {
        PaintFrame();
        return true;
      }
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    FormKeyPress(event->key());
    return;
  }
  QDialog::keyPressEvent(event);
}

// Closed, not minimised with the main window.
void AboutBox::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) FormClose();
  QDialog::hideEvent(event);
}
