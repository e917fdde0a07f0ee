// Small helpers the ODBC source's dialogs share.
#ifndef MIRABAR_PLUGINS_SOURCE_ODBC_UI_ODBC_DIALOG_SUPPORT_H
#define MIRABAR_PLUGINS_SOURCE_ODBC_UI_ODBC_DIALOG_SUPPORT_H

#include <QString>
#include <string>

#include "base/ui/messages.h"
#include "base/ui/widget_thread.h"

class QWidget;

namespace odbc {

inline QString Qs(const std::string& s) { return QString::fromStdString(s); }

// A message box captioned with the source's name.
int ShowOdbcMessage(QWidget* owner, const QString& text, MsgKind kind);

}  // namespace odbc

#endif
