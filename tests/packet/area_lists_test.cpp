#include "packet/area_lists.h"

#include <gtest/gtest.h>

#include "packet/packet_reader.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

using test::QwkMessageSpec;
using test::QwkPacketSpec;

// Reads `pkt` as the reader would and builds every area's sort keys.
struct ReadFixture {
  test::TempDir dir;
  test::ScriptedPrompter prompter;
  PacketTables tables;
  SortKeys keys;

  explicit ReadFixture(const QwkPacketSpec& pkt, std::string_view noSort = "RE: !RE:!(R)!") {
    pkt.WriteTo(dir.path());
    ReadOptions o;
    o.workDir = dir.path();
    EXPECT_EQ(ReadPacket(tables, o, prompter), 1);
    BuildAllSortKeys(tables, keys, ParseNoSort(noSort), prompter);
  }
  std::vector<std::string> SubjectsInOrder(int area, SortChoice choice) {
    ApplySortChoice(tables, keys, choice);
    std::vector<std::string> out;
    for (int p = 0; p < tables.areas[area].count; ++p) {
      QwkHeader h;
      std::string text;
      FetchMessage(tables, MessageAt(tables, area, p), h, text);
      out.push_back(h.FieldTrimmed(qwk::kSubjectOffset, qwk::kNameWidth) + "#" +
                    h.FieldTrimmed(qwk::kNumberOffset, qwk::kNumberWidth));
    }
    return out;
  }
};

QwkMessageSpec Msg(std::string number, std::string subject, std::string from = "SYSOP",
                   std::uint16_t conference = 0) {
  QwkMessageSpec m;
  m.number = std::move(number);
  m.subject = std::move(subject);
  m.from = std::move(from);
  m.conference = conference;
  return m;
}

TEST(SortKeys, RepliesFollowTheirMessageAndEqualSubjectsKeepNumberOrder) {
  QwkPacketSpec pkt;
  pkt.messages = {Msg("100", "HI"), Msg("99", "Re: hello"), Msg("7", "RE: HELLO"),
                  Msg("12", "HELLO"), Msg("8", "hello")};
  ReadFixture f(pkt);
  EXPECT_EQ(
      f.SubjectsInOrder(0, SortChoice::Subject),
      (std::vector<std::string>{"hello#8", "HELLO#12", "RE: HELLO#7", "Re: hello#99", "HI#100"}));
  EXPECT_EQ(
      f.SubjectsInOrder(0, SortChoice::Unsorted),
      (std::vector<std::string>{"HI#100", "Re: hello#99", "RE: HELLO#7", "HELLO#12", "hello#8"}));
}

TEST(SortKeys, FromAndToOrdersAndListRows) {
  QwkPacketSpec pkt;
  pkt.messages = {Msg("1", "a", "ZED"), Msg("2", "b", "ANN"), Msg("3", "c", "MIKE")};
  pkt.messages[1].to = "JOHN DOE";  // personal: also in "Selected Msgs"
  ReadFixture f(pkt);
  EXPECT_EQ(f.SubjectsInOrder(0, SortChoice::From),
            (std::vector<std::string>{"b#2", "c#3", "a#1"}));
  f.tables.messages[1].flags |= kMessageRead | kMessageReplied;
  EXPECT_EQ(MessageListRow(f.tables, f.keys, 0, 0, SortChoice::From),
            "2     \t#R\tANN                      \t");
  EXPECT_EQ(MessageListRow(f.tables, f.keys, 0, 1, SortChoice::Subject),
            "3     \t  \tc                        \t");
  EXPECT_STREQ(ListColumnTitle(SortChoice::To), "To:");
  // The personal message is listed in the pseudo-area too.
  const int sel = f.tables.SelectedArea();
  ASSERT_EQ(f.tables.areas[sel].count, 1);
  EXPECT_EQ(MessageListRow(f.tables, f.keys, sel, 0, SortChoice::To).substr(0, 1), "2");
}

TEST(SortKeys, PersonalHookSeesOnlyMessagesToTheUser) {
  QwkPacketSpec pkt;
  pkt.messages = {Msg("1", "a"), Msg("2", "b"), Msg("3", "c")};
  pkt.messages[0].to = "john doe jr";
  pkt.messages[2].to = "JOHN DOE";
  test::TempDir dir;
  pkt.WriteTo(dir.path());
  test::ScriptedPrompter prompter;
  PacketTables t;
  ReadOptions o;
  o.workDir = dir.path();
  ASSERT_EQ(ReadPacket(t, o, prompter), 1);
  std::vector<int> seen;
  SortKeys keys;
  BuildAllSortKeys(t, keys, {}, prompter, [&](int m) { seen.push_back(m); });
  EXPECT_EQ(seen, (std::vector<int>{0, 2}));
}

TEST(AreaList, ListsAreasWithMessagesOrAllAndSteps) {
  QwkPacketSpec pkt;
  pkt.conferences = {{0, "Main"}, {1, "Empty"}, {2, "Other"}};
  pkt.messages = {Msg("1", "a", "X", 0), Msg("2", "b", "X", 2)};
  ReadFixture f(pkt);
  EXPECT_EQ(ListedAreas(f.tables, false), (std::vector<int>{0, 2}));
  EXPECT_EQ(ListedAreas(f.tables, true), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(NextAreaWithMessages(f.tables, 0, 1), 2);
  EXPECT_EQ(NextAreaWithMessages(f.tables, 2, 1), -1);  // "Selected Msgs" is empty
  EXPECT_EQ(NextAreaWithMessages(f.tables, 2, -1), 0);
  EXPECT_EQ(NextAreaWithMessages(f.tables, 0, -1), -1);
}

}  // namespace
}  // namespace tazlon
