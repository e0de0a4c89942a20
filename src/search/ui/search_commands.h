// Search (80): the packet's Search dialog, one at a time; "&Search" is
// grayed while it is open.
#pragma once

#include <QObject>
#include <QPointer>

#include "core/ui/command_registry.h"
#include "search/ui/find_dialog.h"

namespace tazlon {

class PacketSession;

class SearchCommands : public QObject {
  Q_OBJECT
 public:
  SearchCommands(CommandHost& host, PacketSession& session, QObject* parent = nullptr);

  void Register(CommandRegistry& registry);
  // The open Search dialog, or null.
  FindDialog* dialog() const { return m_dialog; }

 private:
  CommandHost& m_host;
  PacketSession& m_session;
  QPointer<FindDialog> m_dialog;
};

}  // namespace tazlon
