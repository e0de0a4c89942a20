// Import into a folder: a real reply packet, reply files with every kind of
// damage, a folder's own text file (recovery, and refused into itself), and
// OLX saved-message files.
#include <gtest/gtest.h>

#include <filesystem>

#include "folder/folder_archive.h"
#include "folder/folder_check.h"
#include "folder/folder_import.h"
#include "packet/packet_reader.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon::folder {
namespace {
namespace fs = std::filesystem;
using tazlon::test::QwkMessageSpec;
using tazlon::test::ReadFileBytes;
using tazlon::test::WriteFileBytes;

struct Target {
  tazlon::test::TempDir tmp;
  fs::path dir = tmp / "imported";
  tazlon::test::ScriptedPrompter prompter;
  std::unique_ptr<FolderHandle> h = FolderHandle::Open(dir, CreateMode::kAlways, prompter);

  // Every record and its message in offset order (the folder stays open).
  std::vector<std::pair<FolderRecord, std::string>> Messages() {
    std::vector<std::pair<FolderRecord, std::string>> out;
    FolderBase* b = h->base();
    if (BaseRecordCount(b) == 0) return out;
    EXPECT_EQ(BaseKeyFirst(b, kFieldPtr), 0);
    uint32_t pos = 0;
    while (BaseGetPos(b, &pos) == 0 && pos != 0) {
      FolderRecord r;
      EXPECT_EQ(BaseRead(b, r.bytes.data()), 0);
      std::string m;
      EXPECT_TRUE(ReadFolderMessage(*h, r, m));
      out.emplace_back(r, m);
      if (BaseKeyNext(b, kFieldPtr) != 0) break;
    }
    return out;
  }
  void ExpectClean() {
    ASSERT_TRUE(h->Close());
    EXPECT_EQ(OpenFolderCount(), 0);
    auto problems = CheckFolder(FolderRecordPath(dir.string()));
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
};

std::string Message(const std::string& subject, std::size_t textLength,
                    std::optional<std::string> blocksField = std::nullopt) {
  QwkMessageSpec m;
  m.subject = subject;
  m.text = std::string(textLength, 'x');
  m.blocksField = blocksField;
  return tazlon::test::MessageBytes(m);
}

TEST(FolderImport, RealReplyPacket) {
  Target t;
  ASSERT_NE(t.h, nullptr);
  const fs::path rep = fs::path(TAZLON_TEST_DATA_DIR) / "qwk-samples" / "VISION3.REP";
  const ImportSummary s = ImportReplies(*t.h, rep, {}, t.prompter);
  EXPECT_EQ(s.imported, 1) << s.Text();
  EXPECT_EQ(s.skipped, 0);
  EXPECT_FALSE(s.failed);
  const auto m = t.Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].first.text(kFieldBbs), "VISION3");  // from the reply file's name
  EXPECT_EQ(m[0].first.status(), kArchivedFlag);
  EXPECT_EQ(m[0].second.size(), 256u);
  t.ExpectClean();

  // A packet whose reply file is 5 bytes long holds nothing, and says so.
  Target u;
  const ImportSummary bad = ImportReplies(
      *u.h, fs::path(TAZLON_TEST_DATA_DIR) / "qwk-samples" / "TRUNCATED.REP", {}, u.prompter);
  EXPECT_EQ(bad.imported, 0);
  EXPECT_NE(bad.Text().find("0 messages imported, 0 skipped\nthe file holds 5 bytes"),
            std::string::npos)
      << bad.Text();
  u.ExpectClean();
}

TEST(FolderImport, ReplyFilesOfEveryShape) {
  const std::string block0(128, ' ');
  const std::string big = Message("Big", 400 * 128);  // 401 blocks
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::size_t> lengths;  // of the messages imported
    int skipped;
    const char* says;  // in the summary
  };
  const std::string three = Message("Three", 250);  // 3 blocks
  const std::string one = Message("One", 0);        // a header alone
  const std::string four = Message("Four", 380);    // 4 blocks
  const Case cases[] = {
      {"one message", block0 + three, {384}, 0, nullptr},
      {"one-block final message", block0 + three + one, {384, 128}, 0, nullptr},
      {"truncated last message",
       block0 + three + four.substr(0, 300),
       {384, 256},
       0,
       "the file ends inside it; 2 of 4 blocks"},
      {"over 343 blocks", block0 + big + three, {343 * 128, 384}, 0, "401 blocks, cut to 343"},
      {"count not a number",
       block0 + three + Message("Bad", 10, "xx") + three,
       {384},
       1,
       "no block count"},
      {"count of zero", block0 + Message("Zero", 10, "0"), {}, 1, "no block count"},
      {"block 0 only", block0, {}, 0, nullptr},
      {"empty", "", {}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t;
    const fs::path file = t.tmp / "TESTBBS.MSG";
    WriteFileBytes(file, c.file);
    ImportContext context;
    context.keyword = "imported";
    const ImportSummary s = ImportReplies(*t.h, file, context, t.prompter);
    EXPECT_EQ(s.imported, static_cast<int>(c.lengths.size())) << s.Text();
    EXPECT_EQ(s.skipped, c.skipped) << s.Text();
    if (c.says) {
      EXPECT_NE(s.Text().find(c.says), std::string::npos) << s.Text();
    }
    const auto m = t.Messages();
    ASSERT_EQ(m.size(), c.lengths.size());
    // The first message's text as the file holds it.
    if (!m.empty()) {
      EXPECT_EQ(m[0].second.substr(128), c.file.substr(256, c.lengths[0] - 128));
    }
    for (std::size_t i = 0; i < m.size(); ++i) {
      EXPECT_EQ(m[i].first.length(), c.lengths[i]);
      // The header's count matches what was kept.
      EXPECT_EQ(QwkHeader::FromBytes(m[i].second.data()).BlockCount() * 128,
                static_cast<int32_t>(c.lengths[i]));
      EXPECT_EQ(m[i].first.text(kFieldBbs), "TESTBBS");
      EXPECT_EQ(m[i].first.text(kFieldKeyword), "imported");
    }
    EXPECT_TRUE(t.prompter.errors().empty());
    t.ExpectClean();
  }
}

