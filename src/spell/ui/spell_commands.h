// The spell checker's place in the main window: the dictionary `SpellLang`
// names is opened when the commands are registered and closed with the window;
// Set > "&Update Dict..." (134) merges a dictionary's added words.
#pragma once

namespace tazlon {
class CommandHost;
class CommandRegistry;
}  // namespace tazlon

namespace tazlon::spell {

class SpellService;

// Makes the reader's SpellService (owned by host.dialogParent(), so that it
// closes its dictionary when the window goes), opens the dictionary in use and
// registers command 134. Returns the service.
SpellService* RegisterSpellCommands(CommandRegistry& registry, CommandHost& host);

// Command 134: Select Dictionary, then the update of the chosen one; the
// dictionary `SpellLang` names is the one open afterwards.
void UpdateDictionaryCommand(SpellService& service);

}  // namespace tazlon::spell
