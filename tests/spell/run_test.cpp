#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "spell/spell_run.h"
#include "spell_fixture.h"

namespace tazlon::spell::test {
namespace {

// The editor's side of a check run: an edit control holding `text`, and a
// Spell dialog that answers from a script (answer, replacement).
class FakeEditor : public SpellEditor {
 public:
  explicit FakeEditor(std::string text) : text(std::move(text)) {}
  std::string Text() override { return text; }
  void Select(std::size_t start, std::size_t length) override {
    selStart = start;
    selLength = length;
  }
  void ReplaceSelection(std::string_view with) override {
    text.replace(selStart, selLength, with);
    selLength = with.size();
  }
  SpellAnswer RunSpellDialog(std::string& word) override {
    asked.push_back(word);
    selected.push_back(text.substr(selStart, selLength));
    if (script.empty()) return SpellAnswer::kKeep;
    auto [answer, replacement] = script.front();
    script.pop_front();
    if (answer == SpellAnswer::kReplace) word = replacement;
    return answer;
  }
  void FocusEditor() override { ++focused; }

  std::string text;
  std::size_t selStart = 0, selLength = 0;
  std::deque<std::pair<SpellAnswer, std::string>> script;
  std::vector<std::string> asked;     // the words under review, in order
  std::vector<std::string> selected;  // what the control had selected then
  int focused = 0;
};

class SpellRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDictionary(m_dir, "TEST",
                   {"a", "an", "apple", "are", "cat", "cats", "dog", "here", "is", "John", "the",
                    "there", "where", "word"});
    ASSERT_TRUE(m_dict.DictionaryOpen("TEST"));
  }
  TempDir m_dir;
  ScriptedPrompter m_prompter;
  SpellDictionary m_dict{m_prompter, m_dir.path()};
};

