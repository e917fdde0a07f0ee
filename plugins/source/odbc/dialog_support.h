// Small helpers the ODBC source's dialogs share.
#ifndef MIRABAR_SOURCE_ODBC_DIALOG_SUPPORT_H
#define MIRABAR_SOURCE_ODBC_DIALOG_SUPPORT_H

#include <QString>
#include <string>

#include "messages.h"

class QWidget;

namespace odbc {

inline QString Qs(const std::string& s) { return QString::fromStdString(s); }

// A message box captioned with the source's name.
int ShowOdbcMessage(QWidget* owner, const QString& text, MsgKind kind);

// True on the UI thread of a widget application: only there may a dialog be
// shown (a host without one gets none).
bool OnWidgetThread();

}  // namespace odbc

#endif
