#include "core/settings.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/cp1252.h"
#include "core/paths.h"

namespace tazlon {
namespace fs = std::filesystem;

namespace {

const char* const kPositionKeys[] = {"Size",  "ToolPos", "Pos",   "SMPos",
                                     "SRPos", "SEPos",   "SBPos", "SCPos"};

std::string HomeSub(const char* name) {
  return (HomeDir() / name).string();
}

// Room for a directory setting, in characters.
constexpr std::size_t kDirRoom = 126;

}  // namespace

ProfileFile GlobalIni() {
  return ProfileFile(SettingsFile(kGlobalIniName));
}

std::optional<IntPair> ParseIntPair(std::string_view text) {
  // "%i,%i": two signed decimal numbers with a comma between them.
  if (text.size() < 2) return std::nullopt;
  auto parse = [](std::string_view s, int& out) -> std::size_t {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    auto [p, ec] = std::from_chars(s.data() + i, s.data() + s.size(), out);
    if (ec != std::errc()) return std::string_view::npos;
    return static_cast<std::size_t>(p - s.data());
  };
  IntPair r;
  std::size_t n = parse(text, r.x);
  if (n == std::string_view::npos || n >= text.size() || text[n] != ',') return std::nullopt;
  if (parse(text.substr(n + 1), r.y) == std::string_view::npos) return std::nullopt;
  return r;
}

std::string FormatIntPair(IntPair p) {
  return std::to_string(p.x) + "," + std::to_string(p.y);
}

Colour ParseColour(std::string_view text, Colour def) {
  Colour c = 0;
  if (text.empty()) return def;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), c, 16);
  if (ec != std::errc() || p == text.data()) return def;
  return c & 0xFFFFFF;
}

std::string FormatColour(Colour c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%lx", static_cast<unsigned long>(c));
  return buf;
}

std::vector<SortPrefix> ParseNoSort(std::string_view value) {
  std::vector<SortPrefix> out;
  std::size_t start = 0;
  while (out.size() < 8) {
    std::size_t bang = value.find('!', start);
    if (bang == std::string_view::npos) break;  // text after the last "!" is ignored
    std::string_view p = value.substr(start, bang - start);
    out.push_back({std::string(p.substr(0, 6)), static_cast<int>(p.size())});
    start = bang + 1;
  }
  return out;
}

int KeyboardCpIndex(int codePage) {
  if (codePage == 860) return 0;
  if (codePage == 437) return 2;
  return 1;
}

int HelpLanguageIndex(std::string_view lang) {
  std::string l(lang.substr(0, 3));
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (l == "ptg") return 1;
  if (l == "esp" || l == "esn") return 2;
  if (l == "fra") return 3;
  return 0;
}

std::string HelpFileBase(int language) {
  static const char* const names[] = {"tazlon", "tazlonp", "tazlone", "tazlonf"};
  return names[(language >= 0 && language < 4) ? language : 0];
}

std::string DirectorySetting(const ProfileFile& g, std::string_view key, std::string_view def) {
  const std::string value = g.GetString(kMainSection, key, def);
  if (!IsUtf8(value)) return WindowsToUtf8(std::string_view(value).substr(0, kDirRoom));
  return std::string(CutPath(value, kDirRoom));
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(fs::path(path), ec);
  return fs::is_directory(fs::path(path), ec);
}

std::string UnescapeLeadingSpaces(std::string value) {
  for (std::size_t i = 0; i < value.size() && i < 78; ++i) {
    if (value[i] != '\x7F') break;
    value[i] = ' ';
  }
  return value;
}

std::string EscapeLeadingSpaces(std::string value) {
  for (char& c : value) {
    if (c != ' ') break;
    c = '\x7F';
  }
  return value;
}

std::string TildeToSpace(std::string value) {
  for (char& c : value) {
    if (c == '~') c = ' ';
  }
  return value;
}

