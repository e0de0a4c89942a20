// Search in an open packet: what matches (case, accents, whole words, header
// fields), where the next search starts, and the progress it shows.
#include "search/packet_search.h"

#include <gtest/gtest.h>

#include "core/codepage.h"
#include "packet/packet_reader.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

using test::QwkMessageSpec;

QwkMessageSpec Message(std::uint16_t conference, std::string number, std::string to,
                       std::string subject, std::string text) {
  QwkMessageSpec m;
  m.conference = conference;
  m.number = std::move(number);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.text = std::move(text);
  return m;
}

class PacketSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::QwkPacketSpec pkt;
    pkt.conferences = {{0, "Main Board"}, {1, "Second"}};
    pkt.messages = {
        Message(0, "1", "ALL", "Hello", "Nothing to see here\xE3"),
        Message(0, "2", "ZEBRA KEEPER", "Animals", "Only the header names it\xE3"),
        Message(1, "3", "ALL", "Coffee", "A caf\x82 au lait\xE3The ABC of it\xE3"),
        Message(1, "4", "ALL", "Words",
                "concatenate\xE3the cat sat\xE3\x81"
                "ber\xE3"),
        Message(1, "5", "ALL", "Voice",
                "Listen\xE3[TALK]\x1B[8m"
                "coded packet of sound\xE3"),
    };
    pkt.WriteTo(dir.path());
    ReadOptions o;
    o.workDir = dir.path();
    ASSERT_EQ(ReadPacket(tables, o, prompter), 1);
  }
  // Numbers of the messages found by FindAll.
  std::vector<int> Found(std::string_view text, SearchOptions options = {}) {
    std::vector<int> out;
    for (const SearchHit& h : FindAll(tables, text, options)) out.push_back(h.message);
    return out;
  }

  test::TempDir dir;
  test::ScriptedPrompter prompter;
  PacketTables tables;
};

TEST_F(PacketSearchTest, WhatMatches) {
  struct Case {
    const char* text;  // Windows set
    SearchOptions options;
    std::vector<int> messages;
  };
  const Case cases[] = {
      {"abc", {}, {2}},
      {"abc", {.matchCase = true}, {}},
      {"ABC", {.matchCase = true}, {2}},
      // CP 437 0x82 is é: found as typed, in either case, and (ignoring
      // accents) from the plain letter.
      {"caf\xE9", {}, {2}},
      {"CAF\xC9", {}, {2}},
      // CP 437 folds ü and Ü into each other: they still find each other.
      {"\xDC", {}, {3}},
      {"\xFC", {}, {3}},
      {"cafe", {}, {}},
      {"cafe", {.ignoreAccents = true}, {2}},
      {"CAF\xC9", {.matchCase = true, .ignoreAccents = true}, {}},
      {"cat", {}, {3}},
      {"cat", {.wholeWord = true}, {3}},
      {"concat", {.wholeWord = true}, {}},
      {"zebra", {}, {1}},
      // What lies behind a sound part's marker is not text.
      {"listen", {}, {4}},
      {"coded", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Found(c.text, c.options), c.messages);
  }
}

TEST_F(PacketSearchTest, AMatchInTheHeaderIsNotInTheText) {
  const auto hits = FindAll(tables, "zebra", {});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].offset, static_cast<long>(qwk::kToOffset));
  EXPECT_FALSE(hits[0].inText());
  const auto inText = FindAll(tables, "lait", {});
  ASSERT_EQ(inText.size(), 1u);
  EXPECT_TRUE(inText[0].inText());
  EXPECT_EQ(inText[0].offset, 128 + 10);
  EXPECT_EQ(inText[0].length, 4);
}

TEST_F(PacketSearchTest, FindNextGoesOnThenStartsOver) {
  PacketSearch search;
  std::vector<int> progress;
  auto note = [&progress](int p) { progress.push_back(p); };
  // "the" is in messages 1, 2 and 3 (header text counts too).
  std::vector<int> seen;
  while (auto hit = search.FindNext(tables, "the", {}, note)) seen.push_back(hit->message);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(progress.back(), 100);
  // After the end, the next search starts from the first message again.
  auto again = search.FindNext(tables, "the", {});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->message, 1);
  // Another text (or other options) starts over too.
  search.FindNext(tables, "the", {});
  auto other = search.FindNext(tables, "nothing", {});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->message, 0);
  auto sameTextOtherCase = search.FindNext(tables, "the", {.matchCase = true});
  ASSERT_TRUE(sameTextOtherCase);
  EXPECT_EQ(sameTextOtherCase->message, 1);
}

TEST(SearchProgress, GrowsWithThePositionNotOnlyAtTheEnd) {
  EXPECT_EQ(SearchProgress(0, 2048), 1);
  EXPECT_EQ(SearchProgress(1024, 2048), 50);
  EXPECT_EQ(SearchProgress(2047, 2048), 99);
  EXPECT_EQ(SearchProgress(3, 4), 75);
  EXPECT_EQ(SearchProgress(0, 0), 100);
}

}  // namespace
}  // namespace tazlon
