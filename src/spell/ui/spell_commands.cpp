#include "spell/ui/spell_commands.h"

#include "core/commands.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/string_table.h"
#include "core/ui/command_registry.h"
#include "core/ui/qt_text.h"
#include "spell/ui/spell_dialogs.h"
#include "spell/ui/spell_editor.h"
#include "spell/update.h"

namespace tazlon::spell {
namespace fs = std::filesystem;

SpellService* RegisterSpellCommands(CommandRegistry& registry, CommandHost& host) {
  auto* service =
      new SpellService(host.prompter(), host.settings(), ProgramDir(), host.dialogParent());
  service->setHelpContext = [&host](int context) { host.SetHelpContext(context); };
  service->OpenCurrent();
  registry.Register(cmd::kUpdateDict, {[service](int) { UpdateDictionaryCommand(*service); }, {}});
  return service;
}

void UpdateDictionaryCommand(SpellService& service) {
  SpellDictionary& dict = service.Dictionary();
  SelectDictionaryDialog choose(ListDictionaries(dict.Dir(), dict.UserDir()),
                                service.dialogParent());
  if (choose.exec() != QDialog::Accepted || choose.chosen().empty()) return;
  const std::string base = fs::path(choose.chosen()).stem().string();

  // The dictionary in use afterwards is the one the settings name, whichever
  // was updated.
  const int current = service.Current();
  const auto& entries = service.Entries();
  const bool named = current >= 1 && current <= static_cast<int>(entries.size());
  const std::string inUse = named ? entries[static_cast<std::size_t>(current - 1)].first : "";
  UpdateDictionary(dict, service.prompter(), &service.waitBox(), base, inUse);
  service.waitBox().CloseWait();
  if (named && !dict.IsOpen()) {
    service.prompter().ErrorBoxStr(static_cast<int>(SpellText::kCannotUse),
                                   entries[static_cast<std::size_t>(current - 1)].second);
  }
  service.NotifyChanged();
}

}  // namespace tazlon::spell
