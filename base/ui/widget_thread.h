// Whether widgets may be made here: a QApplication exists and this is its
// thread. A plug-in's dialog command asks first, and shows nothing (the
// command returns 0 / null) when it may not.
#ifndef MIRABAR_BASE_UI_WIDGET_THREAD_H
#define MIRABAR_BASE_UI_WIDGET_THREAD_H

#include <QApplication>
#include <QThread>

inline bool OnWidgetThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
}

#endif
