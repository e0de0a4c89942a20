// The sample packet that `scripts/dev.sh run` opens: it must unpack with our
// own extractor, read cleanly and hold what it is there to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "packet/area_lists.h"
#include "packet/packet_reader.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "zip/unzip.h"

namespace tazlon {
namespace {

namespace fs = std::filesystem;

std::string Text(const PacketTables& t, int message) {
  const MessageEntry& e = t.messages[static_cast<std::size_t>(message)];
  return std::string(reinterpret_cast<const char*>(t.data.data()) + e.offset + 128, e.size - 128);
}

int FindBySubject(const PacketTables& t, const std::string& subject) {
  for (int m = 0; m < t.MessageCount(); ++m) {
    const std::uint8_t* h = MessageTextPointer(t, m);
    if (std::string(reinterpret_cast<const char*>(h) + 71, subject.size()) == subject) return m;
  }
  return -1;
}

TEST(SamplePacket, UnpacksAndReadsWithEverythingItIsMeantToShow) {
  test::TempDir work;
  test::ScriptedPrompter prompter;
  const fs::path qwk = fs::path(TAZLON_SOURCE_DIR) / "resources" / "sample" / "TAZLON.QWK";
  ASSERT_EQ(UnzipArchive(qwk, work.path(), prompter), ZipResult::kOk);

  PacketTables t;
  ReadOptions o;
  o.workDir = work.path();
  ASSERT_EQ(ReadPacket(t, o, prompter), 1);
  EXPECT_TRUE(prompter.texts().empty()) << prompter.texts().front();

  const PacketFacts& f = t.facts;
  EXPECT_EQ(f.bbsId, "SAMPLE");
  EXPECT_EQ(f.bbsName, "Tazlon Sample BBS");
  EXPECT_EQ(f.userName, "ALEX MARLOWE");
  EXPECT_EQ(f.doorName, "QUAYMAIL");
  EXPECT_TRUE(f.newFilesPresent);
  EXPECT_EQ(t.MessageCount(), 16);
  // Seven conferences (one without messages, two whose names agree in their
  // first 15 characters) and "Selected Msgs" with the two personal messages.
  ASSERT_EQ(t.AreaCount(), 8);
  EXPECT_EQ(t.areas[4].count, 0);
  EXPECT_EQ(t.areas[5].name, t.areas[6].name);
  EXPECT_EQ(t.areas[7].count, 2);
  std::vector<std::string> extra;
  for (const auto& item : t.viewMenu) extra.push_back(item.name);
  EXPECT_EQ(extra, (std::vector<std::string>{"WELCOME", "NEWS", "GOODBYE", "BLT-0.1"}));

  // ANSI colour, CP 437 box drawing and accented letters, a long message.
  EXPECT_NE(Text(t, FindBySubject(t, "Harbor at dusk")).find("\x1b[0;34;44m"), std::string::npos);
  EXPECT_NE(Text(t, FindBySubject(t, "Box drawing test")).find("\xC9\xCD\xCD"), std::string::npos);
  EXPECT_NE(Text(t, FindBySubject(t, "CPC at the flea market"))
                .find("Gr\x81\xE1"
                      "e"),
            std::string::npos);
  const std::string faq = Text(t, FindBySubject(t, "Offline reading FAQ"));
  EXPECT_GT(faq.size(), 4000u);
  EXPECT_GT(std::count(faq.begin(), faq.end(), '\xE3'), 100);

  // Sorted by subject, each reply follows the message it answers.
  SortKeys keys;
  BuildAllSortKeys(t, keys, {{"RE: ", 4}}, prompter);
  ApplySortChoice(t, keys, SortChoice::Subject);
  std::vector<std::string> subjects;
  for (int p = 0; p < t.areas[1].count; ++p)
    subjects.push_back(keys.keys[static_cast<std::size_t>(t.FirstPosition(1)) +
                                 t.areas[1].sortOrder[static_cast<std::size_t>(p)]]
                           .subject.substr(0, 20));
  EXPECT_EQ(subjects, (std::vector<std::string>{"Box drawing test    ", "Re: Box drawing test",
                                                "Offline reading FAQ "}));
}

}  // namespace
}  // namespace tazlon
