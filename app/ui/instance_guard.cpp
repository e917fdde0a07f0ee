#include "instance_guard.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>

namespace {

constexpr int kWaitMs = 2000;
const QByteArray kShowRequest = "show\n";

}  // namespace

InstanceGuard::InstanceGuard(const QString& programDir) : name_(ServerName(programDir)) {
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { OnConnection(); });
}

QString InstanceGuard::ServerName(const QString& programDir) {
  const QFileInfo dir(programDir);
  const QString path = dir.exists() ? dir.canonicalFilePath() : dir.absoluteFilePath();
  const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
  return QStringLiteral("mirabar-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool InstanceGuard::HandOverToRunning() {
  QLocalSocket running;
  running.connectToServer(name_);
  if (running.waitForConnected(kWaitMs)) {
    running.write(kShowRequest);
    running.waitForBytesWritten(kWaitMs);
    running.disconnectFromServer();
    return true;
  }
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name_)) {
    // Nobody answered: the socket is a killed program's leftover.
    QLocalServer::removeServer(name_);
    server_.listen(name_);
  }
  return false;
}

void InstanceGuard::OnConnection() {
  while (QLocalSocket* later = server_.nextPendingConnection()) {
    QObject::connect(later, &QLocalSocket::disconnected, later, &QObject::deleteLater);
    auto read = [this, later] {
      if (!later->canReadLine()) return;
      if (later->readLine() == kShowRequest && onActivate_) onActivate_();
      later->disconnectFromServer();
    };
    QObject::connect(later, &QLocalSocket::readyRead, later, read);
    read();  // the request may have been read with the connection
  }
}
