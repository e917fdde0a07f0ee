// The about box, and the water ripple that a double click lets loose on it.
#ifndef MIRABAR_APP_UI_ABOUT_BOX_H
#define MIRABAR_APP_UI_ABOUT_BOX_H

#include <QDialog>
#include <QImage>
#include <cstdint>
#include <random>
#include <vector>

class PluginHost;

class QLabel;
class QPlainTextEdit;
class QTimer;

// Two integer height maps of a water surface and the picture seen through it.
// Pixels are 32-bit: blue in the lowest byte, then green, then red. Rows may
// run either way; the about box keeps them bottom-up, the first row being the
// bottom of the image. All arithmetic is signed 32-bit with arithmetic shifts.
class RippleWater {
 public:
  virtual ~RippleWater() = default;

  // Two maps of width x height heights, all 0; the next step writes map 0.
  void SetSize(int width, int height);
  void Clear();
  // Adds strength to every point of the disc of radius around (x, y) on map
  // page (0 or 1), sparing the outer rows and columns. A negative x or y puts
  // the disc at random where it fits whole; where it cannot fit, or while the
  // maps are empty, nothing happens.
  void Drop(int x, int y, int radius, int strength, int page);
  // One frame: target from source seen through map 0, then one wave step.
  void Render(const std::uint32_t* source, std::uint32_t* target);

  // The wave step: map page takes the next heights from the other map, each
  // new height losing about 1/2^damping of itself.
  void CalcWater(int page, int damping);
  // Every interior pixel of target: the source pixel displaced by an eighth of
  // the slopes of map 0, shaded by its slope to the right; a displaced pixel
  // outside the image leaves the target pixel as it was.
  void RenderShaded(const std::uint32_t* source, std::uint32_t* target) const;
  // Each colour byte of pixel less amount, limited to 0..255; the fourth byte 0.
  static std::uint32_t Shade(std::uint32_t pixel, int amount);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Page() const { return page_; }
  std::vector<std::int32_t>& Map(int page) { return page == 0 ? mapA_ : mapB_; }

 private:
  int width_ = 0;
  int height_ = 0;
  int page_ = 0;
  int damping_ = 8;
  std::vector<std::int32_t> mapA_;
  std::vector<std::int32_t> mapB_;
  std::minstd_rand random_;
};

class AboutBox : public QDialog {
 public:
  // host: the bound plug-ins, which the description names.
  explicit AboutBox(const PluginHost& host, QWidget* parent = nullptr);

  // Starts the ripple when it is off (the box's own picture becomes the water's
  // floor, labels and memo hide), stops it when it runs.
  void ToggleWater();
  void OnPanelDoubleClick();  // also of every label and of the memo
  void OnPanelMouseDown(int x, int y);
  void OnPanelMouseMove(int x, int y);
  void OnRippleTick();    // one frame, never two at a time
  void OnClose();         // the ripple stops; the next opening shows the text
  void OnKey(int key);    // Esc closes
  void OnContactClick();  // writes to the contact address

  bool WaterActive() const { return waterActive_; }
  // The frame drawn while the ripple runs (bottom-up rows).
  const QImage& Frame() const { return targetPixels_; }
  static QString ContactLink();
  // The description with the names of the bound stores and sources.
  static QString AboutText(const PluginHost& host);

  RippleWater water;
  QWidget* panel;
  QLabel* image;
  QLabel* productLabel;  // product name
  QLabel* contactLabel;  // contact link
  QLabel* versionLabel;  // version
  QPlainTextEdit* text;
  QTimer* rippleTimer;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ShowText(bool on);
  void PaintFrame();
  QImage sourcePixels_;  // the captured box, Format_RGB32
  QImage targetPixels_;
  int bitmapHeight_ = 0;  // height of the last capture; 0 before the first
  bool waterActive_ = false;
};

#endif
