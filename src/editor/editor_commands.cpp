#include "editor/editor_commands.h"

namespace tazlon::edcmd {

namespace {

constexpr MenuInfo kMenus[] = {
    {Menu::File, "&File", "EdFile", kHelpFileMenu}, {Menu::Edit, "&Edit", "EdEdit", kHelpEditMenu},
    {Menu::Talk, "&Talk", "EdTalk", kHelpTalkMenu}, {Menu::Music, "&Music", "EdMusic", 0},
    {Menu::Options, "&Options", "EdOptions", 0},    {Menu::Color, "&Color", "EdColor", 0},
    {Menu::Spell, "&Spell", "EdSpell", 0},          {Menu::Help, "&Help", "EdHelp", 0},
};

constexpr CommandInfo kCommands[] = {
    {kSave, Menu::File, "&Save reply", "Ctrl+S"},
    {kInclude, Menu::File, "&Include file...", "", true},
    {kAttach, Menu::File, "&Attach file...", ""},
    {kChangeHeader, Menu::File, "Change &Header...", "", true},
    {kCancel, Menu::File, "&Cancel reply", "", true},
    {kUndo, Menu::Edit, "&Undo", "Ctrl+Z"},
    {kRedo, Menu::Edit, "&Redo", "Ctrl+Y"},
    {kCut, Menu::Edit, "Cu&t", "Ctrl+X", true},
    {kCopy, Menu::Edit, "&Copy", "Ctrl+C"},
    {kPaste, Menu::Edit, "&Paste", "Ctrl+V"},
    {kClear, Menu::Edit, "C&lear", ""},
    {kSelectAll, Menu::Edit, "&Select All", "Ctrl+A", true},
    {kTalkRecord, Menu::Talk, "&Record...", ""},
    {kTalkPlay, Menu::Talk, "&Play", ""},
    {kTalkDel, Menu::Talk, "&Del", ""},
    {kTalkInsert, Menu::Talk, "&Insert...", ""},
    {kMusicPlay, Menu::Music, "&Play", ""},
    {kMusicDel, Menu::Music, "&Del", ""},
    {kMusicInsert, Menu::Music, "&Insert...", ""},
    {kFonts, Menu::Options, "&Fonts...", ""},
    {kColorText, Menu::Color, "&Text", ""},
    {kColorBack, Menu::Color, "&Back", ""},
    {kSpellAll, Menu::Spell, "&All text", ""},
    {kSpellSelected, Menu::Spell, "&Selected", ""},
    {kHelp, Menu::Help, "&Help", "F1"},
};

}  // namespace

std::span<const MenuInfo> Menus() {
  return kMenus;
}

std::span<const CommandInfo> Commands() {
  return kCommands;
}

const CommandInfo* FindCommand(int command) {
  for (const CommandInfo& c : kCommands) {
    if (c.command == command) return &c;
  }
  return nullptr;
}

}  // namespace tazlon::edcmd
