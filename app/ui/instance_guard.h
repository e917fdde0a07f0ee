// One interactive program per program folder: a second start on the same
// folder (and so on the same "mb.ini") brings the running window forward and
// ends. The name of the local socket comes from the folder's canonical path,
// so the folder reached by another path is still the same folder.
#ifndef MIRABAR_APP_UI_INSTANCE_GUARD_H
#define MIRABAR_APP_UI_INSTANCE_GUARD_H

#include <QLocalServer>
#include <QString>
#include <functional>

class InstanceGuard {
 public:
  explicit InstanceGuard(const QString& programDir);

  // True when a program runs on this folder already and has been asked to
  // show its window: this start then ends. Otherwise this start becomes the
  // one that later starts ask (a socket left by a killed program is taken over).
  bool HandOverToRunning();
  // Called on the UI thread when a later start asks for the window.
  void SetOnActivate(std::function<void()> onActivate) { onActivate_ = std::move(onActivate); }

  // The socket's name for a program folder: per user and per canonical path.
  static QString ServerName(const QString& programDir);

 private:
  void OnConnection();

  QString name_;
  QLocalServer server_;
  std::function<void()> onActivate_;
};

#endif
