// The reader's settings: the global file Tazlon.INI and the board profiles.
//
// Global values are loaded once at start (LoadSettings) into one record; the
// values of the current board are loaded whenever a board becomes current
// (LoadProfile). Nothing is cached beyond these records: every change is
// written to its file at the moment it is made, through ProfileFile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/profile_file.h"

namespace tazlon {

inline constexpr const char* kGlobalIniName = "Tazlon.INI";
inline constexpr const char* kMainSection = "Tazlon";
inline constexpr const char* kColorsSection = "Colors";
inline constexpr const char* kSpellSection = "Spell";
inline constexpr const char* kLruSection = "LRU";
inline constexpr const char* kBoardsSection = "BBSs";
inline constexpr int kFirstRunVersion = 330;
inline constexpr const char* kFirstRunNoSort = "RE: !RE:!(R)!";

// The global settings file (Tazlon.INI in the settings directory).
ProfileFile GlobalIni();

// A pair stored as "%i,%i".
struct IntPair {
  int x = 0;
  int y = 0;
  bool operator==(const IntPair&) const = default;
};
std::optional<IntPair> ParseIntPair(std::string_view text);
std::string FormatIntPair(IntPair p);

// Colours as the settings keep them: 0x00BBGGRR, written "%lx".
using Colour = std::uint32_t;
inline constexpr Colour kRed = 0x0000FF;
inline constexpr Colour kWhite = 0xFFFFFF;
// Text that is not hexadecimal gives `def`.
Colour ParseColour(std::string_view text, Colour def);
std::string FormatColour(Colour c);

// What the system tells about the user's language and dates (the locale):
// filled by the user interface, defaults when there is none.
struct SystemIntl {
  int iDate = 2;               // 0 m-d-y, 1 d-m-y, 2 y-m-d
  std::string sDate = "/";     // one character
  std::string sLanguage;       // first 3 letters count: "ptg", "esp"/"esn", "fra"
  int keyboardCodePage = 437;  // 860, 437 or anything else
};

// One prefix of "NoSort": its first 6 characters and its full length.
struct SortPrefix {
  std::string text;
  int length = 0;
  bool operator==(const SortPrefix&) const = default;
};
// "RE: !RE:!(R)!" -> {"RE: ",4},{"RE:",3},{"(R)",3}; at most 8 prefixes.
std::vector<SortPrefix> ParseNoSort(std::string_view value);

struct Settings {
  // --- Colors
  Colour corBack = 0x808080, corLab = 0xffff80, corText = 0xc0c0c0, corMsg = 0x000000,
         corBkMsg = 0xc0c0c0, corQuote = 0x800000, corEdit = 0x008000, corBkEdt = 0x000000,
         corHigh = 0xffffff;
  Colour emphasis = kRed;  // derived from corBack

  // --- Tazlon
  std::string noSortText;
  std::vector<SortPrefix> noSort;
  int spellLang = 0, spellMin = 2;
  std::vector<std::pair<std::string, std::string>> spellDicts;  // base name, label; at most 5
  std::optional<IntPair> size, pos, toolPos, smPos, srPos, sePos, sbPos, scPos;
  int fontWeight = 500, fontSize = -12, viewFont = 12, editFont = 1, edLin = 22, maxLine = 200,
      margem = 4, rmargem = 80, ansiEdit = 0, replyCP = 2, viewCP = 2, useEditor = 1, askDel = 1,
      saveMsg = 1, killQuote = 1, defPriv = 1, playVol = 2, dispAnsi = 0, version = 0, toolbar = 1,
      barfix = 1, scrlBar = 1, beep = 1, searchCase = 0, askExit = 1, saveClip = 0, printFnt = 0,
      inZip = 1, saveReply = 0, bKey = 1, qtAll = 1, qtFirst = 0, edForwd = 0, noMidi = 0;
  std::string fline = "#,", editor, fontEdit = "Fixedsys", quote = "#>";
  // Directories, UTF-8 as the file system spells them (at most 126 characters).
  std::string dirUp, dirDn, dirSave, dirAtac, dirWave, dirMidi, dirWork;
  std::string startDir;  // where file choices start (DirSave)

  // --- derived at start
  int keyboardCpIndex = 2;  // 0 CP 860, 2 CP 437, 1 other
  int returnViewCP = 2;     // display code page to go back to after a board's own
  int iDate = 2;
  std::string sDate = "/";
  int helpLanguage = 0;  // 0 English, 1 Portuguese, 2 Spanish, 3 French