Settings LoadSettings(const ProfileFile& g, const SystemIntl& intl) {
  Settings s;
  s.keyboardCpIndex = KeyboardCpIndex(intl.keyboardCodePage);

  struct ColourKey {
    const char* key;
    Colour Settings::*field;
  } colours[] = {{"CorBack", &Settings::corBack},   {"CorLab", &Settings::corLab},
                 {"CorText", &Settings::corText},   {"CorMsg", &Settings::corMsg},
                 {"CorBkMsg", &Settings::corBkMsg}, {"CorQuote", &Settings::corQuote},
                 {"CorEdit", &Settings::corEdit},   {"CorBkEdt", &Settings::corBkEdt},
                 {"CorHigh", &Settings::corHigh}};
  for (const auto& c : colours) {
    s.*c.field = ParseColour(g.GetString(kColorsSection, c.key, "", 31), s.*c.field);
  }
  s.emphasis = s.corBack == kRed ? kWhite : kRed;

  s.noSortText = g.GetString(kMainSection, "NoSort", "", 63);
  s.noSort = ParseNoSort(s.noSortText);

  s.iDate = intl.iDate;
  s.sDate = intl.sDate.empty() ? "/" : intl.sDate.substr(0, 1);
  s.helpLanguage = HelpLanguageIndex(intl.sLanguage);

  s.spellLang = g.GetInt(kMainSection, "SpellLang", 0);
  s.spellMin = g.GetInt(kMainSection, "SpellMin", 2);
  for (const auto& key : g.KeyList(kSpellSection, 128)) {
    if (s.spellDicts.size() >= 5) break;
    s.spellDicts.emplace_back(key.substr(0, 4), g.GetString(kSpellSection, key, "", 10));
  }

  std::optional<IntPair>* positions[] = {&s.size,  &s.toolPos, &s.pos,   &s.smPos,
                                         &s.srPos, &s.sePos,   &s.sbPos, &s.scPos};
  for (std::size_t i = 0; i < std::size(kPositionKeys); ++i) {
    *positions[i] = ParseIntPair(g.GetString(kMainSection, kPositionKeys[i], "", 31));
  }

  struct IntKey {
    const char* key;
    int Settings::*field;
  } ints[] = {{"FontWeight", &Settings::fontWeight},
              {"FontSize", &Settings::fontSize},
              {"ViewFont", &Settings::viewFont},
              {"EditFont", &Settings::editFont},
              {"EdLin", &Settings::edLin},
              {"MaxLine", &Settings::maxLine},
              {"Margem", &Settings::margem},
              {"Rmargem", &Settings::rmargem},
              {"AnsiEdit", &Settings::ansiEdit},
              {"UseEditor", &Settings::useEditor},
              {"AskDel", &Settings::askDel},
              {"SaveMsg", &Settings::saveMsg},
              {"KillQuote", &Settings::killQuote},
              {"DefPriv", &Settings::defPriv},
              {"PlayVol", &Settings::playVol},
              {"DispAnsi", &Settings::dispAnsi},
              {"Version", &Settings::version},
              {"Toolbar", &Settings::toolbar},
              {"Barfix", &Settings::barfix},
              {"ScrlBar", &Settings::scrlBar},
              {"Beep", &Settings::beep},
              {"SearchCase", &Settings::searchCase},
              {"AskExit", &Settings::askExit},
              {"SaveClip", &Settings::saveClip},
              {"PrintFnt", &Settings::printFnt},
              {"InZip", &Settings::inZip},
              {"SaveReply", &Settings::saveReply},
              {"BKey", &Settings::bKey},
              {"QtAll", &Settings::qtAll},
              {"QtFirst", &Settings::qtFirst},
              {"EdForwd", &Settings::edForwd},
              {"NoMidi", &Settings::noMidi}};
  for (const auto& k : ints) s.*k.field = g.GetInt(kMainSection, k.key, s.*k.field);

  s.replyCP = g.GetInt(kMainSection, "ReplyCP", s.keyboardCpIndex == 2 ? 2 : 0);
  s.viewCP = g.GetInt(kMainSection, "ViewCP", s.replyCP);
  s.returnViewCP = s.viewCP;

  s.fline = g.GetString(kMainSection, "Fline", "#,", 78);
  s.editor = g.GetString(kMainSection, "Editor", "", 78);
  s.fontEdit = g.GetString(kMainSection, "FontEdit", "Fixedsys", 30);
  s.quote = g.GetString(kMainSection, "Quote", "#>", 4);

  s.dirUp = DirectorySetting(g, "DirUp", HomeSub("up"));
  s.dirDn = DirectorySetting(g, "DirDn", HomeSub("dn"));
  s.dirSave = DirectorySetting(g, "DirSave");
  s.dirAtac = DirectorySetting(g, "DirAtac");
  if (s.dirAtac.empty()) s.dirAtac = s.dirSave;
  s.dirWave = DirectorySetting(g, "DirWave");
  s.dirMidi = DirectorySetting(g, "DirMidi");
  s.startDir = s.dirSave;

  s.lru = LoadLru(g);

  s.dirWork = DirectorySetting(g, "DirWork");
  if (!s.dirWork.empty()) MakeDirectories(s.dirWork);
  return s;
}

