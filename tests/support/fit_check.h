// Texts a window cuts: every visible label, button, check box, radio button,
// group box title, header section and item-view column of a window and its
// children whose text needs more room than the widget has, in the window's
// present size and fonts. One line per cut text, naming the widget and the
// text, so that a failing test says what to widen.
#ifndef MIRABAR_TESTS_SUPPORT_FIT_CHECK_H
#define MIRABAR_TESTS_SUPPORT_FIT_CHECK_H

#include <QStringList>

class QWidget;

QStringList CutTexts(QWidget* window);

#endif
