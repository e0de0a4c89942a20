#include "spell/update.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "spell_fixture.h"

namespace tazlon::spell::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

void AddWords(const TempDir& dir, const std::string& base, const std::vector<std::string>& words) {
  ProfileEntries entries{{"words", std::to_string(words.size())}};
  for (std::size_t i = 0; i < words.size(); ++i)
    entries.emplace_back(std::to_string(i + 1), words[i]);
  ProfileFile(dir / (base + ".INI")).WriteSection("new", entries);
}

TEST(UpdateDictionary, MergesTheAddedWords) {
  TempDir dir;
  MakeDictionary(dir, "TEST", {"apple", "banana", "caf\xE9", "cherry", "John", "zebra"},
                 {"post s - - -"});
  AddWords(dir, "TEST",
           {"date", "Apple",  // differs from a word of the list in capitals only: dropped
            "cafe",           // differs in accents: a word of its own, after the accented one
            "aardvark", "zoo", "date",
            "Date",  // equal to an earlier added word in dictionary order: the first stays
            "john"});
  ScriptedPrompter prompter;
  RecordingWaitBox wait;
  SpellDictionary dict(prompter, dir.path(), &wait);
  ASSERT_TRUE(dict.DictionaryOpen("TEST"));
  wait.texts.clear();

  const UpdateOutcome out = UpdateDictionary(dict, prompter, &wait, "TEST");
  EXPECT_EQ(out.result, UpdateResult::kMerged);
  EXPECT_EQ(out.wordsInserted, 4u);
  EXPECT_EQ(ReadFileBytes(dir / "TEST.DCT"),
            "aardvark\r\napple\r\nbanana\r\ncaf\xE9\r\ncafe\r\ncherry\r\ndate\r\nJohn\r\nzebra\r\n"
            "zoo\r\n");
  EXPECT_EQ(wait.texts, (std::vector<std::string>{"Sorting new words...",
                                                  "Inserting 6 words  into dictionary...",
                                                  "Creating  dictionary index..."}));
  EXPECT_FALSE(wait.shown);
  EXPECT_TRUE(prompter.boxes().empty());
  EXPECT_GT(prompter.pumps(), 0);

  // [new] is gone, the rules stay; the dictionary is open with a fresh index.
  const ProfileFile ini(dir / "TEST.INI");
  EXPECT_FALSE(ini.HasSection("new"));
  EXPECT_EQ(ini.GetString("Rules", "1"), "post s - - -");
  EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"TEST.DCT", "TEST.IDX", "TEST.INI"}));
  ASSERT_TRUE(dict.IsOpen());
  EXPECT_EQ(dict.BaseName(), "TEST");
  EXPECT_EQ(dict.AddedWordCount(), 0);
  ASSERT_TRUE(dict.LookupBegin());
  for (const char* w : {"aardvark", "cafe", "zoos", "dates", "John"}) {
    EXPECT_TRUE(dict.CheckWord(w)) << w;
  }
  EXPECT_FALSE(dict.CheckWord("john"));

  // Nothing more to merge: nothing changes, the dictionary stays open.
  const std::string before = ReadFileBytes(dir / "TEST.DCT");
  EXPECT_EQ(UpdateDictionary(dict, prompter, &wait, "TEST").result, UpdateResult::kNothingToDo);
  EXPECT_EQ(ReadFileBytes(dir / "TEST.DCT"), before);
  EXPECT_TRUE(dict.InLookup());
}