// A folder's text file recovers the folder elsewhere, and is refused by the
// folder itself (it would read what it writes).
TEST(FolderImport, FolderTextFileRoundTripAndSelfImport) {
  tazlon::test::TempDir tmp;
  tazlon::test::QwkPacketSpec p;
  p.conferences = {{0, "Main Board"}, {3, "Other"}};
  for (int i = 0; i < 12; ++i) {
    QwkMessageSpec m;
    m.conference = static_cast<uint16_t>(i % 2 ? 3 : 0);
    m.subject = "Subject " + std::to_string(i);
    m.from = "From " + std::to_string(i);
    m.date = "0" + std::to_string(1 + i % 9) + "-15-26";
    m.text = std::string(static_cast<std::size_t>(i * 77), 'y') + "\xE3";
    p.messages.push_back(m);
  }
  fs::create_directories(tmp / "packet");
  p.WriteTo(tmp / "packet");
  tazlon::test::ScriptedPrompter prompter;
  PacketTables tables;
  ReadOptions options;
  options.workDir = tmp / "packet";
  ASSERT_EQ(ReadPacket(tables, options, prompter), 1);
  auto a = FolderHandle::Open(tmp / "a", CreateMode::kAlways, prompter);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(ArchivePacket(*a, tables, "", prompter).archived, 12);
  const std::string text = BaseTextPath(FolderRecordPath((tmp / "a").string()));

  const auto original = [&] {
    Target view;  // borrows its Messages() walk
    view.h = std::move(a);
    auto out = view.Messages();
    a = std::move(view.h);
    return out;
  }();
  ASSERT_EQ(original.size(), 12u);
  // Into itself: refused, nothing changes.
  const std::string before = ReadFileBytes(text);
  ImportSummary self = ImportReplies(*a, text, {}, prompter);
  EXPECT_TRUE(self.failed);
  EXPECT_EQ(self.imported, 0);
  EXPECT_EQ(prompter.errors().size(), 1u);
  EXPECT_EQ(ReadFileBytes(text), before);
  EXPECT_EQ(BaseRecordCount(a->base()), 12u);
  ASSERT_TRUE(a->Close());

  Target t;
  ImportContext context;
  context.tables = &tables;
  context.bbsId = "TESTBBS";
  const ImportSummary s = ImportReplies(*t.h, text, context, prompter);
  EXPECT_EQ(s.imported, 12) << s.Text();
  const auto m = t.Messages();
  ASSERT_EQ(m.size(), original.size());
  for (std::size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(m[i].second, original[i].second);
    for (int field : {kFieldSubject, kFieldFrom, kFieldTo, kFieldDate, kFieldArea, kFieldBbs})
      EXPECT_EQ(m[i].first.text(field), original[i].first.text(field)) << i << " " << field;
  }
  t.ExpectClean();
}

// One .SAV message: 11 header lines, then the text.
std::string Sav(const std::string& bbs, const std::string& priv, const std::string& read,
                const std::vector<std::string>& text, const std::string& subject = "Hello there") {
  std::string s = "BBS: " + bbs + "\r\n";
  s += "Conference: 7,Local Chat\r\n";
  s += "Number: 1234\r\n";
  s += "Reference: 0\r\n";
  s += "Private: " + priv + "\r\n";
  s += "Read: " + read + "\r\n";
  s += "Date: 2026-03-15 14:22\r\n";
  s += "From: Ann Author\r\n";
  s += "To: Bob Reader\r\n";
  s += "Subject: " + subject + "\r\n";
  s += "Flags: none\r\n";
  for (const std::string& l : text) s += l + "\r\n";
  return s;
}

