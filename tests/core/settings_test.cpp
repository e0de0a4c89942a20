#include "core/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tazlon {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Points the program directory at a temporary place for one test.
class ProgramDirScope {
 public:
  explicit ProgramDirScope(const std::filesystem::path& p) {
    ::setenv("TAZLON_PROGRAM_DIR", p.c_str(), 1);
  }
  ~ProgramDirScope() { ::unsetenv("TAZLON_PROGRAM_DIR"); }
};

TEST(Settings, NoFileGivesEveryDefaultAndTheFirstStartSeedsDirectories) {
  TempDir dir;
  ProfileFile g(dir / "Tazlon.INI");
  Settings s = LoadSettings(g);
  EXPECT_EQ(s.viewFont, 12);
  EXPECT_EQ(s.maxLine, 200);
  EXPECT_EQ(s.askExit, 1);
  EXPECT_EQ(s.inZip, 1);
  EXPECT_EQ(s.replyCP, 2);  // keyboard code page 437
  EXPECT_EQ(s.viewCP, 2);
  EXPECT_EQ(s.quote, "#>");
  EXPECT_EQ(s.fontEdit, "Fixedsys");
  EXPECT_EQ(s.corBack, 0x808080u);
  EXPECT_EQ(s.corLab, 0xffff80u);
  EXPECT_EQ(s.emphasis, kRed);
  EXPECT_FALSE(s.size.has_value());
  EXPECT_TRUE(s.noSort.empty());
  EXPECT_TRUE(s.dirWork.empty());
  EXPECT_EQ(s.dirAtac, s.dirSave);

  FirstRun r = RunFirstStart(s, g, dir / "prog");
  EXPECT_TRUE(r.run);
  EXPECT_TRUE(r.seededDirs);
  EXPECT_EQ(g.GetInt("Tazlon", "Version", 0), 330);
  EXPECT_EQ(g.GetString("Tazlon", "NoSort"), "RE: !RE:!(R)!");
  EXPECT_EQ(s.dirWork, (dir / "prog" / "TAZWRK").string());
  EXPECT_EQ(s.dirSave, (dir / "prog" / "MSG").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "prog" / "TAZWRK"));

  // The next start finds Version 330 and runs nothing.
  Settings again = LoadSettings(g);
  EXPECT_EQ(again.dirWork, s.dirWork);
  EXPECT_FALSE(RunFirstStart(again, g, dir / "prog").run);
}

TEST(Settings, FirstStartSeedsTheUserDataDirectoryWhenTheProgramDirectoryIsReadOnly) {
  TempDir dir;
  // A program directory the user cannot write in, as one under /usr. Root
  // writes in any directory of its own file system, but not in /proc's.
  std::filesystem::path prog = dir / "prog";
  std::filesystem::create_directories(prog);
  ::chmod(prog.c_str(), 0555);
  if (::access(prog.c_str(), W_OK) == 0) prog = "/proc/self";
  // HOME and XDG_DATA_HOME as they were, afterwards.
  struct Restore {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    Restore() {
      for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
        const char* v = std::getenv(name);
        saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      }
    }
    ~Restore() {
      for (const auto& [name, value] : saved) {
        if (value) {
          ::setenv(name.c_str(), value->c_str(), 1);
        } else {
          ::unsetenv(name.c_str());
        }
      }
    }
  } restore;
  for (const bool absolute : {true, false}) {
    SCOPED_TRACE(absolute);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    // A relative XDG_DATA_HOME is not to be used: the home's default is.
    ::setenv("XDG_DATA_HOME", absolute ? (dir / "data").c_str() : "data", 1);
    const std::filesystem::path base =
        absolute ? dir / "data" / "tazlon" : dir / "home" / ".local" / "share" / "tazlon";
    ProfileFile g(dir / (absolute ? "a.INI" : "b.INI"));
    Settings s = LoadSettings(g);
    ASSERT_TRUE(RunFirstStart(s, g, prog).seededDirs);
    EXPECT_EQ(s.dirWork, (base / "TAZWRK").string());
    EXPECT_EQ(s.dirSave, (base / "MSG").string());
    EXPECT_EQ(s.dirWave, (base / "WAV").string());
    EXPECT_EQ(s.dirMidi, (base / "MID").string());
    EXPECT_EQ(s.dirAtac, (base / "ATA").string());
    EXPECT_EQ(g.GetString("Tazlon", "DirWork"), s.dirWork);
    EXPECT_TRUE(std::filesystem::is_directory(base / "TAZWRK"));
  }
  ::chmod((dir / "prog").c_str(), 0755);
}

TEST(Settings, OlderVersionRunsTheDialogsWithoutSeeding) {
  TempDir dir;
  WriteFileBytes(dir / "Tazlon.INI", "[Tazlon]\nVersion=250\nNoSort=X!\n");
  ProfileFile g(dir / "Tazlon.INI");
  Settings s = LoadSettings(g);
  FirstRun r = RunFirstStart(s, g, dir.path());
  EXPECT_TRUE(r.run);
  EXPECT_FALSE(r.seededDirs);
  EXPECT_EQ(g.GetString("Tazlon", "NoSort"), "X!");
}

