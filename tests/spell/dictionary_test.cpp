#include "spell/dictionary.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "spell/dict_order.h"
#include "spell/word_list.h"
#include "spell_fixture.h"

namespace tazlon::spell::test {
namespace {

// "\xE9" é, "\xC9" É, "\xE7" ç, "\xC6" Æ, "\xDD" Ý, "\x92" ’ (a negative byte)
TEST(DictOrder, CompareTable) {
  struct Case {
    const char* a;
    const char* b;
    int dict;      // sign of DictCompare
    int caseFold;  // sign of CaseFoldCompare
  } cases[] = {
      {"abc", "ABD", -1, -1},
      {"r\xE9sum\xE9", "RESUME", 0, -1},  // accents fold away in dictionary order only
      {"R\xC9SUM\xC9", "r\xE9sum\xE9", 0, 0},
      {"gar\xE7on", "garcon", 0, -1},
      {"a", "ab", -1, -1},        // the shorter first
      {"\xC6on", "aon", -1, -1},  // letters with no plain base keep their (negative) code
      {"\xDDves", "yves", -1, -1},
      {"a\x92s", "a", 1, 1},  // bytes from 128 compare as negative values
      {"a\x92s", "ab", -1, -1},
      {"well-known", "wellknown", -1, -1},
      {"don't", "dont", -1, -1},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(sign(DictCompare(c.a, c.b)), c.dict);
    EXPECT_EQ(sign(DictCompare(c.b, c.a)), -c.dict);
    EXPECT_EQ(sign(CaseFoldCompare(c.a, c.b)), c.caseFold);
  }
  EXPECT_EQ(DictComparePrefix("abcdefgh", "ABCDEFGx", 7), 0);
  EXPECT_EQ(DictComparePrefix("abc", "abcd", 3), 0);
  // A text that ends inside the compared range sorts first, as in DictCompare,
  // even before a negative byte.
  EXPECT_LT(DictComparePrefix("c",
                              "c\x9C"
                              "ur",
                              7),
            0);
  EXPECT_LT(DictCompare("c",
                        "c\x9C"
                        "ur"),
            0);
  EXPECT_TRUE(IsCapital('J'));
  EXPECT_TRUE(IsCapital(0xC9));
  EXPECT_FALSE(IsCapital(0xE9));
  EXPECT_FALSE(IsCapital(0xDF));  // ß
  EXPECT_FALSE(IsCapital('\''));
}

TEST(WordList, MostRecentlyUsedFirstAndThe513thWordPushesOutTheOldest) {
  MruWordList list;
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(list.Add("w" + std::to_string(i)));
  std::string stored;
  ASSERT_TRUE(list.Find("W0", stored));  // found by case folding, moved to the front
  EXPECT_EQ(stored, "w0");
  EXPECT_EQ(list.at(0), "w0");
  ASSERT_TRUE(list.Add("w512"));
  EXPECT_EQ(list.size(), 512u);
  EXPECT_FALSE(list.Find("w1", stored)) << "the least recently used word gave its place";
  EXPECT_TRUE(list.Find("w0", stored));
  EXPECT_TRUE(list.Find("w512", stored));
  EXPECT_FALSE(list.Add(std::string(24, 'x')));
  EXPECT_TRUE(list.Add(std::string(23, 'x')));
}

TEST(WordList, ClearingKeepsTheListToItsSlots) {
  // The found-word list is cleared before every check: refilling it must
  // reuse its slots, not take new ones each time.
  MruWordList list(16);
  auto fill = [&] {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(list.Add("w" + std::to_string(i)));
  };
  fill();
  const std::size_t held = list.footprint();
  for (int run = 0; run < 1000; ++run) {
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    fill();
  }
  EXPECT_EQ(list.footprint(), held);
  EXPECT_EQ(list.size(), 16u);
  EXPECT_EQ(list.at(0), "w19");
  EXPECT_EQ(list.at(15), "w4");
}

// Sorted words of fixed width (each line `width` + 2 bytes) that differ in
// their first four characters.
std::vector<std::string> CountingWords(std::size_t count, std::size_t width) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < count; ++i) {
    std::string w(width, 'm');
    std::fill_n(w.begin(), std::min<std::size_t>(4, width), 'a');
    for (std::size_t n = i, k = std::min<std::size_t>(4, width); n && k; n /= 26) {
      w[--k] = static_cast<char>('a' + n % 26);
    }
    words.push_back(w);
  }
  return words;
}

