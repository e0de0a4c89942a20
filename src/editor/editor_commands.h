// The internal editor's own menu. Its command numbers overlap the main
// window's (10 is Undo here, something else there), so the editor keeps its
// own table and its own dispatch; nothing here reaches the main window's.
#pragma once

#include <span>

namespace tazlon::edcmd {

inline constexpr int kUndo = 10;
inline constexpr int kCut = 11;
inline constexpr int kCopy = 12;
inline constexpr int kPaste = 13;
inline constexpr int kClear = 14;
inline constexpr int kSelectAll = 15;
inline constexpr int kFonts = 16;
inline constexpr int kRedo = 17;
inline constexpr int kColumns = 19;  // the "Col=nn" item
inline constexpr int kInclude = 21;
inline constexpr int kCancel = 22;
inline constexpr int kSave = 24;
inline constexpr int kChangeHeader = 28;
inline constexpr int kTalkRecord = 31;
inline constexpr int kTalkPlay = 32;
inline constexpr int kTalkDel = 33;
inline constexpr int kTalkInsert = 34;
inline constexpr int kMusicPlay = 36;
inline constexpr int kMusicDel = 37;
inline constexpr int kMusicInsert = 38;
inline constexpr int kColorText = 63;
inline constexpr int kColorBack = 64;
inline constexpr int kHelp = 87;
inline constexpr int kAttach = 131;
inline constexpr int kSpellAll = 132;
inline constexpr int kSpellSelected = 133;
inline constexpr int kDictionaryFirst = 151;  // one item per dictionary, to 155
inline constexpr int kDictionaryLast = 155;

inline constexpr int kHelpEditor = 600;
inline constexpr int kHelpEditMenu = 606;
inline constexpr int kHelpFileMenu = 607;
inline constexpr int kHelpTalkMenu = 620;

enum class Menu : unsigned char { File, Edit, Talk, Music, Options, Color, Spell, Help };

struct MenuInfo {
  Menu id;
  const char* text;
  const char* name;  // object name
  int help;          // the context F1 opens while the menu is open (0: the editor's)
};

struct CommandInfo {
  int command;
  Menu menu;
  const char* text;
  const char* keys;  // Qt's portable key text, "" for none
  bool separatorBefore = false;
};

std::span<const MenuInfo> Menus();
std::span<const CommandInfo> Commands();
const CommandInfo* FindCommand(int command);

}  // namespace tazlon::edcmd