TEST(Settings, ReadsValuesAndDerivedDefaults) {
  TempDir dir;
  std::string work = (dir / "a" / "b" / "work").string();
  WriteFileBytes(dir / "Tazlon.INI",
                 "[Tazlon]\nReplyCP=1\nSize=640,400\nPos=-3,7\nSMPos=x\nDirSave=/s\n"
                 "DirWork=" +
                     work +
                     "\nViewFont=24\n[Colors]\nCorBack=ff\nCorMsg=zz\n"
                     "[Spell]\nenus=English\nptbr=Portugues\nes=Esp\nfr=Fr\nde=De\nit=It\n");
  Settings s = LoadSettings(ProfileFile(dir / "Tazlon.INI"), {0, "-", "fra", 850});
  EXPECT_EQ(s.replyCP, 1);
  EXPECT_EQ(s.viewCP, 1);  // defaults to ReplyCP
  EXPECT_EQ(s.returnViewCP, 1);
  EXPECT_EQ(s.keyboardCpIndex, 1);
  EXPECT_EQ(s.size, (IntPair{640, 400}));
  EXPECT_EQ(s.pos, (IntPair{-3, 7}));
  EXPECT_FALSE(s.smPos.has_value());
  EXPECT_EQ(s.dirAtac, "/s");  // an empty DirAtac is DirSave
  EXPECT_EQ(s.viewFont, 24);
  EXPECT_EQ(s.corBack, kRed);
  EXPECT_EQ(s.emphasis, kWhite);       // red background: white emphasis
  EXPECT_EQ(s.corMsg, 0u);             // not hexadecimal: the default
  EXPECT_EQ(s.spellDicts.size(), 5u);  // a sixth dictionary is ignored
  EXPECT_EQ(s.spellDicts[1], (std::pair<std::string, std::string>{"ptbr", "Portugues"}));
  EXPECT_EQ(s.helpLanguage, 3);
  EXPECT_EQ(s.iDate, 0);
  EXPECT_EQ(s.sDate, "-");
  EXPECT_TRUE(std::filesystem::is_directory(work));
}

TEST(Settings, DirectoriesAreUtf8AndOldWindowsSetValuesReadAsMeant) {
  TempDir dir;
  const std::string long64(64, 'x');
  std::string wideUtf8;  // 100 times "Á": 200 bytes
  for (int i = 0; i < 100; ++i) wideUtf8 += "\xC3\x81";
  WriteFileBytes(dir / "Tazlon.INI",
                 "[Tazlon]\n"
                 "DirDn=/home/ana/\xC3\x81rea\n"             // UTF-8, as stored now
                 "DirUp=/home/ana/\xC1rea\n"                 // the Windows set, as stored before
                 "DirSave=/home/ana/msg\n"                   // ASCII: the same either way
                 "DirAtac=/home/\xD0\x90\xD0\xBD\xD0\xB0\n"  // Cyrillic: no Windows-set form
                 "DirWave=/" +
                     wideUtf8 + "\nDirMidi=/" + long64 + long64 + "\n");
  ProfileFile g(dir / "Tazlon.INI");
  Settings s = LoadSettings(g);
  EXPECT_EQ(s.dirDn, "/home/ana/\xC3\x81rea");
  EXPECT_EQ(s.dirUp, "/home/ana/\xC3\x81rea");
  EXPECT_EQ(s.dirSave, "/home/ana/msg");
  EXPECT_EQ(s.dirAtac, "/home/\xD0\x90\xD0\xBD\xD0\xB0");
  EXPECT_EQ(s.dirWave, "/" + wideUtf8);  // 101 characters: room enough, whatever the bytes
  EXPECT_EQ(s.dirMidi, "/" + long64 + long64.substr(0, 61));  // 126 characters kept
}