struct IndexSize {
  std::size_t words;
  std::size_t width;
  std::uint32_t entries;
} const kIndexSizes[] = {
    {50, 8, 16},        // 500 bytes
    {2000, 8, 312},     // 20,000 bytes: one entry per 64 bytes
    {104858, 8, 1024},  // 1 MB
};

TEST(DictionaryIndex, SizeAndBytes) {
  for (const auto& c : kIndexSizes) {
    TempDir dir;
    const auto words = CountingWords(c.words, c.width);
    MakeDictionary(dir, "TEST", words);
    ScriptedPrompter prompter;
    SpellDictionary dict(prompter, dir.path());
    ASSERT_TRUE(dict.DictionaryOpen("TEST"));
    EXPECT_TRUE(prompter.boxes().empty());
    ASSERT_EQ(dict.Index().size(), c.entries);
    const std::string idx = ReadFileBytes(dir / "TEST.IDX");
    ASSERT_EQ(idx.size(), 12 + 12 * c.entries);
    auto le32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(idx[at]) |
                                        static_cast<unsigned char>(idx[at + 1]) << 8 |
                                        static_cast<unsigned char>(idx[at + 2]) << 16 |
                                        static_cast<unsigned char>(idx[at + 3]) << 24);
    };
    EXPECT_EQ(le32(0), FileTime32(dir / "TEST.DCT"));
    EXPECT_EQ(le32(4), c.entries);
    EXPECT_EQ(le32(8), 8u);
    EXPECT_EQ(idx.substr(12, 8), words[0].substr(0, 7) + std::string(1, '\0'));
    EXPECT_EQ(le32(20), 0u);
    // Every entry points at the start of the line of its word.
    const std::string dct = ReadFileBytes(dir / "TEST.DCT");
    for (std::uint32_t i = 1; i < c.entries; ++i) {
      const auto& e = dict.Index()[i];
      EXPECT_EQ(dct.substr(e.offset, std::min<std::size_t>(7, e.Word().size())), e.Word());
      EXPECT_EQ(dct[e.offset - 1], '\n');
      EXPECT_LE(dict.Index()[i - 1].offset, e.offset);
    }
    // Every word is found, whatever entry it sits behind.
    ASSERT_TRUE(dict.LookupBegin());
    std::string stored;
    for (std::size_t i = 0; i < words.size(); i += words.size() / 97 + 1) {
      EXPECT_TRUE(dict.LookupWord(words[i], stored)) << words[i];
    }
    EXPECT_TRUE(dict.LookupWord(words.back(), stored));
  }
}

TEST(DictionaryIndex, ReusedUntilTheWordListChanges) {
  TempDir dir;
  MakeDictionary(dir, "TEST", CountingWords(200, 6));
  ScriptedPrompter prompter;
  RecordingWaitBox wait;
  SpellDictionary dict(prompter, dir.path(), &wait);
  ASSERT_TRUE(dict.DictionaryOpen("TEST"));
  ASSERT_EQ(wait.texts, std::vector<std::string>{"Creating  dictionary index..."});
  EXPECT_FALSE(wait.shown);
  EXPECT_GT(prompter.pumps(), 0);

  ASSERT_TRUE(dict.DictionaryOpen("TEST"));
  EXPECT_EQ(wait.texts.size(), 1u) << "a matching index is read, not rebuilt";

  ShiftFileTime(dir / "TEST.DCT", -100);  // touched: a new modification time
  ASSERT_TRUE(dict.DictionaryOpen("TEST"));
  EXPECT_EQ(wait.texts.size(), 2u);

  // A damaged index (cut short, or pointing outside the list) is rebuilt too.
  const std::string idx = ReadFileBytes(dir / "TEST.IDX");
  WriteFileBytes(dir / "TEST.IDX", idx.substr(0, idx.size() - 5));
  ASSERT_TRUE(dict.DictionaryOpen("TEST"));
  EXPECT_EQ(wait.texts.size(), 3u);
  std::string bad = ReadFileBytes(dir / "TEST.IDX");
  bad[12 + 12 + 11] = '\x7F';
  WriteFileBytes(dir / "TEST.IDX", bad);
  ASSERT_TRUE(dict.DictionaryOpen("TEST"));
  EXPECT_EQ(wait.texts.size(), 4u);
  EXPECT_EQ(ReadFileBytes(dir / "TEST.IDX"), idx);
  EXPECT_TRUE(prompter.boxes().empty());
}

