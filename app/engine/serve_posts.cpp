#include "app/engine/serve_posts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void WaitServingPosts(const std::function<bool()>& done, std::function<void()>& wake) {
  if (done()) return;
  QEventLoop loop;
  QTimer poll;
  auto check = [&] {
    if (done()) loop.quit();
  };
  QObject::connect(&poll, &QTimer::timeout, &loop, check);
  wake = check;
  poll.start(100);
  while (!done()) {
    // Once the application is quitting, event loops return at once: wait
    // for events directly then (the timer above brings one at least).
    if (loop.exec(QEventLoop::ExcludeUserInputEvents) != 0)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  }
  wake = nullptr;
}
