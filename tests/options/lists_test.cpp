// The users list and the keywords as the profile keeps them, and the
// selection that must stay a valid index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "options/keywords.h"
#include "options/users_list.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

using test::TempDir;
using test::WriteFileBytes;

TEST(UsersStore, EveryNameReadsBackAsTyped) {
  TempDir dir;
  ProfileFile profile(dir / "DEMO.PRO");
  const std::vector<std::string> names = {"Ann=Lee", ";Bob",     "[Carl]", "ann lee",
                                          "Ann Lee", "Dan Roe ", "Eve"};
  ASSERT_TRUE(SaveUsers(profile, names));
  std::vector<std::string> want = names;
  want[5] = "Dan Roe";  // blanks around a name are not kept
  EXPECT_EQ(LoadUsers(profile), want);
  // Board loading goes the same way.
  const BoardProfile b = LoadProfile(profile, "DEMO", 2, 2, false, profile);
  EXPECT_EQ(b.users, want);
}

TEST(UsersStore, AnOlderListIsReadAndReplacedOnSave) {
  TempDir dir;
  WriteFileBytes(dir / "DEMO.PRO", "[Users]\nANN=0\nBOB=0\n");
  ProfileFile profile(dir / "DEMO.PRO");
  EXPECT_EQ(LoadUsers(profile), (std::vector<std::string>{"ANN", "BOB"}));
  ASSERT_TRUE(SaveUsers(profile, {"ANN"}));
  EXPECT_FALSE(profile.HasSection("Users"));
  EXPECT_EQ(LoadUsers(profile), std::vector<std::string>{"ANN"});
  // An empty list stays empty (the older section does not come back).
  ASSERT_TRUE(SaveUsers(profile, {}));
  EXPECT_TRUE(LoadUsers(profile).empty());
}

TEST(UsersList, TheSelectionNeverLeavesTheList) {
  std::vector<std::string> many;
  for (int i = 0; i < 64; ++i) many.push_back("User " + std::to_string(i));
  UsersList full(many, 10);
  UsersList::Add outcome{};
  // A typed name with no room is used for this message and not listed; the
  // selection stays a valid index.
  EXPECT_EQ(full.Take(-1, "  New Person ", &outcome), "New Person");
  EXPECT_EQ(outcome, UsersList::Add::Full);
  EXPECT_EQ(full.size(), 64u);
  EXPECT_EQ(full.selected(), 10);

  UsersList small({"A", "B", "C"}, 2);
  const int opening = small.selected();
  small.RemoveSelected();
  small.RemoveSelected();
  small.Select(opening);  // Cancel restores the opening index
  EXPECT_EQ(small.selected(), 0);
  EXPECT_EQ(small.selectedName(), "A");
  small.RemoveSelected();
  small.Select(opening);
  EXPECT_EQ(small.selected(), -1);
  EXPECT_EQ(small.selectedName(), "");

  UsersList typed({"Ann"}, 0);
  EXPECT_EQ(typed.Take(-1, "Bob", &outcome), "Bob");
  EXPECT_EQ(outcome, UsersList::Add::Added);
  EXPECT_EQ(typed.selected(), 1);
  EXPECT_EQ(typed.Take(-1, "Ann"), "Ann");  // a listed name is chosen, not added twice
  EXPECT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed.Take(-1, "   ", &outcome), "");
  EXPECT_EQ(outcome, UsersList::Add::Empty);
}

TEST(Keywords, AnEmptyKeywordNeverHidesTheOnesAfterIt) {
  TempDir dir;
  ProfileFile profile(dir / "DEMO.PRO");
  std::vector<std::string> words = {"modem"};
  EXPECT_EQ(AddKeyword(words, "  "), KeywordAdd::Empty);
  EXPECT_EQ(AddKeyword(words, "fidonet"), KeywordAdd::Added);
  ASSERT_TRUE(SaveKeywords(profile, {"modem", "", "fidonet", "averyveryverylongkeyword"}));
  EXPECT_EQ(LoadKeywords(profile),
            (std::vector<std::string>{"modem", "fidonet", "averyveryverylon"}));
}

TEST(Keywords, ThirtyTwoAtMost) {
  std::vector<std::string> words;
  for (int i = 0; i < 31; ++i) words.push_back("w" + std::to_string(i));
  EXPECT_EQ(AddKeyword(words, "typed"), KeywordAdd::Added);  // the 32nd is kept
  EXPECT_EQ(AddKeyword(words, "more"), KeywordAdd::Full);
  EXPECT_EQ(words.size(), 32u);
  EXPECT_EQ(words.back(), "typed");
}

}  // namespace
}  // namespace tazlon
