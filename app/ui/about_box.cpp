/*
 * Builds the about dialog from fixed labels, a drawn candle picture and a read-only text naming
 * the bound plug-ins, and runs the water ripple that a double click toggles. RippleWater keeps two
 * height maps used in turn: each Render shades the target from the source through map A, then
 * steps the wave into map page_ from the other map and flips page_. AboutBox feeds it. ToggleWater
 * grabs the panel as a bottom-up RGB32 image and hides the widgets. The event filter turns presses
 * and moves on the panel into drops with y flipped. Each timer tick renders one frame and
 * repaints, and the panel's paint events draw that frame flipped back.
 */
#include "app/ui/about_box.h"

#include "app/engine/plugin_host.h"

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

#include "app/engine/program_paths.h"

// ---------------------------------------------------------------- RippleWater

void RippleWater::SetSize(int width, int height) {
  // Negative sizes become 0, which gives empty maps; Drop refuses them and every loop skips them.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // The product is taken in size_t so that large sizes do not overflow int.
  const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  mapA_.assign(n, 0);
  mapB_.assign(n, 0);
  page_ = 0;
}

void RippleWater::Clear() {
  // Size and page_ are kept; only the heights return to 0.
  std::fill(mapA_.begin(), mapA_.end(), 0);
  std::fill(mapB_.begin(), mapB_.end(), 0);
}

void RippleWater::Drop(int x, int y, int radius, int strength, int page) {
  if (mapA_.empty()) return;
  // A random place must leave the whole disc inside; where no place does
  // (a map of 2r + 1 or less), there is no drop rather than a division by 0.
  auto randomPlace = [&](int size, int& v) {
    // For example, width 400 and radius 15 give span 369, so x falls in 16..384.
    const int span = size - 2 * radius - 1;
    if (span <= 0) return false;
    v = static_cast<int>(random_() % static_cast<unsigned>(span)) + radius + 1;
    return true;
  };
  if (x < 0 && !randomPlace(width_, x)) return;
  if (y < 0 && !randomPlace(height_, y)) return;
  std::vector<std::int32_t>& map = Map(page);
  const int r2 = radius * radius;
  // dx and dy run from -radius to radius-1, clipped to rows 1..height-2 and columns 1..width-2,
  // which are the only cells CalcWater writes. A y of 1, for example, starts dy at 0.
  for (int dy = std::max(-radius, 1 - y); dy < std::min(radius, height_ - 1 - y); ++dy)
    for (int dx = std::max(-radius, 1 - x); dx < std::min(radius, width_ - 1 - x); ++dx)
      if (dx * dx + dy * dy < r2) map[(y + dy) * width_ + (x + dx)] += strength;
}

void RippleWater::CalcWater(int page, int damping) {
  // w holds the heights from two steps back, and they are overwritten in place by the new ones.
  std::vector<std::int32_t>& w = page == 0 ? mapA_ : mapB_;
  const std::vector<std::int32_t>& r = page == 0 ? mapB_ : mapA_;
  const int W = width_;
  for (int y = 1; y < height_ - 1; ++y) {
    for (int x = 1; x < W - 1; ++x) {
      const int i = y * W + x;
      const std::int32_t sum = r[i - W] + r[i + W] + r[i - 1] + r[i + 1] + r[i - W - 1] + r[i - W + 1] +
                               r[i + W - 1] + r[i + W + 1];
      // The eight neighbours summed and divided by four give twice their mean; the old height is
      // subtracted from that.
      const std::int32_t d = (sum >> 2) - w[i];
      // With damping 8, d = 512 becomes 510, and through the arithmetic shift d = -512 becomes
      // -510.
      w[i] = d - (d >> damping);
    }
  }
}

void RippleWater::RenderShaded(const std::uint32_t* source, std::uint32_t* target) const {
  const std::vector<std::int32_t>& a = mapA_;
  const int W = width_;
  // Computed in 64 bits so that the bounds check below cannot overflow.
  const std::int64_t size = static_cast<std::int64_t>(W) * height_;
  for (int y = 1; y < height_ - 1; ++y) {
    for (int x = 1; x < W - 1; ++x) {
      const int i = y * W + x;
      // The slopes to the right neighbour and to the next row.
      const std::int32_t xs = a[i] - a[i + 1];
      const std::int32_t ys = a[i] - a[i + W];
      // i moves by an eighth of each slope. For example, xs 16 and ys -8 move two pixels right and
      // one row back.
      const std::int64_t k = i + static_cast<std::int64_t>(W) * (ys >> 3) + (xs >> 3);
      // The image format wants its fourth byte set.
      if (k > 0 && k < size) target[i] = Shade(source[k], xs) | 0xFF000000u;
    }
  }
}

