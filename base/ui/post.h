// Worker results reach the UI thread as queued calls: the worker never waits
// for the UI. A post to a context object that is gone is dropped.
#ifndef MIRABAR_BASE_UI_POST_H
#define MIRABAR_BASE_UI_POST_H

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>

template <typename F>
void PostToUi(QObject* context, F&& fn) {
  QMetaObject::invokeMethod(context, std::forward<F>(fn), Qt::QueuedConnection);
}

#endif
