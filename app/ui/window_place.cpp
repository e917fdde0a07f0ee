/*
 * Fits a saved window rectangle onto the screens' available areas. It picks the area that shares
 * the most surface with the rectangle, shrinks the rectangle to that area's size and moves it
 * inside.
 */
#include "app/ui/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

// A 64-bit product, since multiplying two large int sides could overflow int.
long long Area(const QRect& r) { return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height(); }

}  // namespace

QRect PlaceOnScreens(const QRect& saved, const QList<QRect>& available) {
  if (available.isEmpty()) return saved;
  QRect screen = available.first();
  // Starting at 0 keeps the first area when the rectangle overlaps none.
  long long best = 0;
  for (const QRect& a : available) {
    const long long shared = Area(a.intersected(saved));
    if (shared > best) {
      best = shared;
      screen = a;
    }
  }
  QRect place(saved.topLeft(), saved.size().boundedTo(screen.size()));
  // For example, with an area from 0 to 1919, a width of 800 and a left of 1500, the left moves to
  // 1120.
  place.moveLeft(std::clamp(place.left(), screen.left(), screen.right() + 1 - place.width()));
  place.moveTop(std::clamp(place.top(), screen.top(), screen.bottom() + 1 - place.height()));
  return place;
}

QList<QRect> AvailableScreenAreas() {
  QList<QRect> areas;
  // The primary screen comes first, so a rectangle that lies off every screen lands on the
  // primary.
  if (QScreen* primary = QGuiApplication::primaryScreen()) areas.append(primary->availableGeometry());
  for (QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) areas.append(s->availableGeometry());
  return areas;
}