std::uint32_t RippleWater::Shade(std::uint32_t pixel, int amount) {
  std::uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    // The subtraction is done in 64 bits, so no amount overflows before the clamp. For example,
    // 0x00808080 with amount 16 gives 0x00707070, and with amount -200 each byte clamps at 255.
    const std::int64_t c = (pixel >> shift) & 0xFF;
    out |= static_cast<std::uint32_t>(std::clamp<std::int64_t>(c - amount, 0, 255)) << shift;
  }
  return out;
}

void RippleWater::Render(const std::uint32_t* source, std::uint32_t* target) {
  // The frame shows map A before the step. The flip makes the next step write the other map.
  RenderShaded(source, target);
  CalcWater(page_, damping_);
  page_ = 1 - page_;
}

// ---------------------------------------------------------------- AboutBox

namespace {

constexpr const char* kContactAddress = "mirabar@example.org";

QLabel* PlainLabel(QWidget* parent, const QString& text, const QRect& place) {
  auto* l = new QLabel(text, parent);
  // Plain text, so a name containing markup shows as written.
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
    // The body runs down from the higher of open and close, and its height is their difference.
    p.drawRect(QRect(x, std::min(c.open, c.close), 6, std::abs(c.open - c.close)));
  }
  return pm;
}

}  // namespace

// What the build holds: the stores and sources bound at start-up, by their
// own names, so the box never names a plug-in that is not there.
QString AboutBox::AboutText(const PluginHost& host) {
  QStringList formats, sources;
  // The info records are packed: copy each name pointer out before use.
  for (int i = 0; i < host.FormatCount(); ++i) {
    const char* name = host.FormatInfo(i)->Name;
    formats << QString::fromUtf8(name);
  }
  for (int i = 0; i < host.SourceCount(); ++i) {
    const char* name = host.SourceInfo(i)->Name;
    sources << QString::fromUtf8(name);
  }
  QString text = "Mirabar загружает и обновляет исторические котировки биржевых инструментов.";
  // A section is added only when its list is not empty.
  if (!formats.isEmpty()) text += "\n\nФорматы хранения: " + formats.join(", ") + ".";
  if (!sources.isEmpty()) text += "\n\nИсточники данных: " + sources.join(", ") + ".";
  return text;
}

QString AboutBox::ContactLink() { return QString("mailto:") + kContactAddress; }

AboutBox::AboutBox(const PluginHost& host, QWidget* parent) : QDialog(parent) {
  setWindowTitle("О программе");
  setFixedSize(400, 250);
  auto* outer = new QVBoxLayout(this);
  // Zero margins let the panel fill the dialog, so its grab is the box's whole face.
  outer->setContentsMargins(0, 0, 0, 0);
  panel = new QWidget;
  panel->setAutoFillBackground(true);
  // Mouse tracking lets moves with no button held reach the filter and drop small ripples.
  panel->setMouseTracking(true);
  outer->addWidget(panel);

  image = new QLabel(panel);
  image->setPixmap(AboutPicture());
  image->setGeometry(16, 16, 64, 64);
  // Presses on the picture pass through to the panel beneath, so they make drops too.
  image->setAttribute(Qt::WA_TransparentForMouseEvents);
  productLabel = PlainLabel(panel, "Mirabar", QRect(96, 14, 288, 30));
  QFont bold = productLabel->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 6);
  productLabel->setFont(bold);
  versionLabel = PlainLabel(panel, GetVersionString(), QRect(96, 46, 288, 18));
  contactLabel = PlainLabel(panel, kContactAddress, QRect(96, 66, 288, 18));
  QFont link = contactLabel->font();
  link.setUnderline(true);
  contactLabel->setFont(link);
  QPalette linkColour = contactLabel->palette();
  linkColour.setColor(QPalette::WindowText, linkColour.color(QPalette::Link));
  contactLabel->setPalette(linkColour);
  contactLabel->setCursor(Qt::PointingHandCursor);
  // The label shrinks to its text, so only the address itself takes the click.
  contactLabel->adjustSize();

  text = new QPlainTextEdit(panel);
  text->setGeometry(16, 96, 368, 138);
  text->setReadOnly(true);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette face = text->palette();
  // The memo's base takes the button colour.
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  text->setPalette(face);
  text->setPlainText(AboutText(host));

  rippleTimer = new QTimer(this);
  rippleTimer->setInterval(16);  // about one frame per screen refresh
  connect(rippleTimer, &QTimer::timeout, this, [this] { OnRippleTick(); });
  // A double click on any of these toggles the water. Presses and moves make drops only on the
  // panel itself.
  for (QObject* o : {static_cast<QObject*>(panel), static_cast<QObject*>(contactLabel),
                     static_cast<QObject*>(versionLabel), static_cast<QObject*>(productLabel),
                     static_cast<QObject*>(text->viewport())})
    o->installEventFilter(this);
}

