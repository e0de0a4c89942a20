#include "core/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "support/temp_dir.h"

namespace tazlon {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(ProfileFile, MissingFileSectionOrKeyGivesTheDefault) {
  TempDir dir;
  ProfileFile missing(dir / "none.ini");
  EXPECT_EQ(missing.GetString("Tazlon", "DirUp", "c:\\up"), "c:\\up");
  EXPECT_EQ(missing.GetInt("Tazlon", "ViewFont", 12), 12);
  EXPECT_TRUE(missing.KeyList("Tazlon").empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));  // reading creates nothing

  WriteFileBytes(dir / "a.ini", "[Tazlon]\nViewFont=18\n");
  ProfileFile f(dir / "a.ini");
  EXPECT_EQ(f.GetInt("Colors", "ViewFont", 7), 7);
  EXPECT_EQ(f.GetInt("Tazlon", "Toolbar", 1), 1);
  EXPECT_EQ(f.GetInt("Tazlon", "ViewFont", 12), 18);
}

TEST(ProfileFile, NamesCompareWithoutCaseAndBlanksDoNotCount) {
  TempDir dir;
  WriteFileBytes(dir / "a.ini",
                 "; comment\r\n[ tazlon ]\r\n  DirDn =  /home/x/dn  \r\nspellmin=3\r\n");
  ProfileFile f(dir / "a.ini");
  EXPECT_EQ(f.GetString("TAZLON", "dirdn"), "/home/x/dn");
  EXPECT_EQ(f.GetInt("Tazlon", "SpellMin", 2), 3);
  // A write keeps the key's place and spelling and the comment.
  EXPECT_TRUE(f.PutString("Tazlon", "DIRDN", "/y"));
  EXPECT_EQ(ReadFileBytes(dir / "a.ini"), "; comment\n[tazlon]\nDirDn=/y\nspellmin=3\n");
}

TEST(ProfileFile, WritesGoToDiskAtOnceAndKeepKeyOrder) {
  TempDir dir;
  ProfileFile f(dir / "sub" / "Tazlon.INI");  // the directory is created too
  EXPECT_TRUE(f.PutString("Tazlon", "b", "2"));
  EXPECT_TRUE(f.PutInt("Tazlon", "a", -12));
  EXPECT_TRUE(f.PutString("LRU", "1", "/p/x.qwk"));
  EXPECT_TRUE(f.PutString("Tazlon", "c", "3"));
  EXPECT_EQ(ReadFileBytes(dir / "sub" / "Tazlon.INI"),
            "[Tazlon]\nb=2\na=-12\nc=3\n\n[LRU]\n1=/p/x.qwk\n");
  EXPECT_EQ(f.KeyList("tazlon"), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(ProfileFile(dir / "sub" / "Tazlon.INI").GetInt("Tazlon", "a", 0), -12);
}

TEST(ProfileFile, GetStringCutsAndListsKeysWithoutAKey) {
  TempDir dir;
  WriteFileBytes(dir / "a.ini", "[S]\nalpha=abcdef\nbe=1\ngamma=2\n");
  ProfileFile f(dir / "a.ini");
  EXPECT_EQ(f.GetString("S", "alpha", "", 3), "abc");
  EXPECT_EQ(f.GetString("S", "none", "defaultvalue", 7), "default");
  EXPECT_EQ(f.GetString("S", ""), std::string("alpha\0be\0gamma\0", 15));
  // Only whole names that fit, with their NULs and the closing NUL.
  EXPECT_EQ(f.GetString("S", "", "", 10), std::string("alpha\0be\0", 9));
  EXPECT_EQ(f.KeyList("S", 9), (std::vector<std::string>{"alpha"}));
}

TEST(ProfileFile, IntegersAreSixteenBitWithLeadingNumber) {
  TempDir dir;
  WriteFileBytes(dir / "a.ini", "[S]\nneg=-5\nlead=42abc\nnone=abc\nbig=70000\nempty=\n");
  ProfileFile f(dir / "a.ini");
  struct Case {
    const char* key;
    int want;
  } cases[] = {{"neg", -5},  {"lead", 42},   {"none", 0}, {"big", 70000 - 65536},
               {"empty", 0}, {"missing", 99}};
  for (const auto& c : cases) EXPECT_EQ(f.GetInt("S", c.key, 99), c.want) << c.key;
}

TEST(ProfileFile, DeletesKeysAndSections) {
  TempDir dir;
  WriteFileBytes(dir / "a.ini", "[A]\nx=1\ny=2\n[B]\nz=3\n[a]\nw=4\n");
  ProfileFile f(dir / "a.ini");
  EXPECT_TRUE(f.DeleteKey("a", "X"));
  EXPECT_EQ(f.KeyList("A"), (std::vector<std::string>{"y"}));
  EXPECT_TRUE(f.DeleteSection("A"));  // both spellings of the section go
  EXPECT_FALSE(f.HasSection("a"));
  EXPECT_EQ(f.GetString("B", "z"), "3");
  EXPECT_TRUE(f.DeleteSection("Nothing"));
}

TEST(ProfileFile, WriteSectionReplacesInOneGo) {
  TempDir dir;
  WriteFileBytes(dir / "a.ini", "[BBS]\nold=1\nName=me\n[PTR]\n1=5\n");
  ProfileFile f(dir / "a.ini");
  EXPECT_TRUE(f.WriteSection("bbs", {{"Main", "0"}, {"Name", "You"}}));
  EXPECT_EQ(f.ReadSection("BBS"), (ProfileEntries{{"Main", "0"}, {"Name", "You"}}));
  EXPECT_EQ(f.GetString("PTR", "1"), "5");
  EXPECT_TRUE(f.PutStrings("PTR", {{"1", "6"}, {"2", "7"}}));
  EXPECT_EQ(f.ReadSection("PTR"), (ProfileEntries{{"1", "6"}, {"2", "7"}}));
}

TEST(ProfileFile, LineBreaksInValuesCannotForgeEntries) {
  TempDir dir;
  ProfileFile f(dir / "a.ini");
  EXPECT_TRUE(f.PutString("Tazlon", "Sig", "me\n[LRU]\n1=/etc/passwd"));
  EXPECT_FALSE(f.HasSection("LRU"));
  EXPECT_EQ(f.GetString("Tazlon", "Sig"), "me [LRU] 1=/etc/passwd");
}

TEST(ProfileFile, BytesAboveAsciiStayAsTheyAre) {
  TempDir dir;
  ProfileFile f(dir / "a.ini");
  EXPECT_TRUE(f.PutString("Tazlon", "Sig", "\x7F\x7FJo\xE3o"));
  EXPECT_EQ(f.GetString("Tazlon", "Sig"), "\x7F\x7FJo\xE3o");
}

}  // namespace
}  // namespace tazlon

