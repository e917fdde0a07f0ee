// The line that shows the current step of start-up or of a reload.
#ifndef MIRABAR_APP_UI_STATUS_LINE_H
#define MIRABAR_APP_UI_STATUS_LINE_H

#include <QString>

class QLabel;

// The label that shows the current step; null when nothing shows progress
// (start-up with "/silent").
extern QLabel* StatusLabel;

// Shows text in StatusLabel (when there is one) at once, while the caller
// keeps the UI thread busy.
void ShowStatus(const QString& text);

#endif
