#include <gtest/gtest.h>

#include "spell/affix.h"
#include "spell/dictionary.h"
#include "spell_fixture.h"

namespace tazlon::spell::test {
namespace {

TEST(AffixRules, CandidatesByField) {
  struct Case {
    const char* rule;
    const char* word;
    const char* candidate;  // nullptr: the rule gives none
  } cases[] = {
      {"post s - - -", "cats", "cat"},
      {"post s - - -", "s", nullptr},         // the word must be longer than the affix
      {"post s - s,ss -", "class", nullptr},  // C: the stem "clas" ends in s
      {"post s - s,ss -", "dogs", "dog"},
      {"post s g,t - -", "dogs", "dog"},  // B: the stem ends in g
      {"post s g,t - -", "pans", nullptr},
      {"post ies - - y", "ponies", "pony"},  // D is appended
      {"post d - - e", "baked", "bakee"},
      {"post ed e - e", "baked", "bake"},  // B tests the stem with D appended
      {"post ed k - e", "baked", nullptr},
      {"post S - - -", "CAT\xC9S", "CAT\xC9"},  // dictionary order: case and accents fold
      {"pre un - - -", "UNhappy", "happy"},
      {"pre un - - -", "un", ""},  // the rest may be empty
      {"pre un h - -", "unhappy", "happy"},
      {"pre un h - -", "unkind", nullptr},
      {"pre un - ha -", "unhappy", nullptr},
      {"pre un - h -", "unh", "h"},             // C needs the rest longer than the item
      {"pre \xE9t - - -", "\xC9tat", nullptr},  // the prefix folds only A..Z
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " / " + c.word);
    const auto rule = ParseAffixRule(c.rule);
    ASSERT_TRUE(rule);
    const auto got = rule->kind == AffixRule::Kind::Prefix ? PrefixCandidate(*rule, c.word)
                                                           : SuffixCandidate(*rule, c.word);
    ASSERT_EQ(got.has_value(), c.candidate != nullptr);
    if (c.candidate) {
      EXPECT_EQ(*got, c.candidate);
    }
  }
  EXPECT_FALSE(ParseAffixRule("post s - -"));
  EXPECT_FALSE(ParseAffixRule("suffix s - - -"));
  EXPECT_EQ(ParseAffixRule("post\tabcdefghij - - -")->affix, "abcdefg");  // cut to its width
}

TEST(AffixRules, CandidateOrderAndPoolLimit) {
  AffixRules rules;
  rules.prefix.push_back(*ParseAffixRule("pre re - - -"));
  rules.suffix.push_back(*ParseAffixRule("post s - - -"));
  rules.suffix.push_back(*ParseAffixRule("post ed - - -"));
  bool overflow = false;
  // Prefix candidates, their suffix candidates, then the word's own.
  EXPECT_EQ(AffixCandidates(rules, "retests", 64, overflow),
            (std::vector<std::string>{"tests", "test", "retest"}));
  EXPECT_FALSE(overflow);
  EXPECT_EQ(AffixCandidates(rules, "retests", 2, overflow),
            (std::vector<std::string>{"tests", "test"}));
  EXPECT_TRUE(overflow);
}

TEST(LoadAffixRules, BadRulesAreReportedAndSkipped) {
  TempDir dir;
  MakeDictionary(dir, "TEST", {"cat"},
                 {"post s - - -", "poste s - - -", "post s -", "pre un - - -"});
  ProfileFile(dir / "TEST.INI").PutString("Rules", "NRULES", "5");  // key 5 is missing
  ScriptedPrompter prompter;
  SpellDictionary dict(prompter, dir.path());
  ASSERT_TRUE(dict.DictionaryOpen("TEST"));
  EXPECT_EQ(prompter.errors(),
            (std::vector<std::string>{"Spell Ruler Error at line 2", "Spell Ruler Error at line 3",
                                      "Spell Ruler Error at line 5"}));
  EXPECT_EQ(dict.Rules().suffix.size(), 1u);
  EXPECT_EQ(dict.Rules().prefix.size(), 1u);
}

class CheckWordTest : public ::testing::Test {
 protected:
  void Open(const std::vector<std::string>& words, const std::vector<std::string>& rules = {}) {
    MakeDictionary(m_dir, "TEST", words, rules);
    ASSERT_TRUE(m_dict.DictionaryOpen("TEST"));
    ASSERT_TRUE(m_dict.LookupBegin());
  }
  TempDir m_dir;
  ScriptedPrompter m_prompter;
  SpellDictionary m_dict{m_prompter, m_dir.path()};
};

TEST_F(CheckWordTest, TableOfWords) {
  Open({"bake", "cat", "class", "cold", "ice", "John", "known", "pony", "water", "well"},
       {"post s - ss -", "post ies - - y", "post ed - - e", "pre un - - -"});
  struct Case {
    const char* word;
    bool accepted;
  } cases[] = {
      {"cat", true},
      {"CAT", true},  // capitals where the list has small letters are allowed
      {"Cat", true},
      {"cats", true},     // suffix rule
      {"classs", false},  // C forbids a stem ending in ss
      {"ponies", true},   // D appended
      {"baked", true},
      {"uncold", true},  // prefix rule
      {"uncats", true},  // the prefix candidate's suffix candidates
      {"John", true},
      {"JOHN", true},
      {"john", false},  // the capital the list requires is missing
      {"Johns", true},
      {"bzzzt", true},      // characters 2 to 4 alike: never looked up
      {"zzz", false},       // too short for that
      {"r2d2", true},       // a digit
      {"ice-water", true},  // a compound of accepted parts
      {"well--known-", true},
      {"ice-waterx", false},
      {"--", true},  // no parts at all
      {"catx", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_dict.CheckWord(c.word), c.accepted) << c.word;
  }
  EXPECT_TRUE(m_prompter.boxes().empty());
  // Repeated letters and digits pass without the word list: with it closed
  // they still pass, and nothing was looked up.
  m_dict.LookupEnd();
  EXPECT_TRUE(m_dict.CheckWord("bzzzt"));
  EXPECT_TRUE(m_dict.CheckWord("a1"));
  EXPECT_FALSE(m_dict.CheckWord("cat"));
  EXPECT_TRUE(m_dict.SuggestionList().empty());
}

TEST_F(CheckWordTest, Suggestions) {
  Open({"apple", "bread", "butter", "button", "cake", "John", "mutton", "zebra"});
  struct Case {
    const char* word;
    std::vector<std::string> suggestions;
  } cases[] = {
      // Neighbours of the place the word would stand (from the index entry
      // before it on), sorted, repeats and unlike words (length off by 2,
      // other first half) filtered out.
      {"buttor", {"button"}},
      {"buttez", {"butter", "button"}},  // both stand beside it, alike in length and half
      {"butt", {}},                      // "butter" is two longer
      {"john", {"John"}},                // the capital check offers the stored form
      {"zzebra", {}},                    // past the end: no neighbours
      {"butter-cakx", {}},               // suggestions of a compound measure the whole word
      {"bread-cakx", {}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(m_dict.CheckWord(c.word)) << c.word;
    EXPECT_EQ(m_dict.SuggestionList(), c.suggestions) << c.word;
  }
  // At most 11 suggestions are gathered.
  for (int i = 0; i < 20; ++i) m_dict.SuggestionAdd("word");
  EXPECT_EQ(m_dict.SuggestionList().size(), 11u);
}

TEST_F(CheckWordTest, AccentedDictionaryWordTypedWithoutAccents) {
  Open({"caf\xE9", "cafeteria", "na\xEFve"});
  EXPECT_FALSE(m_dict.CheckWord("cafe"));
  EXPECT_EQ(m_dict.SuggestionList(), std::vector<std::string>{"caf\xE9"});
  EXPECT_TRUE(m_dict.CheckWord("CAF\xC9"));
  EXPECT_TRUE(m_dict.CheckWord("Na\xEFve"));
}

TEST_F(CheckWordTest, CandidatePoolOverflowIsReportedAndTheWordStillTested) {
  std::vector<std::string> rules;
  for (int i = 0; i < 70; ++i)
    rules.push_back("post s - - " + std::string(1, 'a' + i % 26) + std::to_string(i));
  rules.push_back("post s - - -");
  Open({"cat"}, rules);
  EXPECT_FALSE(m_dict.CheckWord("cats"));  // the plain rule is the 71st: no room left for it
  EXPECT_EQ(m_prompter.errors(), std::vector<std::string>{"Not enough memory Spell3"});
}

TEST_F(CheckWordTest, UsersWordsAndTheCacheComeFirst) {
  Open({"apple"});
  EXPECT_FALSE(m_dict.CheckWord("Tazlon"));
  m_dict.UserWordAdd("Tazlon");
  EXPECT_TRUE(m_dict.CheckWord("Tazlon"));
  EXPECT_TRUE(m_dict.CheckWord("TAZLON"));
  EXPECT_FALSE(m_dict.CheckWord("tazlon"));
  EXPECT_TRUE(m_dict.CheckWord("Apple"));
  ASSERT_GE(m_dict.FoundWords().size(), 1u);
  EXPECT_EQ(m_dict.FoundWords().at(0), "apple") << "the stored form is cached";
  m_dict.LookupEnd();
  EXPECT_EQ(m_dict.FoundWords().size(), 0u);
}

}  // namespace
}  // namespace tazlon::spell::test
