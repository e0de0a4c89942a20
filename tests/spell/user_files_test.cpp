// A reader installed where the user cannot write (under /usr): the shipped
// dictionary is read from the program directory; the user's added words, a
// built index and an updated word list live in the user's data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "spell/update.h"
#include "spell_fixture.h"

namespace tazlon::spell::test {
namespace {

namespace fs = std::filesystem;

// Every file of a directory with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = ReadFileBytes(e.path());
  return files;
}

// XDG_DATA_HOME for one test, put back afterwards.
class DataHome {
 public:
  explicit DataHome(const fs::path& dir) {
    if (const char* v = std::getenv("XDG_DATA_HOME")) m_saved = v;
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  }
  ~DataHome() {
    if (m_saved) {
      ::setenv("XDG_DATA_HOME", m_saved->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

 private:
  std::optional<std::string> m_saved;
};

TEST(DictionaryUserDir, TheProgramDirectoryDecides) {
  TempDir dir;
  DataHome home(dir / "data");
  EXPECT_TRUE(DictionaryUserDir(dir.path()).empty()) << "writable: the files stay beside it";
  // Root writes in any directory of its own file system, but not in /proc's.
  fs::path prog = dir / "prog";
  fs::create_directories(prog);
  ::chmod(prog.c_str(), 0555);
  if (::access(prog.c_str(), W_OK) == 0) prog = "/proc/self";
  EXPECT_EQ(DictionaryUserDir(prog), dir / "data" / "tazlon");
  ::chmod((dir / "prog").c_str(), 0755);
}

class InstalledDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_prog);
    MakeDictionary(m_prog, "TEST", {"apple", "banana", "cherry"}, {"post s - - -"});
    // Read-only as an installed program's directory. Root writes there all
    // the same: the user directory is then the one the reader would take.
    ::chmod(m_prog.c_str(), 0555);
    m_user = DictionaryUserDir(m_prog);
    if (m_user.empty()) m_user = m_dir / "data" / "tazlon";
    m_shipped = Snapshot(m_prog);
  }
  void TearDown() override {
    ::chmod(m_prog.c_str(), 0755);
    EXPECT_EQ(Snapshot(m_prog), m_shipped) << "the shipped files are never written";
  }

  TempDir m_dir;
  DataHome m_home{m_dir / "data"};
  ScriptedPrompter m_prompter;
  fs::path m_prog = m_dir / "prog";
  fs::path m_user;
  std::map<std::string, std::string> m_shipped;
};

TEST_F(InstalledDictionaryTest, AddedWordsIndexAndUpdateLiveInTheUserDirectory) {
  RecordingWaitBox wait;
  {
    SpellDictionary dict(m_prompter, m_prog, m_user, &wait);
    ASSERT_TRUE(dict.DictionaryOpen("TEST"));
    EXPECT_EQ(wait.texts, std::vector<std::string>{"Creating  dictionary index..."});
    EXPECT_TRUE(fs::exists(m_user / "TEST.IDX"));
    ASSERT_TRUE(dict.LookupBegin());
    EXPECT_FALSE(dict.CheckWord("kiwi"));
    EXPECT_TRUE(dict.AddToDictionary("kiwi"));
    EXPECT_TRUE(dict.CheckWord("kiwi"));
  }

  // The next start: the word is known, the shipped rule still applies (it
  // came along into the user's copy), and the user's index is reused.
  SpellDictionary dict(m_prompter, m_prog, m_user, &wait);
  ASSERT_TRUE(dict.DictionaryOpen("TEST"));
  EXPECT_EQ(wait.texts.size(), 1u) << "the index was built once";
  EXPECT_EQ(dict.IniPath(), m_user / "TEST.INI");
  ASSERT_TRUE(dict.LookupBegin());
  EXPECT_TRUE(dict.CheckWord("kiwi"));
  EXPECT_TRUE(dict.CheckWord("apples"));
  dict.LookupEnd();
  EXPECT_TRUE(dict.AddToDictionary("fig"));
  EXPECT_EQ(ProfileFile(m_user / "TEST.INI").GetInt("new", "words", 0), 2);

  // The update merges them into the user's own word list, which is read from
  // then on; the shipped list stays as shipped.
  const UpdateOutcome out = UpdateDictionary(dict, m_prompter, &wait, "TEST");
  EXPECT_EQ(out.result, UpdateResult::kMerged);
  EXPECT_EQ(ReadFileBytes(m_user / "TEST.DCT"), "apple\r\nbanana\r\ncherry\r\nfig\r\nkiwi\r\n");
  const ProfileFile ini(m_user / "TEST.INI");
  EXPECT_FALSE(ini.HasSection("new"));
  EXPECT_EQ(ini.GetInt("Rules", "NRULES", 0), 1);
  ASSERT_TRUE(dict.IsOpen());
  EXPECT_EQ(dict.DctPath(), m_user / "TEST.DCT");
  ASSERT_TRUE(dict.LookupBegin());
  EXPECT_TRUE(dict.CheckWord("kiwis"));
  EXPECT_EQ(ListDictionaries(m_prog, m_user), std::vector<std::string>{"TEST.DCT"});
  EXPECT_TRUE(m_prompter.boxes().empty());
}

TEST_F(InstalledDictionaryTest, AShippedIndexThatFitsIsUsed) {
  ::chmod(m_prog.c_str(), 0755);
  {
    SpellDictionary packager(m_prompter, m_prog);
    ASSERT_TRUE(packager.DictionaryOpen("TEST"));
  }
  ::chmod(m_prog.c_str(), 0555);
  m_shipped = Snapshot(m_prog);
  RecordingWaitBox wait;
  SpellDictionary dict(m_prompter, m_prog, m_user, &wait);
  ASSERT_TRUE(dict.DictionaryOpen("TEST"));
  EXPECT_TRUE(wait.texts.empty()) << "no rebuild";
  EXPECT_FALSE(fs::exists(m_user));
}

TEST_F(InstalledDictionaryTest, AFailingWriteIsReportedWithItsPathAndTheWordKept) {
  // A user directory that cannot be made (its parent is a file), even by root.
  WriteFileBytes(m_dir / "file", "");
  const fs::path user = m_dir / "file" / "tazlon";
  SpellDictionary dict(m_prompter, m_prog, user, nullptr);
  ASSERT_TRUE(dict.DictionaryOpen("TEST"));
  EXPECT_EQ(m_prompter.errors(), std::vector<std::string>{"Spell - Can't create index file\n " +
                                                          (user / "TEST.IDX").string()});
  ASSERT_TRUE(dict.LookupBegin());
  EXPECT_FALSE(dict.AddToDictionary("kiwi"));
  EXPECT_EQ(dict.AddedWordsPath(), user / "TEST.INI");
  EXPECT_TRUE(dict.CheckWord("kiwi")) << "kept for this session";
  EXPECT_EQ(dict.AddedWordCount(), 0);
}

}  // namespace
}  // namespace tazlon::spell::test
