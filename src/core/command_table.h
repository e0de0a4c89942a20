// The reader's commands, each described once: its number, where it sits in
// the menus and with which text, its accelerator keys and the rule that
// enables it over the reader's state. The menus, the accelerators, the
// toolbar's button states and the main window's dispatch all read this
// table; the handlers that carry the commands out are registered by each
// folder's ui/ (core/ui/command_registry.h).
//
// Adding a command: a row here (its number in core/commands.h), and its
// handler registered from its own ui/ folder. Nothing else changes.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

namespace tazlon {

// The facts about the reader that the enabling rules read. The main window
// fills them from its session, view and windows before it asks.
struct ReaderState {
  bool packetOpen = false;       // a packet is open
  bool replyOnly = false;        // reply-only mode ("Make")
  bool repliesPending = false;   // replies wait to be packed (or reply-only mode)
  bool repliesExist = false;     // the reply file holds replies
  bool waiting = false;          // an outside program or the editor is waited for
  bool composing = false;        // a reply is being written (the Reply menu is grayed)
  bool busy = false;             // BusyCount is not zero
  bool packetChanging = false;   // a packet is being opened or closed (its dialogs are up)
  bool hasMessages = false;      // the open packet has messages to show
  bool messageShown = false;     // a message of the packet is shown
  bool textShown = false;        // the view shows a message (packet, reply or folder)
  bool markedText = false;       // text is marked in the view
  bool messageListOpen = false;  // the Select Message list is open
  bool newFilesPresent = false;  // the packet has a new-files list
  bool saveNewAuto = false;      // "SaveNew": the list is saved by itself
  bool tagFileExists = false;    // the tagline file exists
  bool readerClipboard = false;  // the clipboard holds text the reader put there
  bool boardsKnown = false;      // the board list is not empty
  bool bbsOptions = false;       // "&BBS options" has been enabled in this run
  bool canScroll = false;        // the view's text is longer than its page
  bool newMessage = false;       // the new-message command (48) is enabled
  // What the check marks show.
  bool toolbarShown = false;
  bool scrollBarShown = false;
  int fontSize = 12;  // "ViewFont"
  int codePage = 2;   // the display code page in force
};

// When a command (or a popup) is enabled.
enum class Rule : unsigned char {
  Always,
  Idle,             // nothing long runs, no program is waited for, no packet changing
  Close,            // idle, with a packet open or replies pending
  SaveNewfiles,     // a new-files list that is not saved by itself
  NewMessage,       // whenever a new message can be entered (command 48)
  MarkText,         // a message shown and nothing marked yet
  MarkedText,       // text is marked
  Tagline,          // text is marked and the tagline file exists
  TextShown,        // the view shows a message
  ReaderClipboard,  // the clipboard holds the reader's text
  MessageLists,     // messages to choose from and the message list not open
  MessageShown,     // a message of the open packet is shown
  HasMessages,      // the open packet has messages
  Newfiles,         // the open packet has a new-files list
  PacketOpen,       // a packet is open
  Replies,          // a packet is open or reply-only mode is on
  RepliesExist,     // replies are stored
  BbsOptions,       // the board is known, or boards are listed
  Make,             // no packet, no reply-only mode, idle, a board known
  NotBusy,          // no long operation runs
  CanScroll,        // a packet is open and its text can scroll
};
bool RuleAllows(Rule rule, const ReaderState& state);

// The menus: the popups of the menu bar and the popups inside them.
enum class Menu : unsigned char {
  None,  // keys only, or internal
  Bar,   // an item of the menu bar itself
  File,
  SendFile,
  DecodeFile,
  SaveClipboard,
  Edit,
  Msg,
  MsgArchive,
  View,
  Reply,
  Set,
  BbsOptions,
  ViewCodePage,
  Config,
  FontSize,
  ColorHeader,
  ColorMsg,
  Archive,
  Import,
  Help,
};

struct MenuInfo {
  Menu id;
  Menu parent;  // Bar for the popups of the menu bar
  const char* text;
  const char* name;  // the popup's object name
  Rule rule = Rule::Always;
  bool separatorBefore = false;
};

// The desktop's standard keys, given beside the program's own where they
// clash with none of them.
enum class StandardKey : unsigned char { None, Open, Quit, Copy, Find, Print, HelpContents };

// What an item's check mark shows.
enum class Check : unsigned char { None, Toolbar, ScrollBar, FontSize, CodePage };

inline constexpr unsigned kSeparatorBefore = 1;  // a separator above the item
inline constexpr unsigned kDynamic = 2;          // the item's text is made at run time
// The dispatch itself refuses the command when its rule says no: it comes
// from outside the menus too (a dropped file, another start of the program).
inline constexpr unsigned kGuarded = 4;
// The command opens, closes or reads a packet: while it runs, the packet is
// changing and no open may start inside it.
inline constexpr unsigned kChangesPacket = 8;

struct CommandInfo {
  int command = 0;
  Menu menu = Menu::None;
  const char* text = nullptr;  // the menu text, byte for byte ('\t' leads the key shown)
  // Accelerator keys in Qt's portable key text ("Ins", "Num+-", "A").
  std::array<const char*, 4> keys{};
  StandardKey standard = StandardKey::None;
  Rule rule = Rule::Always;
  int help = 0;  // the help context set before the command runs (0: none)
  Check check = Check::None;
  int checkValue = 0;  // font size or code page of a checked item
  unsigned flags = 0;
  const char* tip = nullptr;  // the tooltip's name where there is no menu text
};

// Every command, in menu order.
std::span<const CommandInfo> Commands();
// Every popup.
std::span<const MenuInfo> Menus();
// Null when `command` has no row.
const CommandInfo* FindCommand(int command);
const MenuInfo* FindMenu(Menu id);

// The rule of a command or popup over the reader's state, and beyond it: while
// a reply is being written the Reply menu and its commands are grayed.
bool CommandAllows(const CommandInfo& info, const ReaderState& state);
bool MenuAllows(const MenuInfo& info, const ReaderState& state);

// True when the item of `info` carries a check mark in `state`.
bool Checked(const CommandInfo& info, const ReaderState& state);

// The menus in the order they are built: each popup at the place of its
// first item, separators where a row asks for one. Items made at run time
// (kDynamic) are left out; they go at the end of their menu.
struct MenuEntry {
  enum class Kind { Popup, Separator, Item };
  Kind kind;
  Menu parent;                        // where the entry goes
  const MenuInfo* popup = nullptr;    // Kind::Popup
  const CommandInfo* item = nullptr;  // Kind::Item
};
std::vector<MenuEntry> MenuLayout();

// A menu text as a name: without the mnemonic '&' and the key column.
std::string PlainMenuText(const char* text);
// The key column of a menu text ("Ins" of "Select &Msg...\tIns"), or "".
std::string MenuKeyText(const char* text);
// The name a tooltip shows: the menu text (after its popup's, for an item
// of an inner popup) or the row's tip.
std::string CommandName(const CommandInfo& info);

}  // namespace tazlon