  // --- LRU
  std::vector<std::string> lru;  // most recent first, at most 4
};

// The keyboard code-page index: 860 -> 0, 437 -> 2, anything else -> 1.
int KeyboardCpIndex(int codePage);
// Help language index from "sLanguage".
int HelpLanguageIndex(std::string_view sLanguage);
// The help page name for a language index ("tazlon", "tazlonp", ...).
std::string HelpFileBase(int language);

// Reads every global key (defaults for what is missing) and creates the work
// directory with its parents when "DirWork" is set.
Settings LoadSettings(const ProfileFile& global, const SystemIntl& intl = {});

// A directory setting of section Tazlon ("DirUp", "DirWork"...), `def` when
// missing. Directories are kept in UTF-8; a value that is not UTF-8 was
// written in the Windows set by an older Directories dialog and is read as
// that (ASCII reads the same either way). At most 126 characters.
std::string DirectorySetting(const ProfileFile& global, std::string_view key,
                             std::string_view def = {});

// Makes every directory along `path` (existing ones are left alone).
bool MakeDirectories(const std::string& path);

// --- Escapes ---------------------------------------------------------------
// Leading 0x7F bytes become spaces (the first 78 characters are examined).
std::string UnescapeLeadingSpaces(std::string value);
// Leading spaces become 0x7F, so that the INI file keeps them.
std::string EscapeLeadingSpaces(std::string value);
// Every "~" becomes a space.
std::string TildeToSpace(std::string value);

// --- Recently used packets -------------------------------------------------
// Moves `path` to the top (an exact match is moved, a new path pushes the
// others down; the list keeps 4).
void LruTouch(std::vector<std::string>& lru, const std::string& path);
std::vector<std::string> LoadLru(const ProfileFile& global);
void SaveLru(ProfileFile& global, const std::vector<std::string>& lru);

// --- Dialog positions ------------------------------------------------------
// Called when a modeless dialog moves: the client origin (x, y) less 1 and
// `captionHeight` is the window position; written as "%i,%i" under `key` in
// Tazlon of `global` unless it equals `remembered`, which it then becomes.
void SavePosition(ProfileFile& global, std::string_view key, int x, int y, int captionHeight,
                  IntPair& remembered);

// --- First start -----------------------------------------------------------
struct FirstRun {
  bool run = false;         // "Version" was below 330: the first-start dialogs follow
  bool seededDirs = false;  // "Version" was below 210: NoSort and directories were set
};
// Writes "Version" = 330 and, for a fresh settings file, "NoSort" and the
// directories under SeedDirectory(programDir); updates `s` to match.
FirstRun RunFirstStart(Settings& s, ProfileFile& global, const std::filesystem::path& programDir);
// Where the first start puts the work, save, wave, MIDI and attachment
// directories: the program directory when the user may write there, else
// $XDG_DATA_HOME/tazlon (~/.local/share/tazlon), as for a reader installed
// under /usr.
std::filesystem::path SeedDirectory(const std::filesystem::path& programDir);

// --- Board profile ---------------------------------------------------------
struct BoardArea {
  std::string name;  // 15 characters, padded with spaces
  int conference = 0;
};

struct BoardProfile {
  int saveNew = 0, tags = 1, codeMode = 0;
  std::string sig, add1, add2;
  int sortMsg = 1, forMe = 0, dispAll = 0;
  std::string tagFile = "TAZLON.TAG";
  int tagCount = 0;  // "Tags" of the tagline file when taglines are on
  int replyCP = 2, viewCP = 2;
  std::string from =
                  "\xE3"
                  "From: ",
              to = "To: ";
  int noCompress = 0;
  int privateConference = -1;
  std::vector<std::string> users;
  // With the lists flag (a board without a packet):
  std::string name;  // the user name on this board
  std::string door;
  std::vector<BoardArea> areas;  // then one empty entry (conference 0)
};

// The name a board's files are formed from (<stem>.PRO, .MSG, .REP, .NEW):
// the BBSID as the packet gives it, with every byte that could lead out of
// the directory ("/", "\\", control bytes, a leading ".") made "_".
std::string BoardFileStem(std::string_view bbsId);

// The profile file of a board: "<stem>.PRO" in the program directory.
ProfileFile BoardProfileFile(std::string_view bbsId);

// Reads the board's values. `replyCP`/`viewCP` are the values in force
// (defaults of the board's own). With `withLists` also the area list, the
// user name and the door name (replies without a packet); `global` gives
// the board's area count from "BBSs".
BoardProfile LoadProfile(const ProfileFile& profile, std::string_view bbsId, int replyCP,
                         int viewCP, bool withLists, const ProfileFile& global);

// The users list of a profile. Names are kept as values of section
// "UserNames" ("1", "2"... = name), so that a name reads back as typed even
// with "=", ";" or "[" in it, or when two differ only in letter case. A
// profile without that section gives the key names of the older "Users"
// section (4096 characters).
inline constexpr const char* kUserNamesSection = "UserNames";
inline constexpr const char* kOldUsersSection = "Users";
std::vector<std::string> LoadUsers(const ProfileFile& profile);
// Writes the list (at most 64 names of up to 63 characters, empty ones left
// out) to "UserNames" and drops the older "Users" section. False when the
// file could not be written.
bool SaveUsers(ProfileFile& profile, const std::vector<std::string>& names);

}  // namespace tazlon
