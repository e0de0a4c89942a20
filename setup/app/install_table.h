// What the distribution disk carries and where each file lands.
//
// The disk holds one row per file, in this order; a row's name on the disk is
// the compressed name (the last letter of the name replaced by '_'), its weight
// is its share of the progress bar, and its install code says where it goes at
// the start of a run (0 skipped, 1 the installation directory, 2 the settings
// directory in the old layout; the two packer shortcuts).
//
// The compressed file records the name it expands to ("TAZLON.EXE"). That name
// is a DOS name: MapExpandedName() turns it into the file the installed reader
// really looks for on this system. Every such mapping is in kFileMap, and only
// there.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tazlon::setup {

inline constexpr std::size_t kRowCount = 18;

struct DiskRow {
  const char* diskName;
  int weight;
  int startCode;  // 0 skip, 1 installation directory, 2 "Windows directory"
};

inline constexpr std::array<DiskRow, kRowCount> kDiskRows = {{
    {"TAZLON.TA_", 2, 1},    // 0  tagline file
    {"ZERERUZ.FO_", 96, 0},  // 1  display font: none on this system (see kFileMap)
    {"TAZLON.EX_", 360, 1},  // 2  the reader
    {"SENDME.TXT", 2, 1},    // 3
    {"TAZLON.HL_", 70, 0},   // 4  help, English
    {"TAZLONP.HL_", 70, 0},  // 5  Portuguese
    {"TAZLONE.HL_", 70, 0},  // 6  Spanish
    {"TAZLONF.HL_", 70, 0},  // 7  French
    {"ENGL.IN_", 1, 0},      // 8  dictionary settings (rules, the user's words)
    {"ENGL.DC_", 170, 0},    // 9  word list
    {"PORT.IN_", 1, 0},      // 10
    {"PORT.DC_", 200, 0},    // 11
    {"SPAN.IN_", 1, 0},      // 12
    {"SPAN.DC_", 200, 0},    // 13
    {"FRAN.IN_", 1, 0},      // 14
    {"FRAN.DC_", 230, 0},    // 15
    {"RAVIVO.PI_", 1, 2},    // 16 outside packer
    {"ZEDIZURO.PI_", 1, 2},  // 17 outside unpacker
}};

inline constexpr std::size_t kRowTagline = 0;
inline constexpr std::size_t kRowFont = 1;
inline constexpr std::size_t kRowProgram = 2;
inline constexpr std::size_t kRowPacker = 16;
inline constexpr std::size_t kRowUnpacker = 17;

// Languages: 0 English, 1 Portuguese, 2 Spanish, 3 French.
inline constexpr int kLanguageCount = 4;
// The help row of a language.
inline constexpr std::size_t HelpRow(int language) {
  return 4 + static_cast<std::size_t>(language);
}
// The dictionary settings row (the one whose presence on the disk offers the
// language) and the word-list row of a language.
inline constexpr std::size_t DictionaryIniRow(int language) {
  return 8 + 2 * static_cast<std::size_t>(language);
}
inline constexpr std::size_t DictionaryListRow(int language) {
  return DictionaryIniRow(language) + 1;
}

// The "Spell" keys and labels written for a chosen language.
struct SpellEntry {
  const char* key;
  const char* label;
};
inline constexpr std::array<SpellEntry, kLanguageCount> kSpellEntries = {{
    {"Engl", "English"},
    {"Port", "Portuguese"},
    {"Span", "Spanish"},
    {"Fran", "French"},
}};

struct FileMapping {
  const char* expandedName;  // as recorded in the compressed file (compared without case)
  // Relative to the installation directory, where the reader looks for all of
  // them (taglines and dictionaries included); nullptr: not installed here.
  const char* target;
  bool executable;  // SZDD does not keep permission bits
  bool userFile;    // the user edits it: a copy the user changed is never replaced
};

// Expanded DOS name -> the reader's file on this system:
//  - TAZLON.EXE is the reader, "tazlon".
//  - The packer shortcuts are shell scripts the reader starts from its own
//    directory, under the lower-case names it asks for.
//  - Help files become the pages the help window reads from <dir>/help.
//  - Dictionaries take the case of their "Spell" key ("Engl" -> Engl.DCT): the
//    reader opens <key>.DCT and <key>.INI exactly as spelt.
//  - The display font file: the reader draws with the system's console faces,
//    so there is no font to install, and a file by that name that is no font
//    would only earn the user a "Can't load display font" box.
inline constexpr std::array<FileMapping, 18> kFileMap = {{
    {"TAZLON.TAG", "TAZLON.TAG", false, true},
    {"ZIZEVIR.ERA", nullptr, false, false},
    {"TAZLON.EXE", "tazlon", true, false},
    {"SENDME.TXT", "SENDME.TXT", false, false},
    {"TAZLON.HLP", "help/tazlon.html", false, false},
    {"TAZLONP.HLP", "help/tazlonp.html", false, false},
    {"TAZLONE.HLP", "help/tazlone.html", false, false},
    {"TAZLONF.HLP", "help/tazlonf.html", false, false},
    {"ENGL.INI", "Engl.INI", false, true},
    {"ENGL.DCT", "Engl.DCT", false, true},
    {"PORT.INI", "Port.INI", false, true},
    {"PORT.DCT", "Port.DCT", false, true},
    {"SPAN.INI", "Span.INI", false, true},
    {"SPAN.DCT", "Span.DCT", false, true},
    {"FRAN.INI", "Fran.INI", false, true},
    {"FRAN.DCT", "Fran.DCT", false, true},
    {"RAVIVO.PIF", "ravivo.pif", true, true},
    {"ZEDIZURO.PIF", "zedizuro.pif", true, true},
}};

// The mapping of an expanded name (without regard to case); nothing for a
// name the table does not know (such a file is not installed).
const FileMapping* MapExpandedName(std::string_view expandedName);

// The help language from a locale name ("pt_BR", "es", "fr_CA"...):
// pt -> 1, es -> 2, fr -> 3, anything else 0.
int LanguageFromLocale(std::string_view localeName);

}  // namespace tazlon::setup