void LruTouch(std::vector<std::string>& lru, const std::string& path) {
  if (path.empty()) return;
  auto it = std::find(lru.begin(), lru.end(), path);
  if (it != lru.end()) lru.erase(it);
  lru.insert(lru.begin(), path);
  if (lru.size() > 4) lru.resize(4);
}

std::vector<std::string> LoadLru(const ProfileFile& g) {
  std::vector<std::string> lru;
  for (int i = 1; i <= 4; ++i) {
    std::string v = g.GetString(kLruSection, std::to_string(i), "", 127);
    if (!v.empty()) lru.push_back(v);
  }
  return lru;
}

void SaveLru(ProfileFile& g, const std::vector<std::string>& lru) {
  ProfileEntries entries;
  for (int i = 0; i < 4; ++i) {
    entries.emplace_back(std::to_string(i + 1),
                         i < static_cast<int>(lru.size()) ? lru[static_cast<std::size_t>(i)] : "");
  }
  g.PutStrings(kLruSection, entries);
}

void SavePosition(ProfileFile& g, std::string_view key, int x, int y, int captionHeight,
                  IntPair& remembered) {
  IntPair p{x - 1, y - captionHeight};
  if (p == remembered) return;
  remembered = p;
  g.PutString(kMainSection, key, FormatIntPair(p));
}

fs::path SeedDirectory(const fs::path& programDir) {
  // A program directory yet to be made counts as the place it would be made in.
  std::error_code ec;
  fs::path p = programDir;
  while (!p.empty() && !fs::exists(p, ec) && p.has_parent_path() && p != p.parent_path()) {
    p = p.parent_path();
  }
  if (!p.empty() && ::access(p.c_str(), W_OK) == 0) return programDir;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return fs::path(xdg) / "tazlon";
  return HomeDir() / ".local" / "share" / "tazlon";
}

FirstRun RunFirstStart(Settings& s, ProfileFile& g, const fs::path& programDir) {
  FirstRun r;
  if (s.version >= kFirstRunVersion) return r;
  r.run = true;
  int old = s.version;
  g.PutString(kMainSection, "Version", std::to_string(kFirstRunVersion));
  s.version = kFirstRunVersion;
  if (old < 210) {
    r.seededDirs = true;
    g.PutString(kMainSection, "NoSort", kFirstRunNoSort);
    s.noSortText = kFirstRunNoSort;
    s.noSort = ParseNoSort(s.noSortText);
    std::string dir = SeedDirectory(programDir).string();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (dir.size() > 1) {
      s.dirWork = dir + "TAZWRK";
      s.dirSave = dir + "MSG";
      s.dirWave = dir + "WAV";
      s.dirMidi = dir + "MID";
      s.dirAtac = dir + "ATA";
      s.startDir = s.dirSave;
      // Every seeded directory is stored: a Directories dialog cancelled
      // next must not lose the ones it did not show as stored.
      g.PutStrings(kMainSection, {{"DirWork", s.dirWork},
                                  {"DirSave", s.dirSave},
                                  {"DirWave", s.dirWave},
                                  {"DirMidi", s.dirMidi},
                                  {"DirAtac", s.dirAtac}});
      MakeDirectories(s.dirWork);
    }
  }
  return r;
}

std::string BoardFileStem(std::string_view bbsId) {
  std::string stem(bbsId.substr(0, 8));
  for (std::size_t i = 0; i < stem.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(stem[i]);
    if (c < 0x20 || c == '/' || c == '\\' || c == 0x7F || (i == 0 && c == '.')) stem[i] = '_';
  }
  if (stem.empty()) stem.assign(1, '_');
  return stem;
}

