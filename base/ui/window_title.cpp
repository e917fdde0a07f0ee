#include "base/ui/window_title.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace {

// Room for the title bar's buttons (close, maximise, minimise) and its margins.
constexpr int kTitleBarButtons = 3 * 32 + 2 * 16;

// An explicit minimum width replaces the layout's, so it covers both.
void FitTitle(QWidget* w) {
  int need = TitleBarWidth(w);
  if (QLayout* layout = w->layout()) need = std::max(need, layout->totalMinimumSize().width());
  w->setMinimumWidth(need);
}

class TitleWatcher : public QObject {
 public:
  explicit TitleWatcher(QWidget* window) : QObject(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::FontChange)
      FitTitle(static_cast<QWidget*>(watched));
    return false;
  }
};

}  // namespace

int TitleBarWidth(const QWidget* window) {
  QString title = window->windowTitle();
  const QString app = QGuiApplication::applicationDisplayName();
  if (!app.isEmpty() && title != app) title += QStringLiteral(" — ") + app;
  // Title bars commonly use a bold face of the desktop's font.
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtons;
}

void KeepTitleWhole(QWidget* window) {
  window->installEventFilter(new TitleWatcher(window));
  FitTitle(window);
}
