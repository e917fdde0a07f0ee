// A button of the main window's toolbar: an image and a hint.
#ifndef MIRABAR_APP_UI_TOOL_BUTTON_H
#define MIRABAR_APP_UI_TOOL_BUTTON_H

#include <QStyle>

class QToolBar;
class QToolButton;

QToolButton* AddToolButton(QToolBar* bar, QStyle::StandardPixmap image, const QString& hint);

#endif