namespace tazlon {
namespace {

// A reader installed where the user cannot write keeps its profiles, tagline
// file and scripts as the user's own copies.
TEST(ProgramFiles, TheUsersCopyIsMadeOnceFromTheShippedOne) {
  TempDir dir;
  const std::filesystem::path prog = dir / "prog", mine = dir / "data" / "tazlon";
  std::filesystem::create_directories(prog);
  WriteFileBytes(prog / "TAZLON.TAG", "[Tazlon]\nTags=1\n");
  WriteFileBytes(prog / "ravivo.pif", "#!/bin/sh\n");
  std::filesystem::permissions(prog / "ravivo.pif", std::filesystem::perms(0755));

  EXPECT_EQ(UserCopyOfProgramFile(prog, mine, "TAZLON.TAG"), mine / "TAZLON.TAG");
  EXPECT_EQ(ReadFileBytes(mine / "TAZLON.TAG"), "[Tazlon]\nTags=1\n");
  UserCopyOfProgramFile(prog, mine, "ravivo.pif");
  EXPECT_EQ(std::filesystem::status(mine / "ravivo.pif").permissions(),
            std::filesystem::perms(0755));
  // The user's changes stay; a file nobody shipped is only named.
  WriteFileBytes(mine / "TAZLON.TAG", "[Tazlon]\nTags=2\n");
  UserCopyOfProgramFile(prog, mine, "TAZLON.TAG");
  EXPECT_EQ(ReadFileBytes(mine / "TAZLON.TAG"), "[Tazlon]\nTags=2\n");
  EXPECT_EQ(UserCopyOfProgramFile(prog, mine, "BOARD.PRO"), mine / "BOARD.PRO");
  EXPECT_FALSE(std::filesystem::exists(mine / "BOARD.PRO"));
  EXPECT_FALSE(std::filesystem::exists(mine / "TAZLON.TAG.part"));
}

TEST(ProgramFiles, AProgramDirectoryTheUserCannotWriteSendsThemToTheDataDirectory) {
  TempDir dir;
  std::filesystem::path prog = dir / "prog";
  std::filesystem::create_directories(prog);
  ::chmod(prog.c_str(), 0555);
  // Root writes in any directory of its own file system, but not in /proc's.
  if (::access(prog.c_str(), W_OK) == 0) prog = "/proc/self";
  const char* oldProg = std::getenv("TAZLON_PROGRAM_DIR");
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string savedProg = oldProg ? oldProg : "", savedData = oldData ? oldData : "";
  ::setenv("TAZLON_PROGRAM_DIR", prog.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  EXPECT_EQ(ProgramFile("BOARD.PRO"), dir / "data" / "tazlon" / "BOARD.PRO");
  ::setenv("TAZLON_PROGRAM_DIR", (dir / "writable").c_str(), 1);
  EXPECT_EQ(ProgramFile("BOARD.PRO"), dir / "writable" / "BOARD.PRO");
  for (const auto& [name, value] :
       {std::pair{"TAZLON_PROGRAM_DIR", savedProg}, std::pair{"XDG_DATA_HOME", savedData}}) {
    if (value.empty()) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value.c_str(), 1);
    }
  }
  ::chmod((dir / "prog").c_str(), 0755);
}

}  // namespace
}  // namespace tazlon