void AboutBox::ShowText(bool on) {
  // The captured picture holds them while the water runs.
  for (QWidget* w : {static_cast<QWidget*>(image), static_cast<QWidget*>(contactLabel),
                     static_cast<QWidget*>(versionLabel), static_cast<QWidget*>(productLabel),
                     static_cast<QWidget*>(text)})
    w->setVisible(on);
}

void AboutBox::ToggleWater() {
  // Stopping shows the widgets again and frees both images.
  if (waterActive_) {
    ShowText(true);
    panel->update();
    rippleTimer->stop();
    waterActive_ = false;
    sourcePixels_ = QImage();
    targetPixels_ = QImage();
    return;
  }
  // The grab happens while the labels are still visible, so they appear in the water's picture.
  QImage shot = panel->grab().toImage();
  // A grab of another size is scaled to the panel, because drops use panel pixels.
  if (shot.size() != panel->size()) shot = shot.scaled(panel->size());
  // Rows bottom-up, as the water sees them; the frame is flipped back when drawn.
  sourcePixels_ = shot.convertToFormat(QImage::Format_RGB32).mirrored(false, true);
  // The pixels the water never writes (the border) show the picture.
  targetPixels_ = sourcePixels_.copy();
  bitmapHeight_ = sourcePixels_.height();
  // The maps are resized to the capture, and each tick then reads and writes images of this same
  // size.
  water.SetSize(sourcePixels_.width(), sourcePixels_.height());
  ShowText(false);
  panel->update();
  rippleTimer->start();
  water.Clear();
  waterActive_ = true;
}

void AboutBox::OnRippleTick() {
  // Stopped while the frame is worked out and restarted afterwards, so a slow frame never has
  // another tick queued behind it.
  rippleTimer->stop();
  // A tick delivered after the water was switched off does nothing.
  if (!waterActive_) return;
  water.Render(reinterpret_cast<const std::uint32_t*>(sourcePixels_.constBits()),
               reinterpret_cast<std::uint32_t*>(targetPixels_.bits()));
  panel->update();
  rippleTimer->start();
}

void AboutBox::PaintFrame() {
  QPainter p(panel);
  // The bottom-up rows are flipped back onto the panel's downward rows.
  p.translate(0, targetPixels_.height());
  p.scale(1, -1);
  p.drawImage(0, 0, targetPixels_);
}

// The panel's rows run downwards, the bitmap's upwards.
void AboutBox::OnPanelMouseDown(int x, int y) { water.Drop(x, bitmapHeight_ - y, 15, 300, water.Page()); }

// A move drops a smaller, weaker disc than a press: radius 8 and strength 20, against 15 and 300.
// With height 250, a point at y 10 lands on row 240. Before the first start the maps are empty, so
// Drop returns. After a stop, drops still land, but the next start clears them.
void AboutBox::OnPanelMouseMove(int x, int y) { water.Drop(x, bitmapHeight_ - y, 8, 20, water.Page()); }

void AboutBox::OnPanelDoubleClick() { ToggleWater(); }

void AboutBox::OnClose() {
  // The water is stopped so that the next opening shows the text.
  if (waterActive_) ToggleWater();
  rippleTimer->stop();
}

void AboutBox::OnKey(int key) {
  if (key == Qt::Key_Escape) close();
}

void AboutBox::OnContactClick() { QDesktopServices::openUrl(QUrl(ContactLink())); }

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
  const bool onPanel = watched == panel;
  switch (event->type()) {
    // Consumed on every watched object, so no watched widget also acts on the double click.
    case QEvent::MouseButtonDblClick:
      OnPanelDoubleClick();
      return true;
    case QEvent::MouseButtonPress: {
      // The position is in the watched object's own coordinates; only the panel's are used for
      // drops.
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      if (onPanel) OnPanelMouseDown(at.x(), at.y());
      // A left press on the address opens the mail link and is consumed. Any other press falls
      // through to the dialog.
      if (watched == contactLabel && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnContactClick();
        return true;
      }
      break;
    }
    case QEvent::MouseMove:
      if (onPanel) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        OnPanelMouseMove(at.x(), at.y());
      }
      break;
    case QEvent::Paint:
      // While the water runs, the panel shows only the frame, and returning true keeps its normal
      // painting out.
      if (onPanel && waterActive_) {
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
    OnKey(event->key());
    return;
  }
  QDialog::keyPressEvent(event);
}

// Closed, not minimised with the main window.
void AboutBox::hideEvent(QHideEvent* event) {
  // A spontaneous hide comes from the window system, as when the main window is minimised. Only a
  // hide the program requests stops the water.
  if (!event->spontaneous()) OnClose();
  QDialog::hideEvent(event);
}
