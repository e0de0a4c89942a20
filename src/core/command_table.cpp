#include "core/command_table.h"

#include <algorithm>
#include <set>

#include "core/commands.h"

namespace tazlon {
namespace {

using namespace cmd;
using M = Menu;
using R = Rule;
using K = StandardKey;

// The popups. A popup sits in its parent at the place of its first item.
constexpr MenuInfo kMenus[] = {
    {M::File, M::Bar, "&File", "File"},
    {M::SendFile, M::File, "Send &File", "SendFile", R::NewMessage, true},
    {M::DecodeFile, M::File, "Decode Fi&le", "DecodeFile", R::NewMessage},
    {M::SaveClipboard, M::File, "&Save Clipboard", "SaveClipboard", R::ReaderClipboard},
    {M::Edit, M::Bar, "&Edit", "Edit", R::Replies},
    {M::Msg, M::Bar, "&Msg", "Msg", R::PacketOpen},
    {M::MsgArchive, M::Msg, "&Archive", "MsgArchive", R::Always, true},
    {M::View, M::Bar, "&View", "View", R::PacketOpen},
    {M::Reply, M::Bar, "&Reply", "Reply", R::Replies},
    {M::Set, M::Bar, "Se&t", "Set"},
    {M::BbsOptions, M::Set, "&BBS options", "BbsOptions", R::BbsOptions},
    {M::ViewCodePage, M::Set, "&View Code Page", "ViewCodePage"},
    {M::Config, M::Bar, "&Config", "Config"},
    {M::FontSize, M::Config, "&Font Size", "FontSize"},
    {M::ColorHeader, M::Config, "Color &Header", "ColorHeader"},
    {M::ColorMsg, M::Config, "Color &Msg", "ColorMsg"},
    {M::Archive, M::Bar, "&Archive", "Archive", R::NotBusy},
    {M::Import, M::Archive, "&Import", "Import"},
    {M::Help, M::Bar, "&Help", "Help"},
};

// The commands in menu order; keys-only and internal commands at the end.
constexpr CommandInfo kCommands[] = {
    // File
    {.command = kOpen,
     .menu = M::File,
     .text = "&Open...",
     .standard = K::Open,
     .rule = R::Idle,
     .help = help::kOpen,
     .flags = kGuarded | kChangesPacket},
    {.command = kClose,
     .menu = M::File,
     .text = "&Close packet",
     .rule = R::Close,
     .flags = kChangesPacket},
    {.command = kDelete, .menu = M::File, .text = "&Delete...", .help = help::kDelete},
    {.command = kRename, .menu = M::File, .text = "&Rename...", .help = help::kRename},
    {.command = kSendText,
     .menu = M::SendFile,
     .text = "As &Text...",
     .rule = R::NewMessage,
     .help = help::kSendFile},
    {.command = kSendUu, .menu = M::SendFile, .text = "&UUencode...", .rule = R::NewMessage},
    {.command = kSendXx, .menu = M::SendFile, .text = "&XXencode...", .rule = R::NewMessage},
    {.command = kSendAttached, .menu = M::SendFile, .text = "&Attached...", .rule = R::NewMessage},
    {.command = kDecodeMsg, .menu = M::DecodeFile, .text = "From &Msg", .rule = R::NewMessage},
    {.command = kDecodeFile, .menu = M::DecodeFile, .text = "From &File...", .rule = R::NewMessage},
    {.command = kSaveNewfiles, .menu = M::File, .text = "Save &Newfiles", .rule = R::SaveNewfiles},
    {.command = kSaveClipText,
     .menu = M::SaveClipboard,
     .text = "As &Text",
     .rule = R::ReaderClipboard},
    {.command = kSaveClipClp,
     .menu = M::SaveClipboard,
     .text = "As .&CLP",
     .rule = R::ReaderClipboard},
    {.command = kExit,
     .menu = M::File,
     .text = "E&xit",
     .standard = K::Quit,
     .flags = kSeparatorBefore},
    {.command = kLruFirst,
     .menu = M::File,
     .rule = R::Idle,
     .flags = kDynamic | kGuarded | kChangesPacket},
    {.command = kLruFirst + 1,
     .menu = M::File,
     .rule = R::Idle,
     .flags = kDynamic | kGuarded | kChangesPacket},
    {.command = kLruFirst + 2,
     .menu = M::File,
     .rule = R::Idle,
     .flags = kDynamic | kGuarded | kChangesPacket},
    {.command = kLruLast,
     .menu = M::File,
     .rule = R::Idle,
     .flags = kDynamic | kGuarded | kChangesPacket},

    // Edit
    {.command = kMarkText, .menu = M::Edit, .text = "&Mark text", .rule = R::MarkText},
    {.command = kCopy,
     .menu = M::Edit,
     .text = "&Copy to clipboard",
     .standard = K::Copy,
     .rule = R::MarkedText},
    {.command = kAppend, .menu = M::Edit, .text = "&Append to clipboard", .rule = R::MarkedText},
    {.command = kSaveTagline, .menu = M::Edit, .text = "Save as &Tagline", .rule = R::Tagline},
    {.command = kCopyAll,
     .menu = M::Edit,
     .text = "Cop&y All Msg",
     .rule = R::TextShown,
     .flags = kSeparatorBefore},
    {.command = kAppendAll, .menu = M::Edit, .text = "App&end All Msg ", .rule = R::TextShown},

    // Msg
    {.command = kSelectMsg,
     .menu = M::Msg,
     .text = "Select &Msg...\tIns",
     .keys = {"I", "Ins"},
     .rule = R::MessageLists,
     .help = help::kLists},
    {.command = kSelectArea,
     .menu = M::Msg,
     .text = "Select A&rea...\tDel",
     .keys = {"Del"},
     .rule = R::MessageLists,
     .help = help::kLists},
    {.command = kArchiveMsg,
     .menu = M::MsgArchive,
     .text = "This &msg...\tA",
     .keys = {"A", "S"},
     .rule = R::MessageShown},
    {.command = kArchiveArea,
     .menu = M::MsgArchive,
     .text = "This &area...",
     .rule = R::MessageShown},
    {.command = kArchiveAll,
     .menu = M::MsgArchive,
     .text = "&All msgs...",
     .rule = R::MessageShown},
    {.command = kAppendToFile,
     .menu = M::Msg,
     .text = "Append  to &File...",
     .rule = R::MessageShown,
     .help = help::kLists},
    {.command = kPrint,
     .menu = M::Msg,
     .text = "&Print Msg...\tP",
     .keys = {"P"},
     .standard = K::Print,
     .rule = R::MessageShown},
    {.command = kSaveTalk,
     .menu = M::Msg,
     .text = "Save &Talk...",
     .rule = R::MessageShown,
     .flags = kSeparatorBefore},
    {.command = kTalk, .menu = M::Msg, .text = "Tal&k\tT", .keys = {"T"}, .rule = R::MessageShown},
    {.command = kSaveMidi, .menu = M::Msg, .text = "Save &Midi...", .rule = R::MessageShown},
    {.command = kPlay, .menu = M::Msg, .text = "Pla&y\tM", .keys = {"M"}, .rule = R::MessageShown},
    {.command = kPrev,
     .menu = M::Msg,
     .text = "&Prev  Msg\t-",
     .keys = {"Backspace", "Left", "-", "Num+-"},
     .rule = R::HasMessages,
     .flags = kSeparatorBefore},
    {.command = kNext,
     .menu = M::Msg,
     .text = "&Next  Msg\t+",
     .keys = {"Right", "+", "Num++"},
     .rule = R::HasMessages},

    // View: the new-files list, then the packet's text files.
    {.command = kNewfiles, .menu = M::View, .text = "Newfiles", .rule = R::Newfiles},
    {.command = kViewFileFirst, .menu = M::View, .rule = R::PacketOpen, .flags = kDynamic},
    {.command = kViewFileFirst + 1, .menu = M::View, .rule = R::PacketOpen, .flags = kDynamic},
    {.command = kViewFileFirst + 2, .menu = M::View, .rule = R::PacketOpen, .flags = kDynamic},
    {.command = kViewFileFirst + 3, .menu = M::View, .rule = R::PacketOpen, .flags = kDynamic},
    {.command = kViewFileFirst + 4, .menu = M::View, .rule = R::PacketOpen, .flags = kDynamic},
    {.command = kViewFileFirst + 5, .menu = M::View, .rule = R::PacketOpen, .flags = kDynamic},
    {.command = kViewFileFirst + 6, .menu = M::View, .rule = R::PacketOpen, .flags = kDynamic},
    {.command = kViewFileFirst + 7, .menu = M::View, .rule = R::PacketOpen, .flags = kDynamic},
    {.command = kViewFileLast, .menu = M::View, .rule = R::PacketOpen, .flags = kDynamic},

    // Reply
    {.command = kReplyQuote,
     .menu = M::Reply,
     .text = "&Reply w/quote\tR",
     .keys = {"R"},
     .rule = R::HasMessages},
    {.command = kReplyNoQuote, .menu = M::Reply, .text = "Reply &Wo/quote", .rule = R::HasMessages},
    {.command = kEnterMsg,
     .menu = M::Reply,
     .text = "&Enter msg...\tE",
     .keys = {"E"},
     .rule = R::Replies},
    {.command = kForward,
     .menu = M::Reply,
     .text = "&Forward msg...\tW",
     .keys = {"W"},
     .rule = R::HasMessages,
     .help = help::kForward},
    {.command = kListReplies,
     .menu = M::Reply,
     .text = "&List replies...\tL",
     .keys = {"L"},
     .rule = R::RepliesExist,
     .help = help::kReplyList,
     .flags = kSeparatorBefore},

    // Search, an item of the menu bar.
    {.command = kSearch,
     .menu = M::Bar,
     .text = "&Search",
     .keys = {"F"},
     .standard = K::Find,
     .rule = R::PacketOpen,
     .help = help::kSearch},

    // Set
    {.command = kOptions, .menu = M::Set, .text = "&Options...", .help = help::kOptions},
    {.command = kReplyOptions, .menu = M::Set, .text = "&Reply...", .help = help::kReplyOptions},
    {.command = kBbsOptions,
     .menu = M::BbsOptions,
     .text = "Options...",
     .rule = R::BbsOptions,
     .help = help::kBbsOptions},
    {.command = kUsers,
     .menu = M::BbsOptions,
     .text = "&Users list...",
     .rule = R::BbsOptions,
     .help = help::kUsers},
    {.command = kKeywords,
     .menu = M::BbsOptions,
     .text = "&Keywords...",
     .rule = R::BbsOptions,
     .help = help::kKeywords},
    {.command = kDoorControl,
     .menu = M::Set,
     .text = "Door &Control...",
     .rule = R::NewMessage,
     .help = help::kDoorControl},
    {.command = kDirectories,
     .menu = M::Set,
     .text = "&Directories...",
     .help = help::kDirectories},
    {.command = kCodePageFirst,
     .menu = M::ViewCodePage,
     .text = "CP 8&60",
     .check = Check::CodePage,
     .checkValue = 0},
    {.command = kCodePageFirst + 1,
     .menu = M::ViewCodePage,
     .text = "CP 8&50",
     .check = Check::CodePage,
     .checkValue = 1},
    {.command = kCodePageFirst + 2,
     .menu = M::ViewCodePage,
     .text = "CP &437",
     .check = Check::CodePage,
     .checkValue = 2},
    {.command = kCodePageFirst + 3,
     .menu = M::ViewCodePage,
     .text = "&MAC",
     .check = Check::CodePage,
     .checkValue = 3},
    {.command = kCodePageLast,
     .menu = M::ViewCodePage,
     .text = "CP &1007",
     .check = Check::CodePage,
     .checkValue = 4},
    {.command = kUpdateDict, .menu = M::Set, .text = "&Update Dict..."},
    {.command = kTaglines, .menu = M::Set, .text = "Taglines", .help = help::kTaglines},

    // Make and Info, items of the menu bar.
    {.command = kMake,
     .menu = M::Bar,
     .text = "&Make",
     .rule = R::Make,
     .help = help::kMake,
     .flags = kChangesPacket},
    {.command = kInfo,
     .menu = M::Bar,
     .text = "&Info",
     .rule = R::PacketOpen,
     .help = help::kMenuBase + 8},

    // Config
    {.command = kToolbar, .menu = M::Config, .text = "&Toolbar", .check = Check::Toolbar},
    {.command = kScrollbar, .menu = M::Config, .text = "Scroll&bar", .check = Check::ScrollBar},
    {.command = kFontSmall,
     .menu = M::FontSize,
     .text = "&Small",
     .check = Check::FontSize,
     .checkValue = 12},
    {.command = kFontMedium,
     .menu = M::FontSize,
     .text = "&Medium",
     .check = Check::FontSize,
     .checkValue = 18},
    {.command = kFontLarge,
     .menu = M::FontSize,
     .text = "&Large",
     .check = Check::FontSize,
     .checkValue = 24},
    {.command = kColorBack, .menu = M::ColorHeader, .text = "&Bkgrd"},
    {.command = kColorText, .menu = M::ColorHeader, .text = "&Text"},
    {.command = kColorLabel, .menu = M::ColorHeader, .text = "&Label"},
    {.command = kColorMsgBack, .menu = M::ColorMsg, .text = "&Bkgrd"},
    {.command = kColorMsgText, .menu = M::ColorMsg, .text = "&Text"},
    {.command = kColorQuote, .menu = M::ColorMsg, .text = "&Quote"},
    {.command = kColorHighlight, .menu = M::ColorMsg, .text = "&Highlight"},
    {.command = kSaveSize, .menu = M::Config, .text = "&Save size"},

    // Archive
    {.command = kBrowse, .menu = M::Archive, .text = "&Browse...", .rule = R::NotBusy},
    {.command = kFolderDelete, .menu = M::Archive, .text = "&Delete...", .rule = R::NotBusy},
    {.command = kDelOld, .menu = M::Archive, .text = "Del &Old", .rule = R::NotBusy},
    {.command = kPack, .menu = M::Archive, .text = "&Pack...", .rule = R::NotBusy},
    {.command = kExport, .menu = M::Archive, .text = "&Export...", .rule = R::NotBusy},
    {.command = kImportRep, .menu = M::Import, .text = ".&REP...", .rule = R::NotBusy},
    {.command = kImportSav, .menu = M::Import, .text = ".&SAV...", .rule = R::NotBusy},

    // Help
    {.command = kContents,
     .menu = M::Help,
     .text = "&Contents",
     .keys = {"F1"},
     .standard = K::HelpContents},
    {.command = kAbout, .menu = M::Help, .text = "&About"},

    // Keys only: scrolling the view.
    {.command = kTop, .keys = {"Home"}},
    {.command = kBottom, .keys = {"End"}},
    {.command = kPageUp, .keys = {"PgUp"}, .rule = R::CanScroll, .tip = "Page Up"},
    {.command = kPageDown, .keys = {"PgDown"}, .rule = R::CanScroll, .tip = "Page Down"},
    {.command = kLineUp, .keys = {"Up"}},
    {.command = kLineDown, .keys = {"Down"}},

    // Internal: the packet named by a drop, the command line or another
    // start; the ends of the outside programs and of editing; editing a
    // stored reply from the reply list.
    {.command = kOpenPath, .rule = R::Idle, .flags = kGuarded | kChangesPacket},
    {.command = kCompleteFirst, .flags = kChangesPacket},
    {.command = kEditorDone},
    {.command = 93, .flags = kChangesPacket},
    {.command = 94, .flags = kChangesPacket},
    {.command = 95, .flags = kChangesPacket},
    {.command = kCompleteLast, .flags = kChangesPacket},
    {.command = kEditReply},
};

}  // namespace

bool RuleAllows(Rule rule, const ReaderState& s) {
  const bool idle = !s.busy && !s.waiting && !s.packetChanging;
  switch (rule) {
    case R::Always:
      return true;
    case R::Idle:
      return idle;
    case R::Close:
      return idle && (s.packetOpen || s.repliesPending);
    case R::SaveNewfiles:
      return s.packetOpen && s.newFilesPresent && !s.saveNewAuto;
    case R::NewMessage:
      return s.newMessage;
    case R::MarkText:
      return s.textShown && !s.markedText;
    case R::MarkedText:
      return s.markedText;
    case R::Tagline:
      return s.markedText && s.tagFileExists;
    case R::TextShown:
      return s.textShown;
    case R::ReaderClipboard:
      return s.readerClipboard;
    case R::MessageLists:
      return s.packetOpen && s.hasMessages && !s.messageListOpen;
    case R::MessageShown:
      return s.packetOpen && s.messageShown;
    case R::HasMessages:
      return s.packetOpen && s.hasMessages;
    case R::Newfiles:
      return s.packetOpen && s.newFilesPresent;
    case R::PacketOpen:
      return s.packetOpen;
    case R::Replies:
      return s.packetOpen || s.replyOnly;
    case R::RepliesExist:
      return (s.packetOpen || s.replyOnly) && s.repliesExist;
    case R::BbsOptions:
      return s.bbsOptions;
    case R::Make:
      return idle && !s.packetOpen && !s.replyOnly && s.boardsKnown;
    case R::NotBusy:
      return !s.busy;
    case R::CanScroll:
      return s.packetOpen && s.canScroll;
  }
  return false;
}

std::span<const CommandInfo> Commands() {
  return kCommands;
}

std::span<const MenuInfo> Menus() {
  return kMenus;
}

const CommandInfo* FindCommand(int command) {
  for (const CommandInfo& c : kCommands)
    if (c.command == command) return &c;
  return nullptr;
}

bool CommandAllows(const CommandInfo& info, const ReaderState& state) {
  if (state.composing && info.menu == Menu::Reply) return false;
  return RuleAllows(info.rule, state);
}

bool MenuAllows(const MenuInfo& info, const ReaderState& state) {
  if (state.composing && info.id == Menu::Reply) return false;
  return RuleAllows(info.rule, state);
}

const MenuInfo* FindMenu(Menu id) {
  for (const MenuInfo& m : kMenus)
    if (m.id == id) return &m;
  return nullptr;
}

bool Checked(const CommandInfo& info, const ReaderState& s) {
  switch (info.check) {
    case Check::None:
      return false;
    case Check::Toolbar:
      return s.toolbarShown;
    case Check::ScrollBar:
      return s.scrollBarShown;
    case Check::FontSize:
      return s.fontSize == info.checkValue;
    case Check::CodePage:
      return s.codePage == info.checkValue;
  }
  return false;
}

std::vector<MenuEntry> MenuLayout() {
  std::vector<MenuEntry> out;
  std::set<Menu> placed = {Menu::Bar};
  // Places `menu` (and the popups around it) the first time an item needs it.
  auto place = [&](auto& self, Menu menu) -> void {
    if (placed.count(menu)) return;
    const MenuInfo* info = FindMenu(menu);
    self(self, info->parent);
    if (info->separatorBefore)
      out.push_back({MenuEntry::Kind::Separator, info->parent, nullptr, nullptr});
    out.push_back({MenuEntry::Kind::Popup, info->parent, info, nullptr});
    placed.insert(menu);
  };
  for (const CommandInfo& c : kCommands) {
    if (c.menu == Menu::None || (c.flags & kDynamic)) continue;
    place(place, c.menu);
    if (c.flags & kSeparatorBefore)
      out.push_back({MenuEntry::Kind::Separator, c.menu, nullptr, nullptr});
    out.push_back({MenuEntry::Kind::Item, c.menu, nullptr, &c});
  }
  // A popup with no item of its own yet (its items all come at run time).
  for (const MenuInfo& m : kMenus) place(place, m.id);
  return out;
}

std::string PlainMenuText(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p && *p != '\t'; ++p) {
    if (*p == '&') {
      if (p[1] != '&') continue;  // "&&" stands for one '&'
      ++p;
    }
    out += *p;
  }
  return out;
}

std::string MenuKeyText(const char* text) {
  if (!text) return {};
  const std::string s = text;
  const auto tab = s.find('\t');
  return tab == std::string::npos ? std::string() : s.substr(tab + 1);
}

std::string CommandName(const CommandInfo& info) {
  if (!info.text) return info.tip ? info.tip : "";
  std::string name = PlainMenuText(info.text);
  if (const MenuInfo* m = FindMenu(info.menu); m && m->parent != Menu::Bar)
    name = PlainMenuText(m->text) + ": " + name;
  return name;
}

}  // namespace tazlon