TEST_F(SpellRunTest, WordsTakenFromTheText) {
  struct Case {
    const char* name;
    std::string text;
    int spellMin;
    std::vector<std::string> asked;
  } cases[] = {
      {"separators",
       "cat,dog.(apple)?x!zz:yy;ww_vv#uu$tt%ss^rr&qq*pp<oo>nn~mm`ll\"kk|jj/ii\\"
       "hh{gg}ff[ee]dd+cc@bb\tcc\fdd\r\nee",
       2,
       {"zz", "yy", "ww", "vv", "uu", "tt", "ss", "rr", "qq", "pp", "oo", "nn", "mm", "ll",
        "kk", "jj", "ii", "hh", "gg", "ff", "ee", "dd", "cc", "bb", "cc", "dd", "ee"}},
      // Apostrophes and hyphens stay in the word.
      {"apostrophe and hyphen", "the cat's dog-cat o'dog", 2, {"cat's", "o'dog"}},
      {"SpellMin 2: one letter is never looked up", "x y z xy", 2, {"xy"}},
      {"SpellMin 3", "xy xyz", 3, {"xyz"}},
      // An opening mark of the range 124..191 (guillemet, curly quote, "|",
      // "}" and "~" are separators anyway) is dropped; a closing one is not.
      {"opening marks",
       "\xAB"
       "cat\xBB \x93"
       "dog\x94 \x91word \xA1qq",
       2,
       {"cat\xBB", "dog\x94", "qq"}},
      {"a mark alone", "\xAB \x93x", 2, {}},
      {"digits and repeats", "4th zzzz abbbc", 2, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEditor editor(c.text);
    ASSERT_TRUE(SpellCheckText(m_dict, editor, m_prompter, 0, std::string::npos, c.spellMin));
    EXPECT_EQ(editor.asked, c.asked);
    EXPECT_EQ(editor.asked, editor.selected) << "the word under review is what is selected";
  }
}

TEST_F(SpellRunTest, ReplacementsKeepTheSelectionInStep) {
  // Two rejected words in one line: the first is replaced by a longer word,
  // the second still gets selected exactly; a shorter one moves the rest back.
  FakeEditor editor("teh catz is heer, wher are you\r\nteh end");
  editor.script = {{SpellAnswer::kReplace, "there"}, {SpellAnswer::kReplace, "cats"},
                   {SpellAnswer::kReplace, "here"},  {SpellAnswer::kKeep, ""},
                   {SpellAnswer::kKeep, ""},         {SpellAnswer::kReplace, "the"},
                   {SpellAnswer::kKeep, ""}};
  ASSERT_TRUE(SpellCheckText(m_dict, editor, m_prompter, 0, std::string::npos, 2));
  EXPECT_EQ(editor.asked,
            (std::vector<std::string>{"teh", "catz", "heer", "wher", "you", "teh", "end"}));
  EXPECT_EQ(editor.selected, editor.asked);
  EXPECT_EQ(editor.text, "there cats is here, wher are you\r\nthe end");
  // Kept: the selection collapses behind the word.
  EXPECT_EQ(editor.selStart, editor.text.size());
  EXPECT_EQ(editor.selLength, 0u);
  EXPECT_EQ(m_prompter.texts(), std::vector<std::string>{"Done !"});
  EXPECT_EQ(m_prompter.boxes()[0].caption, "Tazlon");
  EXPECT_EQ(editor.focused, 1);
  EXPECT_FALSE(m_dict.InLookup()) << "the run ends its lookup";
}

TEST_F(SpellRunTest, SelectedRangeAndDone) {
  const std::string text = "qq cat rr ss tt";
  {
    // The selection "rr ss": the run starts at its beginning and ends with it.
    FakeEditor editor(text);
    ASSERT_TRUE(SpellCheckText(m_dict, editor, m_prompter, 7, 12, 2));
    EXPECT_EQ(editor.asked, (std::vector<std::string>{"rr", "ss"}));
  }
  {
    // "&Done": the run stops at once, with no "Done !".
    m_prompter.clear();
    FakeEditor editor(text);
    editor.script = {{SpellAnswer::kDone, ""}};
    ASSERT_TRUE(SpellCheckText(m_dict, editor, m_prompter, 0, std::string::npos, 2));
    EXPECT_EQ(editor.asked, std::vector<std::string>{"qq"});
    EXPECT_TRUE(m_prompter.boxes().empty());
    EXPECT_EQ(editor.focused, 1);
  }
  {
    // No dictionary open: the run does nothing.
    m_dict.DictionaryClose();
    FakeEditor editor(text);
    EXPECT_FALSE(SpellCheckText(m_dict, editor, m_prompter, 0, std::string::npos, 2));
    EXPECT_TRUE(editor.asked.empty());
  }
}

TEST_F(SpellRunTest, DialogButtons) {
  // "&Skip": the word passes in this run and in later ones until the
  // dictionary closes.
  FakeEditor editor("zork cat zork");
  editor.script = {{SpellAnswer::kKeep, ""}};
  SpellSkip(m_dict, "zork");
  ASSERT_TRUE(SpellCheckText(m_dict, editor, m_prompter, 0, std::string::npos, 2));
  EXPECT_TRUE(editor.asked.empty());
  ASSERT_TRUE(m_dict.LookupBegin());
  EXPECT_TRUE(m_dict.CheckWord("zork"));
  m_dict.LookupEnd();
  ASSERT_TRUE(m_dict.DictionaryOpen("TEST"));
  ASSERT_TRUE(m_dict.LookupBegin());
  EXPECT_FALSE(m_dict.CheckWord("zork")) << "forgotten when the dictionary closed";

  // "&Change": a text with a blank or one that passes is taken; another is refused.
  EXPECT_TRUE(SpellChangeAccepted(m_dict, "the cat"));
  EXPECT_TRUE(SpellChangeAccepted(m_dict, "Apple"));
  EXPECT_FALSE(SpellChangeAccepted(m_dict, "applz"));
  EXPECT_TRUE(m_dict.CheckWord("the cat")) << "taken into the user's words";

  // "&Add to Dic" twice with the same word writes it twice into [new].
  EXPECT_TRUE(SpellAddToDictionary(m_dict, "Tazlon"));
  EXPECT_TRUE(SpellAddToDictionary(m_dict, "Tazlon"));
  EXPECT_FALSE(SpellAddToDictionary(m_dict, "")) << "an emptied edit adds nothing";
  // A word list holds words of up to 30 characters: a longer word is refused
  // here, not cut short by the update.
  EXPECT_FALSE(SpellAddToDictionary(m_dict, std::string(31, 'x')));
  EXPECT_TRUE(m_dict.CheckWord("Tazlon"));
  EXPECT_EQ(m_dict.AddedWordCount(), 2);
  EXPECT_EQ(ProfileFile(m_dir / "TEST.INI").ReadSection("new"),
            (ProfileEntries{{"words", "2"}, {"1", "Tazlon"}, {"2", "Tazlon"}}));

  // A settings file that cannot be written: the word is not taken, the count stays.
  MakeDictionary(m_dir, "ROIN", {"apple"});
  std::filesystem::create_directory(m_dir / "ROIN.INI");
  ASSERT_TRUE(m_dict.DictionaryOpen("ROIN"));
  EXPECT_FALSE(SpellAddToDictionary(m_dict, "Tazlon"));
  EXPECT_EQ(m_dict.AddedWordCount(), 0);
}

}  // namespace
}  // namespace tazlon::spell::test
