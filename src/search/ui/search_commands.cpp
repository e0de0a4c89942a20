#include "search/ui/search_commands.h"

#include "core/commands.h"
#include "packet/packet_session.h"

namespace tazlon {

SearchCommands::SearchCommands(CommandHost& host, PacketSession& session, QObject* parent)
    : QObject(parent), m_host(host), m_session(session) {}

void SearchCommands::Register(CommandRegistry& registry) {
  registry.Register(cmd::kSearch, {[this](int) {
                                     if (m_dialog) {
                                       m_dialog->raise();
                                       m_dialog->activateWindow();
                                       return;
                                     }
                                     m_dialog =
                                         new FindDialog(m_host, m_session, m_host.dialogParent());
                                     connect(m_dialog, &FindDialog::closed, this,
                                             [this] { m_host.UpdateMenus(); });
                                     m_dialog->show();
                                     m_host.UpdateMenus();
                                   },
                                   [this] { return m_dialog.isNull(); }});
}

}  // namespace tazlon
