/*
 * Shows message boxes under the source's caption and tells whether the calling thread may open
 * widgets.
 */
#include "dialog_support.h"

#include <QApplication>
#include <QThread>

namespace odbc {

int ShowOdbcMessage(QWidget* owner, const QString& text, MsgKind kind) {
  return ShowCaptionedMessage(owner, QStringLiteral("ODBC Source"), text, kind);
}

bool OnWidgetThread() {
  QCoreApplication* app = QCoreApplication::instance();
  // qobject_cast yields null when there is no application object or it is not a QApplication, so a
  // console or GUI-less host gets false.
  return qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
}

}  // namespace odbc
