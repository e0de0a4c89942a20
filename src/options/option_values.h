// The values the three option dialogs edit, taken from the settings in force
// and written back in one write each, so that a dialog's OK either stores
// all its keys or none (and says so).
//
//   Reply:       global Tazlon.INI, section Tazlon
//   Options:     global Tazlon.INI, section Tazlon
//   BBS options: the board's profile, section Tazlon
//
// The number lists of the Reply dialog take the nearest entry for a stored
// value outside them (a hand-edited file), never an index outside the list.
#pragma once

#include <string>

#include "core/profile_file.h"
#include "core/settings.h"

namespace tazlon {

// "Max lin:" 100, 110 ... 500; "Right  margin" 40, 42 ... 80; "Indent paragraf" 0 ... 9.
inline constexpr int kMaxLineFirst = 100, kMaxLineStep = 10, kMaxLineEntries = 41;
inline constexpr int kRmargemFirst = 40, kRmargemStep = 2, kRmargemEntries = 21;
inline constexpr int kMargemEntries = 10;
inline constexpr std::size_t kQuoteTaken = 3;      // characters of the quote template
inline constexpr std::size_t kOptionTextMax = 64;  // "First line:", the editor command
inline constexpr std::size_t kSignatureMax = 77;   // Sig, Add1, Add2
inline constexpr std::size_t kTagFileMax = 12;     // the tagline file's name
inline constexpr int kAsciiCodePage = 5;           // "ASCII 7bits": no display code page

// The list index of a stored value: the nearest entry.
int MaxLineIndex(int maxLine);
int MaxLineOfIndex(int index);
int RmargemIndex(int rmargem);
int RmargemOfIndex(int index);
int MargemIndex(int margem);

// --- Reply ------------------------------------------------------------------------
struct ReplyOptionValues {
  int replyCP = 2;  // 0..5
  std::string fline, quote, editor;
  int maxLine = 200, margem = 4, rmargem = 80;
  bool qtAll = true, qtFirst = false, killQuote = true, useEditor = true, inZip = true,
       saveReply = false, defPriv = true, editFont = true, ansiEdit = false;
};
// `replyCP` is the reply code page in force (the board's when one is current).
ReplyOptionValues ReplyOptionsOf(const Settings& s, int replyCP);
// Writes every key of the dialog; with `codePageChanged` also `ReplyCP` and,
// for a code page the screen can show (0..4), `ViewCP`. Texts are cut to
// their room, list values to their lists. False when the file was not written.
bool WriteReplyOptions(ProfileFile& global, const ReplyOptionValues& v, bool codePageChanged);
// The values in memory (without the code page, which the caller switches).
void ApplyReplyOptions(Settings& s, const ReplyOptionValues& v);
// The quote template as it is kept: its first 3 characters.
std::string QuoteTaken(std::string_view typed);

// --- Options ----------------------------------------------------------------------
struct OptionValues {
  int playVol = 2;  // 0 "No play", 1 "Low vol.", 2 "Normal"
  int buttons = 2;  // 0 "Don't display", 1 movable, 2 fixed
  int saveMsg = 1;  // 0 "By date", 1 "By BBS"
  bool saveClip = false, askDel = true, dispAnsi = false, askDelete = true, askRename = false,
       beep = true, searchCase = false, printFnt = false;
};
OptionValues OptionsOf(const Settings& s);
// The button choice of the settings in force: 0 none, 1 movable, 2 fixed.
int ButtonChoice(int toolbar, int barfix);
// Writes every key; `Toolbar` and `Barfix` only with `buttonsChanged`.
bool WriteOptions(ProfileFile& global, const OptionValues& v, bool buttonsChanged);
// The values in memory, the toolbar's included.
void ApplyOptions(Settings& s, const OptionValues& v);

// --- BBS options -------------------------------------------------------------------
struct BbsOptionValues {
  std::string sig, add1, add2;  // as shown: leading spaces are spaces
  bool tags = true, forMe = false, saveNew = false, codeMode = false;
  std::string tagFile = "TAZLON.TAG";
};
BbsOptionValues BbsOptionsOf(const BoardProfile& b, const ProfileFile& profile);
// Writes the board's keys: Sig, Add1, Add2 with each leading space stored as
// 0x7F; TagFile only while taglines are on.
bool WriteBbsOptions(ProfileFile& profile, const BbsOptionValues& v);

}  // namespace tazlon
