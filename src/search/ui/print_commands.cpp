/*
 * Turns the message on screen into a PrintItem and hands it to PrintMessages when the print
 * command runs. The item takes its text and fields from the view and the display, so it prints
 * what is shown; the session adds the board's name and the code pages.
 */
#include "search/ui/print_commands.h"

#include "core/commands.h"
#include "core/cp1252.h"
#include "core/settings.h"
#include "packet/packet_session.h"
#include "packet/packet_tables.h"
#include "search/ui/print_message.h"
#include "view/ui/message_display.h"
#include "view/ui/message_view.h"

namespace tazlon {

PrintItem ShownPrintItem(const MessageDisplay& display, const MessageView& view,
                         const MessageSource& source, int packetCodePage, int displayCodePage,
                         const PacketTables* tables) {
  PrintItem item;
  item.fields = display.fields();
  item.source = source;
  item.text = view.model().text();
  item.packetCodePage = packetCodePage;
  item.glyphCodePage = displayCodePage;
  // A current board's UTF-8 message may reach the view as UTF-8.
  if (tables && !display.fromArchive() && display.messageIndex() >= 0) {
    // Both conditions are needed: the packet's record must mark the message as UTF-8, and the text
    // in the view must itself be UTF-8. Without tables the item stays in the code page.
    const MessageExtra* extra = ExtraOf(*tables, display.messageIndex());
    item.utf8 = extra && extra->utf8 && IsUtf8(item.text);
  }
  // A folder's UTF-8 message is shown as UTF-8 (the record said so), and it
  // came from the board its record names, not necessarily the open one.
  if (display.fromArchive()) {
    item.utf8 = view.model().layout().utf8;
    // The name is left empty on purpose: the cut line of the printed header falls back to the id
    // only when bbsName is empty.
    if (!display.archivedBoard().empty()) item.source = {{}, display.archivedBoard()};
  }
  return item;
}

void RegisterPrintCommands(CommandRegistry& registry, CommandHost& host, MessageView& view,
                           MessageDisplay& display, PacketSession& session) {
  registry.Register(
      cmd::kPrint,
      {[&host, &view, &display, &session](int) {
         if (!display.shown()) return;
         MessageSource source;
         source.bbsName = session.tables().facts.bbsName;
         source.bbsId = session.bbsId();
         // Null without an open packet, so a message index is never looked up then.
         const PacketTables* tables = session.packetOpen() ? &session.tables() : nullptr;
         const std::vector<PrintItem> items{ShownPrintItem(
             display, view, source, session.tables().codePage, session.displayCodePage(), tables)};
         PrintSettings settings;
         settings.displayFont = host.settings().printFnt != 0;
         settings.viewFont = host.settings().viewFont;
         PrintMessages(host.dialogParent(), items, settings, host.prompter());
         // Reached after every outcome of PrintMessages, cancelled and failed jobs included.
         host.UpdateMenus();
       },
       [&display] { return display.shown(); }});
}

}  // namespace tazlon
