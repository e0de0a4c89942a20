#include "shell/ui/single_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalSocket>

namespace tazlon {

QString InstanceName(const QString& settingsDir) {
  const QByteArray hash =
      QCryptographicHash::hash(settingsDir.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
  return QStringLiteral("tazlon-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent), m_name(key) {
  // Only this user may talk to the first copy.
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = m_server.nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QLocalSocket::readyRead, this, [this, s] {
        if (!s->canReadLine()) return;
        // One line: the packet path (UTF-8), nothing else is taken.
        const QString path = QString::fromUtf8(s->readLine(4096)).trimmed();
        // Let the second start go before this copy gets busy with the packet.
        s->disconnectFromServer();
        QMetaObject::invokeMethod(
            this, [this, path] { emit activated(path); }, Qt::QueuedConnection);
      });
    }
  });
}

bool SingleInstance::HandOver(const QString& packetPath) {
  QLocalSocket socket;
  socket.connectToServer(m_name);
  if (!socket.waitForConnected(1000)) return false;
  socket.write(packetPath.toUtf8() + '\n');
  socket.waitForBytesWritten(1000);
  socket.waitForDisconnected(1000);
  return true;
}

bool SingleInstance::Listen() {
  if (m_server.listen(m_name)) return true;
  // A socket left behind by a copy that died.
  QLocalServer::removeServer(m_name);
  return m_server.listen(m_name);
}

}  // namespace tazlon
