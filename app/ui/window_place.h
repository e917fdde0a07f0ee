// Where the main window opens: its saved place, kept on a screen that is
// there now (a monitor may have gone since the place was saved).
#ifndef MIRABAR_APP_UI_WINDOW_PLACE_H
#define MIRABAR_APP_UI_WINDOW_PLACE_H

#include <QList>
#include <QRect>

// The saved place moved, and shrunk where it is larger, into the available
// area of the screen it overlaps most; into the first screen's (the primary
// one's) when it overlaps none. Without screens the place stays as saved.
QRect PlaceOnScreens(const QRect& saved, const QList<QRect>& available);

// The available areas of the screens there are now, the primary one first.
QList<QRect> AvailableScreenAreas();

#endif