TEST(DictionaryIndex, RebuildMessages) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> errors;
  };
  // 40 words with the same first seven characters fill several entries.
  std::vector<std::string> shared;
  for (const auto& w : CountingWords(40, 6)) shared.push_back("prefixed" + w);
  const Case cases[] = {
      {"sorted", {"apple", "banana", "cherry"}, {}},
      {"out of order",
       {"apple", "cherry", "banana", "date"},
       {"Dictionary sort error\nResort -> banana"}},
      // In a list this short every line gets an entry: the second banana is
      // also a second entry.
      {"same word twice",
       {"apple", "banana", "banana", "cherry"},
       {"Dictionary with duplicated word\n-> banana", "Index with duplicated entry\n -> banana"}},
      // Equal in dictionary order but spelt apart: no complaint.
      {"accent variants", {"cafe", "caf\xE9", "cake"}, {}},
      {"shared prefix", shared, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeDictionary(dir, "TEST", c.words);
    ScriptedPrompter prompter;
    SpellDictionary dict(prompter, dir.path());
    ASSERT_TRUE(dict.DictionaryOpen("TEST"));
    if (std::string(c.name) == "shared prefix") {
      ASSERT_FALSE(prompter.errors().empty());
      for (const auto& e : prompter.errors()) {
        EXPECT_EQ(e.rfind("Index with duplicated entry\n -> prefixed", 0), 0u) << e;
      }
      // Many entries with the same first seven characters: every word is still found.
      ASSERT_TRUE(dict.LookupBegin());
      std::string stored;
      for (const auto& w : c.words) EXPECT_TRUE(dict.LookupWord(w, stored)) << w;
    } else {
      EXPECT_EQ(prompter.errors(), c.errors);
    }
  }
}

TEST(DictionaryOpen, FailuresAndTheUsersWords) {
  TempDir dir;
  ScriptedPrompter prompter;
  SpellDictionary dict(prompter, dir.path());
  EXPECT_FALSE(dict.DictionaryOpen("NONE")) << "no word list";
  WriteFileBytes(dir / "EMPT.DCT", "");
  EXPECT_FALSE(dict.DictionaryOpen("EMPT")) << "an empty word list";
  EXPECT_FALSE(dict.DictionaryOpen("../x"));
  EXPECT_TRUE(prompter.boxes().empty()) << "the caller reports these";

  // 171 added words: the notice, and loading goes on; words of 24 characters
  // or more stay out of the list.
  MakeDictionary(dir, "USER", {"alpha", "beta"});
  ProfileEntries added{{"words", "171"}};
  for (int i = 1; i <= 171; ++i) added.emplace_back(std::to_string(i), "user" + std::to_string(i));
  added[5].second = std::string(24, 'z');
  ProfileFile(dir / "USER.INI").WriteSection("new", added);
  ASSERT_TRUE(dict.DictionaryOpen("USER"));
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].text, "List of user's words  too big\nUpdate dictionary ");
  EXPECT_EQ(prompter.boxes()[0].caption, "Tazlon");
  EXPECT_EQ(prompter.boxes()[0].icon, Icon::Information);
  EXPECT_EQ(dict.UserWords().size(), 170u);
  EXPECT_EQ(dict.UserWords().at(0), "user171") << "the last added ends in front";
  EXPECT_EQ(dict.AddedWordCount(), 171);

  // An index that cannot be written stays in memory for this run.
  std::filesystem::create_directory(dir / "ROIX.IDX");
  MakeDictionary(dir, "ROIX", {"alpha", "beta"});
  prompter.clear();
  ASSERT_TRUE(dict.DictionaryOpen("ROIX"));
  EXPECT_EQ(prompter.errors(), std::vector<std::string>{"Spell - Can't create index file\n " +
                                                        (dir / "ROIX.IDX").string()});
  ASSERT_TRUE(dict.LookupBegin());
  std::string stored;
  EXPECT_TRUE(dict.LookupWord("beta", stored));
}