TEST(Settings, NoSortPrefixes) {
  struct Case {
    const char* value;
    std::vector<SortPrefix> want;
  } cases[] = {
      {"RE: !RE:!(R)!", {{"RE: ", 4}, {"RE:", 3}, {"(R)", 3}}},
      {"LONGPREFIX!tail", {{"LONGPR", 10}}},
      {"", {}},
      {"a!b!c!d!e!f!g!h!i!",
       {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}, {"f", 1}, {"g", 1}, {"h", 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNoSort(c.value), c.want) << c.value;
}

TEST(Settings, KeyboardCodePageAndHelpLanguage) {
  EXPECT_EQ(KeyboardCpIndex(860), 0);
  EXPECT_EQ(KeyboardCpIndex(437), 2);
  EXPECT_EQ(KeyboardCpIndex(850), 1);
  EXPECT_EQ(HelpLanguageIndex("ptg"), 1);
  EXPECT_EQ(HelpLanguageIndex("esn"), 2);
  EXPECT_EQ(HelpLanguageIndex("ESP"), 2);
  EXPECT_EQ(HelpLanguageIndex("fra"), 3);
  EXPECT_EQ(HelpLanguageIndex("enu"), 0);
  EXPECT_EQ(HelpFileBase(3), "tazlonf");
  Settings s = LoadSettings(ProfileFile("/nonexistent/x.ini"), {2, "/", "enu", 860});
  EXPECT_EQ(s.replyCP, 0);
}

TEST(Settings, RecentlyUsedList) {
  std::vector<std::string> lru = {"/a", "/b", "/c", "/d"};
  LruTouch(lru, "/a");
  EXPECT_EQ(lru, (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
  LruTouch(lru, "/c");
  EXPECT_EQ(lru, (std::vector<std::string>{"/c", "/a", "/b", "/d"}));
  LruTouch(lru, "/e");
  EXPECT_EQ(lru, (std::vector<std::string>{"/e", "/c", "/a", "/b"}));

  TempDir dir;
  ProfileFile g(dir / "Tazlon.INI");
  SaveLru(g, {"/x.qwk", "/y.qwk"});
  EXPECT_EQ(LoadLru(g), (std::vector<std::string>{"/x.qwk", "/y.qwk"}));
  EXPECT_EQ(g.KeyList("LRU").size(), 4u);  // all four keys are written
}

TEST(Settings, EscapesOfSignatureAndAddressMarkers) {
  EXPECT_EQ(UnescapeLeadingSpaces("\x7F\x7Fme"), "  me");
  EXPECT_EQ(UnescapeLeadingSpaces("a\x7F"), "a\x7F");
  EXPECT_EQ(EscapeLeadingSpaces("  me "), "\x7F\x7Fme ");
  EXPECT_EQ(TildeToSpace("From:~"), "From: ");
}

TEST(Settings, SavePositionWritesOnlyChanges) {
  TempDir dir;
  ProfileFile g(dir / "Tazlon.INI");
  IntPair remembered;
  SavePosition(g, "SMPos", 101, 220, 20, remembered);
  EXPECT_EQ(g.GetString("Tazlon", "SMPos"), "100,200");
  EXPECT_EQ(remembered, (IntPair{100, 200}));
  g.PutString("Tazlon", "SMPos", "touched");
  SavePosition(g, "SMPos", 101, 220, 20, remembered);  // same place: nothing written
  EXPECT_EQ(g.GetString("Tazlon", "SMPos"), "touched");
}

TEST(Settings, BoardProfileValuesAndLists) {
  TempDir dir;
  ProgramDirScope scope(dir.path());
  WriteFileBytes(dir / "Tazlon.INI", "[BBSs]\nDEMO=2\n");
  WriteFileBytes(dir / "DEMO.PRO",
                 "[Tazlon]\nSig=\x7F\x7FJoe\nFrom=FROM~\nViewCP=4\nPrivate=7\nTagFile=MY.TAG\n"
                 "[DEMO]\nMain Board     =0\nFidonet [**U] E=12\nName=JOE USER\n"
                 "LastUp=26/01/02 10:00\n[Users]\nANN=0\nBOB=0\n");
  WriteFileBytes(dir / "MY.TAG", "[Tazlon]\nTags=3\n");
  ProfileFile global(dir / "Tazlon.INI");
  BoardProfile b = LoadProfile(BoardProfileFile("DEMO"), "DEMO", 1, 1, true, global);
  EXPECT_EQ(b.sig, "  Joe");
  EXPECT_EQ(b.from, "FROM ");
  EXPECT_EQ(b.to, "To: ");
  EXPECT_EQ(b.replyCP, 1);  // the value in force
  EXPECT_EQ(b.viewCP, 4);
  EXPECT_EQ(b.privateConference, 7);
  EXPECT_EQ(b.tagCount, 3);
  EXPECT_EQ(b.users, (std::vector<std::string>{"ANN", "BOB"}));
  EXPECT_EQ(b.name, "JOE USER");
  ASSERT_EQ(b.areas.size(), 3u);  // two areas and the empty entry
  EXPECT_EQ(b.areas[0].name, "Main Board     ");
  EXPECT_EQ(b.areas[1].conference, 12);
  EXPECT_EQ(b.areas[2].conference, 0);

  BoardProfile none = LoadProfile(BoardProfileFile("NEW"), "NEW", 2, 2, false, global);
  EXPECT_EQ(none.from,
            "\xE3"
            "From: ");
  EXPECT_EQ(none.sortMsg, 1);
  EXPECT_EQ(none.privateConference, -1);
}

TEST(Settings, BoardFileStemCannotLeaveTheDirectory) {
  struct Case {
    const char* id;
    const char* stem;
  } cases[] = {{"DEMO", "DEMO"},
               {"../../x", "_._.._x"},
               {"a/b\\c", "a_b_c"},
               {"", "_"},
               {"TOOLONGNAME", "TOOLONGN"}};
  for (const auto& c : cases) EXPECT_EQ(BoardFileStem(c.id), c.stem) << c.id;
}

}  // namespace
}  // namespace tazlon
