// Search over a current board's packet: UTF-8 messages are matched letter by
// letter, and the whole names HEADERS.DAT gives beside the 25-character
// header fields are searched too.
#include <gtest/gtest.h>

#include "packet/packet_reader.h"
#include "search/packet_search.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

class Utf8SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::QwkPacketSpec pkt;
    test::QwkMessageSpec utf8;
    utf8.text = "Un café à Zürich — Привет\n";
    utf8.headers = {{"Utf8", "true"}};
    test::QwkMessageSpec dos;
    dos.text = "Le caf\x82 du coin\xE3";
    test::QwkMessageSpec longNames;
    longNames.subject = "A subject that is much lo";
    longNames.text = "Nothing here\xE3";
    longNames.headers = {{"Subject", "A subject that is much longer than its field holds"}};
    pkt.messages = {utf8, dos, longNames};
    pkt.WriteTo(dir.path());
    ReadOptions o;
    o.workDir = dir.path();
    ASSERT_EQ(ReadPacket(tables, o, prompter), 1);
  }
  std::vector<int> Found(std::string_view windowsText, SearchOptions options = {}) {
    std::vector<int> out;
    for (const SearchHit& h : FindAll(tables, windowsText, options)) out.push_back(h.message);
    return out;
  }

  test::TempDir dir;
  test::ScriptedPrompter prompter;
  PacketTables tables;
};

TEST_F(Utf8SearchTest, LettersMatchWhateverBytesHoldThem) {
  struct Case {
    const char* text;  // Windows set, as typed
    SearchOptions options;
    std::vector<int> messages;
  };
  const Case cases[] = {
      {"caf\xE9", {}, {0, 1}},
      {"CAF\xC9", {}, {0, 1}},
      {"CAF\xC9", {.matchCase = true}, {}},
      {"cafe", {}, {}},
      {"cafe", {.ignoreAccents = true}, {0, 1}},
      {"z\xFCrich", {.wholeWord = true}, {0}},
      {"\xE0 Z\xDC", {}, {0}},
      {"rich \x97", {}, {0}},  // the dash is one letter of the Windows set
      {"Z\xFC", {.wholeWord = true}, {}},
      {"field holds", {}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Found(c.text, c.options), c.messages);
  }
}

TEST_F(Utf8SearchTest, TheHitIsGivenInBytes) {
  const auto hits = FindAll(tables, "caf\xE9 \xE0", {});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0].inText());
  EXPECT_EQ(hits[0].offset, 128 + 3);
  EXPECT_EQ(hits[0].length, 8);  // "café à": two letters of two bytes
  // A match beyond the header's 25 characters is reported at its field.
  const auto names = FindAll(tables, "longer", {});
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].offset, static_cast<long>(qwk::kSubjectOffset));
  EXPECT_FALSE(names[0].inText());
}

}  // namespace
}  // namespace tazlon