TEST(LookupWord, FoundStoredFormsAndSuggestions) {
  TempDir dir;
  // "caf\xE9" café, "Caf\xE9s" with a capital, "na\xEFve" naïve
  MakeDictionary(dir, "TEST",
                 {"apple", "bread", "butter", "caf\xE9", "cake", "candle", "John", "na\xEFve",
                  "orange", "zebra"});
  ScriptedPrompter prompter;
  SpellDictionary dict(prompter, dir.path());
  ASSERT_TRUE(dict.DictionaryOpen("TEST"));
  ASSERT_TRUE(dict.LookupBegin());
  struct Case {
    const char* word;
    bool found;
    const char* stored;
    std::vector<std::string> suggestions;
  } cases[] = {
      {"cake", true, "cake", {}},
      {"CAKE", true, "cake", {}},
      {"john", true, "John", {}},  // the capital check is CheckStoredForm's
      {"caf\xC9", true, "caf\xE9", {}},
      // Typed without its accent: not found, the accented word is offered.
      {"cafe", false, "", {"caf\xE9", "caf\xE9", "butter", "cake", "candle"}},
      {"naive", false, "", {"na\xEFve", "na\xEFve", "John", "orange", "zebra"}},
      {"butler", false, "", {"bread", "apple", "butter", "caf\xE9"}},
      {"aardvark", false, "", {"apple", "bread"}},  // before every word
      {"zoo", false, "", {}},                       // after every word: the end of the list
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    dict.CheckWord("0");  // empties the suggestions
    std::string stored;
    EXPECT_EQ(dict.LookupWord(c.word, stored), c.found);
    if (c.found) {
      EXPECT_EQ(stored, c.stored);
    }
    EXPECT_EQ(dict.SuggestionList(), c.suggestions);
  }
}

TEST(LookupWord, ChunksOfLongLists) {
  // Words of 29 characters: a 256-byte chunk holds eight lines and cuts the
  // ninth; every word is found across the cuts, the neighbours offered come
  // from the same chunk only.
  std::vector<std::string> words;
  for (const auto& w : CountingWords(300, 29)) words.push_back(w);
  TempDir dir;
  MakeDictionary(dir, "LONG", words);
  WriteFileBytes(dir / "LONG.DCT", ReadFileBytes(dir / "LONG.DCT") + "zz");  // no final line end
  ScriptedPrompter prompter;
  SpellDictionary dict(prompter, dir.path());
  ASSERT_TRUE(dict.DictionaryOpen("LONG"));
  ASSERT_TRUE(dict.LookupBegin());
  std::string stored;
  for (const auto& w : words) ASSERT_TRUE(dict.LookupWord(w, stored)) << w;
  EXPECT_TRUE(dict.LookupWord("zz", stored));
  dict.CheckWord("0");
  EXPECT_FALSE(dict.LookupWord("zy", stored));
  EXPECT_EQ(dict.SuggestionList(), (std::vector<std::string>{words.back(), words[298], "zz"}));
  EXPECT_TRUE(prompter.boxes().empty());
}

}  // namespace
}  // namespace tazlon::spell::test