ProfileFile BoardProfileFile(std::string_view bbsId) {
  return ProfileFile(ProgramFile(BoardFileStem(bbsId) + ".PRO"));
}

std::vector<std::string> LoadUsers(const ProfileFile& profile) {
  if (!profile.HasSection(kUserNamesSection)) return profile.KeyList(kOldUsersSection, 4096);
  std::vector<std::string> names;
  for (auto& [key, value] : profile.ReadSection(kUserNamesSection)) {
    if (value.empty()) continue;
    if (names.size() == 64) break;
    names.push_back(value.substr(0, 63));
  }
  return names;
}

bool SaveUsers(ProfileFile& profile, const std::vector<std::string>& names) {
  ProfileEntries entries;
  for (const std::string& name : names) {
    if (entries.size() == 64) break;
    std::string n = name.substr(0, 63);
    if (n.empty()) continue;
    entries.emplace_back(std::to_string(entries.size() + 1), std::move(n));
  }
  if (!profile.WriteSection(kUserNamesSection, entries)) return false;
  return !profile.HasSection(kOldUsersSection) || profile.DeleteSection(kOldUsersSection);
}

BoardProfile LoadProfile(const ProfileFile& p, std::string_view bbsId, int replyCP, int viewCP,
                         bool withLists, const ProfileFile& global) {
  BoardProfile b;
  b.saveNew = p.GetInt(kMainSection, "SaveNew", 0);
  b.tags = p.GetInt(kMainSection, "Tags", 1);
  b.codeMode = p.GetInt(kMainSection, "CodeMode", 0);
  b.sig = UnescapeLeadingSpaces(p.GetString(kMainSection, "Sig", "", 77));
  b.add1 = UnescapeLeadingSpaces(p.GetString(kMainSection, "Add1", "", 77));
  b.add2 = UnescapeLeadingSpaces(p.GetString(kMainSection, "Add2", "", 77));
  b.sortMsg = p.GetInt(kMainSection, "SortMsg", 1);
  b.forMe = p.GetInt(kMainSection, "ForMe", 0);
  b.dispAll = p.GetInt(kMainSection, "DispAll", 0);
  if (b.tags) {
    b.tagFile = p.GetString(kMainSection, "TagFile", "TAZLON.TAG", 12);
    // Only a plain file name: the tag file lives beside the program.
    std::string name = fs::path(b.tagFile).filename().string();
    if (name.empty()) name = "TAZLON.TAG";
    b.tagCount = ProfileFile(ProgramFile(name)).GetInt(kMainSection, "Tags", 0);
  }
  b.replyCP = p.GetInt(kMainSection, "ReplyCP", replyCP);
  b.viewCP = p.GetInt(kMainSection, "ViewCP", viewCP);
  b.from = TildeToSpace(p.GetString(kMainSection, "From",
                                    "\xE3"
                                    "From:~",
                                    10));
  b.to = TildeToSpace(p.GetString(kMainSection, "To", "To:~", 10));
  b.noCompress = p.GetInt(kMainSection, "NoCompress", 0);
  b.privateConference = p.GetInt(kMainSection, "Private", -1);
  b.users = LoadUsers(p);
  if (withLists) {
    int count = global.GetInt(kBoardsSection, std::string(bbsId.substr(0, 8)), 1);
    std::string section(bbsId);
    b.name = p.GetString(section, "Name", "", 25);
    b.door = p.GetString(kMainSection, "Door", "", 9);
    ProfileEntries entries = p.ReadSection(section);
    // "Name" and "LastUp" follow the areas; they are never areas themselves.
    while (!entries.empty() &&
           (SameName(entries.back().first, "Name") || SameName(entries.back().first, "LastUp"))) {
      entries.pop_back();
    }
    for (int i = 0; i < count && i < static_cast<int>(entries.size()); ++i) {
      const auto& [key, value] = entries[static_cast<std::size_t>(i)];
      BoardArea a;
      a.name = key.substr(0, 15);
      a.name.resize(15, ' ');
      int conf = i;
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), conf);
      if (ec != std::errc()) conf = i;
      (void)ptr;
      a.conference = conf;
      b.areas.push_back(std::move(a));
    }
    b.areas.push_back({std::string(15, ' '), 0});
  }
  return b;
}

}  // namespace tazlon
