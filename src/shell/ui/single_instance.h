// One running copy: the first start listens on a local socket of this user
// (one per settings directory); a second start hands its packet path to the
// first and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace tazlon {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(const QString& key, QObject* parent = nullptr);
  // True when another copy took `packetPath` (this copy should end).
  bool HandOver(const QString& packetPath);
  // Starts listening; false when the socket could not be made.
  bool Listen();
  QString serverName() const { return m_name; }

 signals:
  // Another start asked to come forward, with its packet path (may be empty).
  void activated(const QString& packetPath);

 private:
  QString m_name;
  QLocalServer m_server;
};

// The server name for a settings directory.
QString InstanceName(const QString& settingsDir);

}  // namespace tazlon
