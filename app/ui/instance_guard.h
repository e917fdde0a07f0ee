// One interactive program per program folder: a second start on the same
// folder (and so on the same "mb.ini") brings the running window forward and
// ends. The name of the local socket comes from the folder's canonical path,
// so the folder reached by another path is still the same folder.
//
// The socket lives where only this user can make entries ($XDG_RUNTIME_DIR,
// else a folder of the user's with mode 0700), and only a socket of this
// user's found there is ever asked: nobody else can take the start over or
// switch the guard off.
#ifndef MIRABAR_APP_UI_INSTANCE_GUARD_H
#define MIRABAR_APP_UI_INSTANCE_GUARD_H

#include <sys/types.h>
#include <unistd.h>

#include <QLocalServer>
#include <QString>
#include <functional>

class InstanceGuard {
 public:
  explicit InstanceGuard(const QString& programDir, uid_t user = ::getuid());

  // True when a program runs on this folder already and has been asked to
  // show its window: this start then ends. Otherwise this start becomes the
  // one that later starts ask (a socket left by a killed program is taken over).
  bool HandOverToRunning();
  // Called on the UI thread when a later start asks for the window.
  void SetOnActivate(std::function<void()> onActivate) { onActivate_ = std::move(onActivate); }

  // The socket's path for a program folder: per canonical path, in the
  // user's private folder. Empty when the user has no such folder (the guard
  // then stays off and every start runs).
  static QString ServerName(const QString& programDir, uid_t user = ::getuid());
  // $XDG_RUNTIME_DIR when it is a private folder of the user's; otherwise
  // "mirabar" in $XDG_CACHE_HOME (or ~/.cache), made with mode 0700.
  static QString PrivateFolder(uid_t user = ::getuid());

 private:
  void OnConnection();
  // Whatever is at the name and is not a socket of the user's is removed.
  bool RunningSocketIsOurs();

  QString name_;
  uid_t user_;
  QLocalServer server_;
  std::function<void()> onActivate_;
};

#endif