TEST(UpdateDictionary, AccentVariantsAreWordsOfTheirOwn) {
  TempDir dir;
  // "\xE0" (a grave) and "a" are equal in dictionary order; the list holds both.
  MakeDictionary(dir, "TEST", {"\xE0", "a", "zebra"});
  AddWords(dir, "TEST",
           {"resume", "r\xE9sum\xE9",  // accent variants: both stay
            "R\xE9sum\xE9",            // the same as the one before but for a capital
            "A",                       // in the list already, behind its accent variant
            std::string(31, 'x'),      // longer than a line holds: left out, not cut
            "\xC0"});                  // the capital of the list's first word
  ScriptedPrompter prompter;
  SpellDictionary dict(prompter, dir.path());
  const UpdateOutcome out = UpdateDictionary(dict, prompter, nullptr, "TEST", "TEST");
  EXPECT_EQ(out.result, UpdateResult::kMerged);
  EXPECT_EQ(out.wordsInserted, 2u);
  EXPECT_EQ(ReadFileBytes(dir / "TEST.DCT"), "\xE0\r\na\r\nresume\r\nr\xE9sum\xE9\r\nzebra\r\n");
  EXPECT_TRUE(prompter.boxes().empty()) << "no duplicated word when the index is rebuilt";
}

TEST(UpdateDictionary, TheDictionaryInUseIsOpenAfterwards) {
  TempDir dir;
  MakeDictionary(dir, "TEST", {"apple"});
  MakeDictionary(dir, "OTHR", {"other"});
  AddWords(dir, "TEST", {"kiwi"});
  ScriptedPrompter prompter;
  SpellDictionary dict(prompter, dir.path());
  // The settings name OTHR; nothing is open (a switch failed, say).
  EXPECT_EQ(UpdateDictionary(dict, prompter, nullptr, "TEST", "OTHR").result,
            UpdateResult::kMerged);
  ASSERT_TRUE(dict.IsOpen());
  EXPECT_EQ(dict.BaseName(), "OTHR");
  EXPECT_TRUE(fs::exists(dir / "TEST.IDX")) << "the updated list's index is made at once";
  // Nothing to do leaves the dictionary in use as it is.
  EXPECT_EQ(UpdateDictionary(dict, prompter, nullptr, "TEST", "OTHR").result,
            UpdateResult::kNothingToDo);
  EXPECT_EQ(dict.BaseName(), "OTHR");
}

TEST(UpdateDictionary, LongLinesAndOtherLineEndsAreCopiedWhole) {
  TempDir dir;
  const std::string longLine(200, 'q');
  WriteFileBytes(dir / "TEST.DCT", "apple\nbanana\r\n" + longLine + "\r\nzebra");
  AddWords(dir, "TEST", {"cherry"});
  ScriptedPrompter prompter;
  SpellDictionary dict(prompter, dir.path());
  EXPECT_EQ(UpdateDictionary(dict, prompter, nullptr, "TEST").result, UpdateResult::kMerged);
  EXPECT_EQ(ReadFileBytes(dir / "TEST.DCT"),
            "apple\r\nbanana\r\ncherry\r\n" + longLine + "\r\nzebra\r\n");
}

// Whatever goes wrong, no file is deleted or renamed, the added words stay,
// and the dictionary that was open before is open again.
class UpdateFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDictionary(m_dir, "OTHR", {"other"});
    ASSERT_TRUE(m_dict.DictionaryOpen("OTHR"));
    AddWords(m_dir, "TEST", {"kiwi", "date"});
    m_ini = ReadFileBytes(m_dir / "TEST.INI");
  }
  void ExpectNothingChanged(const UpdateOutcome& out) {
    EXPECT_EQ(out.result, UpdateResult::kFailed);
    EXPECT_EQ(ReadFileBytes(m_dir / "TEST.INI"), m_ini);
    EXPECT_EQ(m_prompter.errors().size(), 1u);
    EXPECT_EQ(m_prompter.errors().at(0).rfind("Can't use dictionary\n->", 0), 0u);
    EXPECT_TRUE(m_prompter.boxes().at(0).utf8) << "the box names a file";
    EXPECT_TRUE(m_dict.IsOpen());
    EXPECT_EQ(m_dict.BaseName(), "OTHR");
  }
  TempDir m_dir;
  ScriptedPrompter m_prompter;
  SpellDictionary m_dict{m_prompter, m_dir.path()};
  std::string m_ini;
};

