/*
 * Captions every ODBC-source message box with the source's name and leaves the rest to
 * ShowCaptionedMessage.
 */
#include "plugins/source/odbc/ui/odbc_dialog_support.h"

#include <QApplication>
#include <QThread>

namespace odbc {

int ShowOdbcMessage(QWidget* owner, const QString& text, MsgKind kind) {
  return ShowCaptionedMessage(owner, QStringLiteral("ODBC Source"), text, kind);
}

}  // namespace odbc
