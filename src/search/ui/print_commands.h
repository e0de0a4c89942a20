// Print Msg (76): the shown message through PrintMessages, with the
// settings "PrintFnt" and "ViewFont".
#pragma once

#include <QObject>

#include "core/ui/command_registry.h"
#include "search/print_layout.h"

namespace tazlon {

class MessageDisplay;
class MessageView;
class PacketSession;
struct PacketTables;

// The shown message as it prints: the header panel's fields (long names
// included), the view's text, the board's name. `tables` (may be null) tells
// whether a packet message is a current board's UTF-8 one.
PrintItem ShownPrintItem(const MessageDisplay& display, const MessageView& view,
                         const MessageSource& source, int packetCodePage, int displayCodePage,
                         const PacketTables* tables);

// Registers Print Msg. The view, the shown message and the session outlive
// the registry's handlers.
void RegisterPrintCommands(CommandRegistry& registry, CommandHost& host, MessageView& view,
                           MessageDisplay& display, PacketSession& session);

}  // namespace tazlon
