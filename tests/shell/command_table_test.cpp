// The command table on its own: every command once, menus that hang
// together, texts byte for byte, keys that name one command each, and the
// enabling rules over the reader's state as a table of cases.
#include "core/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/commands.h"

namespace tazlon {
namespace {

using namespace cmd;

// Every number core/commands.h names.
std::vector<int> AllCommandNumbers() {
  std::vector<int> all = {
      kOpen,         kClose,        kDelete,         kRename,      kSendText,     kSendUu,
      kSendXx,       kSendAttached, kDecodeMsg,      kDecodeFile,  kSaveNewfiles, kSaveClipText,
      kSaveClipClp,  kExit,         kMarkText,       kCopy,        kAppend,       kSaveTagline,
      kCopyAll,      kAppendAll,    kSelectMsg,      kSelectArea,  kArchiveMsg,   kArchiveArea,
      kArchiveAll,   kAppendToFile, kPrint,          kSaveTalk,    kTalk,         kSaveMidi,
      kPlay,         kPrev,         kNext,           kNewfiles,    kListReplies,  kReplyQuote,
      kReplyNoQuote, kEnterMsg,     kForward,        kSearch,      kOptions,      kReplyOptions,
      kBbsOptions,   kUsers,        kKeywords,       kDoorControl, kDirectories,  kUpdateDict,
      kTaglines,     kMake,         kInfo,           kToolbar,     kScrollbar,    kFontSmall,
      kFontMedium,   kFontLarge,    kColorBack,      kColorText,   kColorLabel,   kColorMsgBack,
      kColorMsgText, kColorQuote,   kColorHighlight, kSaveSize,    kBrowse,       kFolderDelete,
      kDelOld,       kPack,         kExport,         kImportRep,   kImportSav,    kContents,
      kAbout,        kTop,          kBottom,         kPageUp,      kPageDown,     kLineUp,
      kLineDown,     kOpenPath,     kEditReply,      kEditorDone};
  for (int c = kViewFileFirst; c <= kViewFileLast; ++c) all.push_back(c);
  for (int c = kCodePageFirst; c <= kCodePageLast; ++c) all.push_back(c);
  for (int c = kLruFirst; c <= kLruLast; ++c) all.push_back(c);
  for (int c = kCompleteFirst; c <= kCompleteLast; ++c)
    if (c != kEditorDone) all.push_back(c);
  return all;
}

TEST(CommandTable, EveryCommandHasExactlyOneRowAndNoRowIsAStranger) {
  std::map<int, int> rows;
  for (const CommandInfo& c : Commands()) ++rows[c.command];
  const std::vector<int> all = AllCommandNumbers();
  for (int c : all) EXPECT_EQ(rows[c], 1) << "command " << c;
  EXPECT_EQ(rows.size(), std::set<int>(all.begin(), all.end()).size());
  for (int c : kToolbarCommands) EXPECT_NE(FindCommand(c), nullptr) << c;
  EXPECT_EQ(FindCommand(999), nullptr);
}

TEST(CommandTable, MenusHangTogether) {
  for (const CommandInfo& c : Commands()) {
    if (c.menu == Menu::None) {
      EXPECT_EQ(c.text, nullptr) << c.command;
      continue;
    }
    ASSERT_TRUE(c.menu == Menu::Bar || FindMenu(c.menu)) << c.command;
    // A menu item has its text unless the program makes it at run time.
    EXPECT_EQ(c.text == nullptr, (c.flags & kDynamic) != 0) << c.command;
  }
  std::set<Menu> ids;
  for (const MenuInfo& m : Menus()) {
    EXPECT_TRUE(ids.insert(m.id).second);
    EXPECT_TRUE(m.parent == Menu::Bar || FindMenu(m.parent)) << m.text;
    EXPECT_NE(m.name, nullptr);
  }

  // The layout places every popup and every static item once, each popup
  // before anything inside it.
  std::set<Menu> placed = {Menu::Bar};
  std::set<int> items;
  std::vector<std::string> bar;
  for (const MenuEntry& e : MenuLayout()) {
    EXPECT_TRUE(placed.count(e.parent)) << "entry before its popup";
    if (e.kind == MenuEntry::Kind::Popup) {
      EXPECT_TRUE(placed.insert(e.popup->id).second);
      if (e.parent == Menu::Bar) bar.push_back(e.popup->text);
    } else if (e.kind == MenuEntry::Kind::Item) {
      EXPECT_TRUE(items.insert(e.item->command).second);
      if (e.parent == Menu::Bar) bar.push_back(e.item->text);
    }
  }
  EXPECT_EQ(placed.size(), Menus().size() + 1);
  for (const CommandInfo& c : Commands())
    EXPECT_EQ(items.count(c.command) == 1, c.text != nullptr) << c.command;
  const std::vector<std::string> positions = {"&File",  "&Edit",   "&Msg",     "&View",
                                              "&Reply", "&Search", "Se&t",     "&Make",
                                              "&Info",  "&Config", "&Archive", "&Help"};
  EXPECT_EQ(bar, positions);
}

TEST(CommandTable, MenuTextsAreTheProgramsOwnByteForByte) {
  // The texts whose spaces, tabs and letters are easy to "correct" by mistake.
  const std::map<int, std::string> texts = {
      {kCodePageFirst, "CP 8&60"},
      {kCodePageFirst + 1, "CP 8&50"},
      {kCodePageFirst + 2, "CP &437"},
      {kCodePageFirst + 3, "&MAC"},
      {kCodePageLast, "CP &1007"},
      {kAppendAll, "App&end All Msg "},
      {kAppendToFile, "Append  to &File..."},
      {kPrev, "&Prev  Msg\t-"},
      {kNext, "&Next  Msg\t+"},
      {kSelectMsg, "Select &Msg...\tIns"},
      {kArchiveMsg, "This &msg...\tA"},
      {kBbsOptions, "Options..."},
      {kNewfiles, "Newfiles"},
      {kTaglines, "Taglines"},
  };
  for (const auto& [command, text] : texts) EXPECT_EQ(FindCommand(command)->text, text);
}

TEST(CommandTable, EachKeyNamesOneCommand) {
  std::map<std::string, int> keys;
  for (const CommandInfo& c : Commands()) {
    for (const char* k : c.keys) {
      if (!k) continue;
      const auto [it, fresh] = keys.emplace(k, c.command);
      EXPECT_TRUE(fresh) << k << " on " << it->second << " and " << c.command;
    }
  }
  // The program's own keys, as its users know them.
  const std::map<std::string, int> expected = {
      {"I", kSelectMsg},    {"Ins", kSelectMsg}, {"Del", kSelectArea},  {"A", kArchiveMsg},
      {"S", kArchiveMsg},   {"P", kPrint},       {"T", kTalk},          {"M", kPlay},
      {"Backspace", kPrev}, {"Left", kPrev},     {"Num+-", kPrev},      {"Right", kNext},
      {"Num++", kNext},     {"L", kListReplies}, {"R", kReplyQuote},    {"E", kEnterMsg},
      {"W", kForward},      {"F", kSearch},      {"F1", kContents},     {"Home", kTop},
      {"End", kBottom},     {"PgUp", kPageUp},   {"PgDown", kPageDown}, {"Up", kLineUp},
      {"Down", kLineDown}};
  for (const auto& [key, command] : expected) EXPECT_EQ(keys[key], command) << key;
  // The desktop's keys, each on the command its users expect.
  std::map<StandardKey, int> standard;
  for (const CommandInfo& c : Commands())
    if (c.standard != StandardKey::None) {
      EXPECT_TRUE(standard.emplace(c.standard, c.command).second);
    }
  const std::map<StandardKey, int> desktop = {
      {StandardKey::Open, kOpen},   {StandardKey::Quit, kExit},
      {StandardKey::Copy, kCopy},   {StandardKey::Find, kSearch},
      {StandardKey::Print, kPrint}, {StandardKey::HelpContents, kContents}};
  EXPECT_EQ(standard, desktop);
}

TEST(CommandTable, NamesForTooltips) {
  EXPECT_EQ(PlainMenuText("&Open..."), "Open...");
  EXPECT_EQ(PlainMenuText("&Prev  Msg\t-"), "Prev  Msg");
  EXPECT_EQ(PlainMenuText("Save && &Quit"), "Save & Quit");
  EXPECT_EQ(MenuKeyText("Select &Msg...\tIns"), "Ins");
  EXPECT_EQ(MenuKeyText("&Open..."), "");
  EXPECT_EQ(CommandName(*FindCommand(kArchiveMsg)), "Archive: This msg...");
  EXPECT_EQ(CommandName(*FindCommand(kSendUu)), "Send File: UUencode...");
  EXPECT_EQ(CommandName(*FindCommand(kNext)), "Next  Msg");
  EXPECT_EQ(CommandName(*FindCommand(kPageDown)), "Page Down");
  for (int c : kToolbarCommands) EXPECT_FALSE(CommandName(*FindCommand(c)).empty()) << c;
}

// A reader state, built from words: "open", "messages", "shown", ...
ReaderState State(const std::string& facts) {
  ReaderState s;
  std::map<std::string, bool ReaderState::*> words = {
      {"open", &ReaderState::packetOpen},          {"replyonly", &ReaderState::replyOnly},
      {"pending", &ReaderState::repliesPending},   {"replies", &ReaderState::repliesExist},
      {"waiting", &ReaderState::waiting},          {"busy", &ReaderState::busy},
      {"changing", &ReaderState::packetChanging},  {"messages", &ReaderState::hasMessages},
      {"shown", &ReaderState::messageShown},       {"text", &ReaderState::textShown},
      {"marked", &ReaderState::markedText},        {"list", &ReaderState::messageListOpen},
      {"newfiles", &ReaderState::newFilesPresent}, {"savenew", &ReaderState::saveNewAuto},
      {"tagfile", &ReaderState::tagFileExists},    {"clip", &ReaderState::readerClipboard},
      {"boards", &ReaderState::boardsKnown},       {"bbs", &ReaderState::bbsOptions},
      {"scroll", &ReaderState::canScroll},         {"newmsg", &ReaderState::newMessage},
      {"composing", &ReaderState::composing}};
  std::size_t start = 0;
  while (start < facts.size()) {
    const std::size_t end = std::min(facts.find(' ', start), facts.size());
    const std::string word = facts.substr(start, end - start);
    if (!word.empty()) {
      auto it = words.find(word);
      EXPECT_NE(it, words.end()) << word;
      if (it != words.end()) s.*(it->second) = true;
    }
    start = end + 1;
  }
  return s;
}

TEST(CommandTable, EnablingRulesOverTheReadersState) {
  struct Case {
    int command;
    const char* facts;
    bool enabled;
  };
  const Case cases[] = {
      // Opening: never while a long operation runs, a program is waited
      // for, or another packet is being opened or closed.
      {kOpen, "", true},
      {kOpen, "open messages", true},
      {kOpen, "busy", false},
      {kOpen, "waiting", false},
      {kOpen, "changing", false},
      {kLruFirst, "busy", false},
      {kOpenPath, "busy", false},
      {kOpenPath, "", true},
      {kClose, "", false},
      {kClose, "open", true},
      {kClose, "pending", true},
      {kClose, "open busy", false},
      {kClose, "open waiting", false},
      {kMake, "boards", true},
      {kMake, "", false},
      {kMake, "boards open", false},
      {kMake, "boards replyonly", false},
      {kMake, "boards busy", false},
      {kSaveNewfiles, "open newfiles", true},
      {kSaveNewfiles, "open newfiles savenew", false},
      {kSaveNewfiles, "newfiles", false},
      // The Edit menu.
      {kMarkText, "text", true},
      {kMarkText, "text marked", false},
      {kCopy, "marked", true},
      {kCopy, "text", false},
      {kSaveTagline, "marked", false},
      {kSaveTagline, "marked tagfile", true},
      {kCopyAll, "text", true},
      {kCopyAll, "open", false},
      {kSaveClipClp, "clip", true},
      {kSaveClipText, "", false},
      // The Msg menu.
      {kSelectMsg, "open messages", true},
      {kSelectMsg, "open messages list", false},
      {kSelectArea, "open", false},
      {kPrint, "open shown", true},
      {kPrint, "open messages", false},
      {kArchiveMsg, "shown", false},
      {kNext, "open messages", true},
      {kNext, "open", false},
      {kNewfiles, "open newfiles", true},
      {kNewfiles, "open", false},
      {kViewFileFirst, "open", true},
      {kViewFileFirst, "", false},
      // Replies: a packet or reply-only mode.
      {kEnterMsg, "replyonly", true},
      {kEnterMsg, "open", true},
      {kEnterMsg, "", false},
      {kReplyQuote, "replyonly", false},
      {kForward, "open messages", true},
      {kListReplies, "open", false},
      {kListReplies, "open replies", true},
      {kListReplies, "replyonly replies", true},
      // Send File, Decode and Door Control follow the new-message command.
      {kSendUu, "open", false},
      {kSendUu, "open newmsg", true},
      {kDecodeMsg, "newmsg", true},
      {kDoorControl, "newmsg", true},
      {kSearch, "open", true},
      {kSearch, "replyonly", false},
      {kInfo, "open", true},
      {kBbsOptions, "", false},
      {kBbsOptions, "bbs", true},
      // The Archive menu waits for long operations.
      {kBrowse, "", true},
      {kBrowse, "busy", false},
      {kImportRep, "busy", false},
      // Page up and down on the toolbar: only when the text can scroll.
      {kPageDown, "open", false},
      {kPageDown, "open scroll", true},
      {kPageUp, "scroll", false},
      {kLineDown, "", true},
      // Commands of the window itself.
      {kOptions, "", true},
      {kExit, "busy waiting", true},
      {kFontLarge, "", true},
      // While a reply is being written the Reply menu is grayed.
      {kForward, "open messages", true},
      {kForward, "open messages composing", false},
      {kListReplies, "open replies composing", false},
      {kSearch, "open composing", true},
  };
  for (const Case& c : cases) {
    const CommandInfo* info = FindCommand(c.command);
    ASSERT_NE(info, nullptr) << c.command;
    EXPECT_EQ(CommandAllows(*info, State(c.facts)), c.enabled)
        << "command " << c.command << " with {" << c.facts << "}";
  }
}

TEST(CommandTable, PopupsFollowThePacketAndCheckMarksTheSettings) {
  EXPECT_FALSE(RuleAllows(FindMenu(Menu::Msg)->rule, State("")));
  EXPECT_TRUE(RuleAllows(FindMenu(Menu::Msg)->rule, State("open")));
  EXPECT_TRUE(RuleAllows(FindMenu(Menu::Reply)->rule, State("replyonly")));
  EXPECT_FALSE(MenuAllows(*FindMenu(Menu::Reply), State("replyonly composing")));
  EXPECT_FALSE(RuleAllows(FindMenu(Menu::Archive)->rule, State("busy")));
  EXPECT_FALSE(RuleAllows(FindMenu(Menu::SendFile)->rule, State("open")));
  EXPECT_TRUE(RuleAllows(FindMenu(Menu::SaveClipboard)->rule, State("clip")));

  ReaderState s;
  s.fontSize = 18;
  s.codePage = 3;
  s.toolbarShown = true;
  EXPECT_TRUE(Checked(*FindCommand(kFontMedium), s));
  EXPECT_FALSE(Checked(*FindCommand(kFontSmall), s));
  EXPECT_TRUE(Checked(*FindCommand(kCodePageFirst + 3), s));
  EXPECT_FALSE(Checked(*FindCommand(kCodePageFirst + 2), s));
  EXPECT_TRUE(Checked(*FindCommand(kToolbar), s));
  EXPECT_FALSE(Checked(*FindCommand(kScrollbar), s));
  EXPECT_FALSE(Checked(*FindCommand(kOpen), s));
}

}  // namespace
}  // namespace tazlon