TEST(FolderImport, SavMessagesBecomeQwkHeaders) {
  const std::string longLine(300, 'L');
  const std::string file =
      "Saved by OLX\r\n" + Sav("  VISION3   ", "YES", "YES", {"first line", longLine}) +
      "|OLX$SOM|\r\nbetween messages\r\n" + Sav("OTHERBBS", "NO", "YES", {}) + "|OLX$SOM|\r\n" +
      Sav("X", "NO", "NO", {std::string(128, 'z')}, std::string("Zero\0byte", 9)) +
      "BBS: cut short\r\nConference: 1,A\r\n";
  const std::vector<SavMessage> m = ParseSav(file);
  ASSERT_EQ(m.size(), 3u);
  const QwkHeader h0 = QwkHeader::FromBytes(m[0].header.data());
  EXPECT_EQ(m[0].bbsId, "VISION3");
  EXPECT_EQ(m[0].conference, 7);
  EXPECT_EQ(m[0].areaName, "Local Chat");
  EXPECT_EQ(h0.Status(), '*');
  EXPECT_EQ(h0.Number(), "1234   ");
  EXPECT_EQ(h0.Date(), "03-15-26");  // always QWK's own separator
  EXPECT_EQ(h0.Time(), "14:22");
  EXPECT_EQ(h0.To(), std::string("Bob Reader") + std::string(15, ' '));
  EXPECT_EQ(h0.From(), std::string("Ann Author") + std::string(15, ' '));
  EXPECT_EQ(h0.Subject(), std::string("Hello there") + std::string(14, ' '));
  EXPECT_EQ(h0.Conference(), 7);
  EXPECT_EQ(h0.ActiveFlag(), 0xE1);
  // The long line is one line; the header lines did not shift.
  EXPECT_EQ(m[0].text.substr(0, 11 + 300 + 1), "first line\xE3" + longLine + "\xE3");
  EXPECT_EQ(h0.BlockCount(), 4);  // 313 bytes of text
  EXPECT_EQ(m[0].text.size(), 3u * 128u);

  const QwkHeader h1 = QwkHeader::FromBytes(m[1].header.data());
  EXPECT_EQ(h1.Status(), '-');
  EXPECT_EQ(h1.BlockCount(), 1);  // no text: the header alone
  EXPECT_TRUE(m[1].text.empty());

  const QwkHeader h2 = QwkHeader::FromBytes(m[2].header.data());
  EXPECT_EQ(h2.Status(), ' ');
  EXPECT_EQ(h2.BlockCount(), 3);  // 129 bytes of text
  EXPECT_EQ(h2.Subject().substr(0, 9), "Zero byte");
  for (char c : m[2].header.substr(0, 123)) EXPECT_NE(c, '\0');

  EXPECT_TRUE(ParseSav("no messages here\r\n").empty());
  EXPECT_TRUE(ParseSav("").empty());

  // Into a folder.
  Target t;
  WriteFileBytes(t.tmp / "saved.sav", file);
  ImportContext context;
  context.keyword = "olx";
  const ImportSummary s = ImportSav(*t.h, t.tmp / "saved.sav", context, t.prompter);
  EXPECT_EQ(s.imported, 3) << s.Text();
  const auto r = t.Messages();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].first.text(kFieldBbs), "VISION3");
  EXPECT_EQ(r[0].first.text(kFieldArea), "Local Chat");
  EXPECT_EQ(r[0].first.text(kFieldDate), "260315");
  EXPECT_EQ(r[0].first.length(), 4u * 128u);
  EXPECT_EQ(r[1].first.length(), 128u);
  EXPECT_EQ(r[0].second, m[0].header + m[0].text);
  t.ExpectClean();
}

// Noise as a reply file and as a .SAV file: no crash, no endless loop, and
// the folder stays sound.
TEST(FolderImport, NoiseNeverBreaksTheFolder) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Target t;
    std::string noise = tazlon::test::RandomBytes(128 + seed * 97, seed);
    // Some with plausible headers inside.
    if (seed % 3 == 0) noise += Message("ok", seed * 10);
    if (seed % 4 == 0) noise.replace(128 + 116, 6, seed % 8 ? "999999" : "2     ");
    WriteFileBytes(t.tmp / "noise.msg", noise);
    ImportReplies(*t.h, t.tmp / "noise.msg", {}, t.prompter);
    std::string sav = noise;
    for (std::size_t i = 0; i < sav.size(); i += 37) sav.insert(i, seed % 2 ? "\nBBS: x\n" : "\n");
    WriteFileBytes(t.tmp / "noise.sav", sav);
    ImportSav(*t.h, t.tmp / "noise.sav", {}, t.prompter);
    t.ExpectClean();
  }
}

}  // namespace
}  // namespace tazlon::folder
