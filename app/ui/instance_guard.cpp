/*
 * Keeps one running program per program folder by means of a local socket whose name comes from
 * the folder. The constructor computes the name once. HandOverToRunning either sends "show\n" to a
 * socket of this user's already at that name, or starts listening there itself. Later connections
 * go through OnConnection, which calls the activation callback when the request line matches. An
 * empty name, when no private folder can be had, keeps the guard off.
 */
#include "app/ui/instance_guard.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <cstdio>
#include <cstdlib>

#include "base/owner_check.h"

namespace {

// Limit for both connecting to the running program and flushing the request.
constexpr int kWaitMs = 2000;
const QByteArray kShowRequest = "show\n";

bool IsPrivate(const std::string& folder, uid_t user) {
  struct stat st {};
  // lstat judges a symlink itself rather than its target, and an empty path is refused before the
  // call.
  return !folder.empty() && ::lstat(folder.c_str(), &st) == 0 && IsPrivateFolder(st, user);
}

}  // namespace

InstanceGuard::InstanceGuard(const QString& programDir, uid_t user)
    : name_(ServerName(programDir, user)), user_(user) {
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { OnConnection(); });
}

QString InstanceGuard::PrivateFolder(uid_t user) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Only an absolute runtime path that passes the privacy check is used; otherwise a folder under
  // the cache is made.
  if (runtime && runtime[0] == '/' && IsPrivate(runtime, user))
    return QDir::cleanPath(QFile::decodeName(runtime));
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  if (cache && cache[0] == '/')
    base = cache;
  else if (home && home[0] == '/')
    base = std::string(home) + "/.cache";
  else
    return {};
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/mirabar";
  std::string error;
  // On failure the reason goes to stderr and the empty result turns the guard off.
  if (!EnsurePrivateFolder(folder, user, &error)) {
    std::fprintf(stderr, "mb: %s\n", error.c_str());
    return {};
  }
  return QFile::decodeName(folder.c_str());
}

QString InstanceGuard::ServerName(const QString& programDir, uid_t user) {
  const QString folder = PrivateFolder(user);
  if (folder.isEmpty()) return {};
  const QFileInfo dir(programDir);
  // The canonical path resolves symlinks and "..", so two routes to one folder give one name; a
  // folder that does not exist falls back to its absolute path.
  const QString path = dir.exists() ? dir.canonicalFilePath() : dir.absoluteFilePath();
  const QByteArray hash =
      QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
  return folder + QStringLiteral("/mirabar-") + QString::fromLatin1(hash);
}

bool InstanceGuard::RunningSocketIsOurs() {
  const QByteArray path = QFile::encodeName(name_);
  struct stat st {};
  // Nothing at the name: false, and nothing is removed.
  if (::lstat(path.constData(), &st) != 0) return false;
  if (S_ISSOCK(st.st_mode) && st.st_uid == user_) return true;
  ::unlink(path.constData());
  return false;
}

bool InstanceGuard::HandOverToRunning() {
  if (name_.isEmpty()) {
    std::fprintf(stderr, "mb: no private folder for the running-program guard; it is off\n");
    return false;
  }
  if (RunningSocketIsOurs()) {
    QLocalSocket running;
    running.connectToServer(name_);
    // No answer within kWaitMs falls through to listening, as if no program ran.
    if (running.waitForConnected(kWaitMs)) {
      running.write(kShowRequest);
      running.waitForBytesWritten(kWaitMs);
      running.disconnectFromServer();
      return true;
    }
  }
  // The socket is restricted to this user.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name_)) {
    // Nobody answered: the socket is a killed program's leftover.
    QLocalServer::removeServer(name_);
    server_.listen(name_);
  }
  return false;
}

void InstanceGuard::OnConnection() {
  // Drains every pending connection, since one signal may stand for several.
  while (QLocalSocket* later = server_.nextPendingConnection()) {
    // Each socket deletes itself once its peer disconnects.
    QObject::connect(later, &QLocalSocket::disconnected, later, &QObject::deleteLater);
    auto read = [this, later] {
      // Waits for a whole line; a partial one is left for the next readyRead.
      if (!later->canReadLine()) return;
      // A line other than the request is ignored, but the connection is still closed.
      if (later->readLine() == kShowRequest && onActivate_) onActivate_();
      later->disconnectFromServer();
    };
    QObject::connect(later, &QLocalSocket::readyRead, later, read);
    read();  // the request may have been read with the connection
  }
}