TEST_F(UpdateFailureTest, WordListCannotBeRead) {
  fs::create_directory(m_dir / "TEST.DCT");  // opens, but reading it fails
  const auto files = FilesIn(m_dir.path());
  ExpectNothingChanged(UpdateDictionary(m_dict, m_prompter, nullptr, "TEST"));
  EXPECT_TRUE(fs::is_directory(m_dir / "TEST.DCT"));
  EXPECT_EQ(FilesIn(m_dir.path()), files);

  m_prompter.clear();
  fs::remove(m_dir / "TEST.DCT");  // missing
  ExpectNothingChanged(UpdateDictionary(m_dict, m_prompter, nullptr, "TEST"));
  EXPECT_EQ(FilesIn(m_dir.path()), (std::set<std::string>{"OTHR.DCT", "OTHR.IDX", "TEST.INI"}));
}

TEST_F(UpdateFailureTest, NewListCannotBeWritten) {
  std::string words;
  for (int i = 0; i < 100; ++i) words += "word" + std::to_string(1000 + i) + "\r\n";
  WriteFileBytes(m_dir / "TEST.DCT", words);
  const auto files = FilesIn(m_dir.path());

  // A file size limit makes the writing of the new list fail part way.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const UpdateOutcome out = UpdateDictionary(m_dict, m_prompter, nullptr, "TEST");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  ExpectNothingChanged(out);
  EXPECT_EQ(ReadFileBytes(m_dir / "TEST.DCT"), words);
  EXPECT_EQ(FilesIn(m_dir.path()), files) << "the half-written list is removed";
}

TEST_F(UpdateFailureTest, NewListCannotBeCreated) {
  WriteFileBytes(m_dir / "TEST.DCT", "apple\r\n");
  const auto files = FilesIn(m_dir.path());
  // A limit on open files that leaves room for the word list but none for
  // the new file (a read-only directory would not stop root).
  const int next = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(next, 0);
  ::close(next);
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit few = saved;
  few.rlim_cur = static_cast<rlim_t>(next) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  const UpdateOutcome out = UpdateDictionary(m_dict, m_prompter, nullptr, "TEST");
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ExpectNothingChanged(out);
  EXPECT_EQ(ReadFileBytes(m_dir / "TEST.DCT"), "apple\r\n");
  EXPECT_EQ(FilesIn(m_dir.path()), files);
}

TEST(ListDictionaries, WordListsOfADirectory) {
  TempDir dir;
  WriteFileBytes(dir / "ENGL.DCT", "a\r\n");
  WriteFileBytes(dir / "port.dct", "a\r\n");
  WriteFileBytes(dir / "ENGL.IDX", "");
  WriteFileBytes(dir / ".dct", "");
  fs::create_directory(dir / "DIR.DCT");
  EXPECT_EQ(ListDictionaries(dir.path()), (std::vector<std::string>{"ENGL.DCT", "port.dct"}));
}

// No Spell section: what the program directory and the user's hold is offered,
// the languages setup installs under its labels, English by default.
TEST(FoundDictionaries, ProgramAndUserDirectoriesTogether) {
  TempDir prog, user;
  for (const char* name : {"Engl.DCT", "Engl.IDX", "Port.DCT", "notes.dct"})
    WriteFileBytes(prog / name, "a\r\n");
  for (const char* name : {"Engl.DCT", "Cata.DCT"}) WriteFileBytes(user / name, "a\r\n");
  const std::vector<DictionaryEntry> found = FoundDictionaries(prog.path(), user.path());
  EXPECT_EQ(found, (std::vector<DictionaryEntry>{
                       {"Cata", "Cata"}, {"Engl", "English"}, {"Port", "Portuguese"}}))
      << "notes.dct is not a name the reader opens";
  EXPECT_EQ(DefaultDictionary(found), 2);
  EXPECT_EQ(DefaultDictionary({{"Cata", "Cata"}, {"Port", "Portuguese"}}), 1);
  EXPECT_EQ(DefaultDictionary({}), 0);

  for (const char* name : {"Afri.DCT", "Fran.DCT", "Span.DCT", "Zulu.DCT"})
    WriteFileBytes(prog / name, "");
  EXPECT_EQ(FoundDictionaries(prog.path(), {}).size(), kMaxMenuDictionaries);
}

}  // namespace
}  // namespace tazlon::spell::test
