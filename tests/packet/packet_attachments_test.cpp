/*
 * Checks how files attached to mail are found, listed and copied out of an unpacked packet. The
 * first two tests feed strings straight to the parsers. The fixture tests go the whole way: Open
 * writes a packet to a temporary directory and ReadPacket fills the tables, BuildAttachmentList
 * makes a list, and ProcessAttachments copies the files while the prompter records the boxes. Open
 * must run before a list is built, and an overwrite answer must be queued before copying.
 */
#include "packet/packet_attachments.h"

#include <gtest/gtest.h>

#include "packet/packet_reader.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

TEST(Attachments, LinesAreFoundOnlyAtLineStarts) {
  const std::string text =
      "\xFF@ATTACH :FIRST.ZIP (1234) FIRST.ZIP                                  N\xE3"
      "text \xFF@ATTACH :NOT.ZIP\xE3"
      "x\r\xFF@ATTACH :SECOND.TXT (5) second.txt\n"
      "\xFF@ATTACH :LONGNAME.DOC (99) LONGNA~1.DOC";
  // Three of the four markers count: at the start of the text, after \r and after \n. The one
  // behind "text " is inside a line.
  const auto at = FindAttachmentLines(text);
  ASSERT_EQ(at.size(), 3u);
  // The first name stands before the bracketed number, the second after it; the padding and the
  // final N belong to neither.
  const AttachmentLine a = ParseAttachmentLine(text, at[0]);
  EXPECT_EQ(a.firstName, "FIRST.ZIP");
  EXPECT_EQ(a.secondName, "FIRST.ZIP");
  EXPECT_EQ(ParseAttachmentLine(text, at[1]).secondName, "second.txt");
  EXPECT_EQ(ParseAttachmentLine(text, at[2]).secondName, "LONGNA~1.DOC");
  EXPECT_TRUE(FindAttachmentLines("\xFF@ATTACH:X").empty());
}

TEST(Attachments, AttachedListEntries) {
  // A NUL would cut the name short ("..") for the file system.
  constexpr char withNul[] = "1,3,A.ZIP,..\0.zip\r\n";
  const auto list = ParseAttachedList(
      "3,1045,F1.ZIP,report.zip\r\n"
      " 7, 99 ,F2.ZIP,../../.profile\r\n"  // a name never leaves the directory
      "bad line\r\n"
      "1,2,,empty\r\n" +
      std::string(withNul, sizeof withNul - 1));
  // Two of five lines survive. The one without commas, the one with an empty source and the one
  // with a NUL are dropped.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].conference, 3);
  EXPECT_EQ(list[0].message, 1045u);
  EXPECT_EQ(list[0].source, "F1.ZIP");
  EXPECT_EQ(list[0].target, "report.zip");
  EXPECT_EQ(list[1].message, 99u);
  EXPECT_EQ(list[1].target, ".profile");
  EXPECT_TRUE(ParseAttachedList(std::string(2049, ',')).empty());
  // Writing normalises: each line gets one leading blank, and " 7, 99 ," becomes " 7,99,".
  EXPECT_EQ(AttachmentListText(list), " 3,1045,F1.ZIP,report.zip\r\n 7,99,F2.ZIP,.profile\r\n");
}

class AttachmentPacket : public ::testing::Test {
 protected:
  void Open(const test::QwkPacketSpec& p) {
    p.WriteTo(dir.path());
    ReadOptions o;
    o.workDir = dir.path();
    // The keyword also selects messages not addressed to the user, so a test can show that
    // selection alone puts no file on the list.
    o.loadBoard = [](const std::string&) {
      BoardSettings b;
      b.keywords = {"ATTACH"};
      return b;
    };
    ASSERT_EQ(ReadPacket(tables, o, prompter), 1);
  }
  test::TempDir dir, attach;
  test::ScriptedPrompter prompter;
  PacketTables tables;
};

TEST_F(AttachmentPacket, ListBuiltFromPersonalMailAndFilesCopied) {
  test::QwkPacketSpec p;
  p.conferences = {{0, "Main"}, {3, "Files"}};
  test::QwkMessageSpec mine;
  mine.conference = 3;
  mine.number = "77";
  mine.to = "JOHN DOE";
  mine.text =
      "Here it is\xE3\xFF@ATTACH :DATA.ZIP (3) DATA.ZIP\xE3"
      "\xFF@ATTACH :GONE.ZIP (3) GONE.ZIP\xE3"
      "\xFF@ATTACH :OLD.TXT (3) OLD.TXT\xE3";
  test::QwkMessageSpec other = mine;  // selected by keyword, not personal
  other.to = "SOMEONE";
  other.text = "\xFF@ATTACH :THEIRS.ZIP (3) THEIRS.ZIP\xE3";
  p.messages = {mine, other};
  p.files = {{"DATA.ZIP", "abc"}, {"OLD.TXT", "new"}, {"THEIRS.ZIP", "xyz"}};
  Open(p);
  ASSERT_EQ(tables.selected.size(), 2u);

  const AttachmentList list = BuildAttachmentList(tables);
  // GONE.ZIP is listed although the packet lacks it: existence is not checked until
  // ProcessAttachments runs.
  EXPECT_EQ(AttachmentListText(list),
            " 3,77,DATA.ZIP,DATA.ZIP\r\n 3,77,GONE.ZIP,GONE.ZIP\r\n 3,77,OLD.TXT,OLD.TXT\r\n");

  test::WriteFileBytes(attach / "OLD.TXT", "old");
  prompter.Answer(Answer::No);
  // One copy from three entries: DATA.ZIP is written, GONE.ZIP is missing and overwriting OLD.TXT
  // is refused.
  EXPECT_EQ(ProcessAttachments(tables, list, attach.path(), prompter), 1);
  EXPECT_EQ(test::ReadFileBytes(attach / "DATA.ZIP"), "abc");
  EXPECT_EQ(test::ReadFileBytes(attach / "OLD.TXT"), "old");
  const std::string target = (attach / "DATA.ZIP").string();
  EXPECT_EQ(prompter.texts(),
            (std::vector<std::string>{
                "Area: Files         \nMessage: 77\nFile attached:  " + target,
                "File attached not found!\nArea: Files          Message: 77\nFile: GONE.ZIP",
                "File Attacched " + (attach / "OLD.TXT").string() + " exists\nOverwrite?"}));
  EXPECT_EQ(prompter.boxes()[2].defaultButton, 2);
}

TEST_F(AttachmentPacket, AttachedListWins) {
  test::QwkPacketSpec p;
  test::QwkMessageSpec mine;
  mine.to = "JOHN DOE";
  mine.text = "\xFF@ATTACH :DATA.ZIP (3) DATA.ZIP\xE3";
  p.messages = {mine};
  p.files = {{"attached.lst", "0,1,F1.ZIP,keep.zip\r\n"}};
  Open(p);
  const AttachmentList list = BuildAttachmentList(tables);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].target, "keep.zip");
  // Too big a list gives none, and the attachment lines are not used instead.
  test::WriteFileBytes(dir / "attached.lst", std::string(3000, 'x'));
  // The list file is read again at each build, so replacing it after Open takes effect without
  // another ReadPacket.
  EXPECT_TRUE(BuildAttachmentList(tables).empty());
}

TEST_F(AttachmentPacket, DosNamesFindTheUnpackedFileAndAreKeptInUtf8) {
  // The list spells names in the door's code page 437; the unpacker named the
  // file in UTF-8, and the copy is named so too, in a directory with any letters
  // and a path longer than 512 bytes (shown whole).
  test::QwkPacketSpec p;
  p.messages = {test::QwkMessageSpec{}};
  // In that code page 0x90 is É, 0x82 is é, 0x9A is Ü and 0xE1 is ß. The literal is split because
  // the E after \xE1 would be read as another hex digit.
  p.files = {{"ATTACHED.LST",
              "0,1,R\x90SUM\x90.ZIP,caf\x82.zip\r\n0,1,GR\x9A\xE1"
              "E.ZIP,x.zip\r\n"},
             {"R\xC3\x89SUM\xC3\x89.ZIP", "zip"}};
  Open(p);
  const std::filesystem::path into = attach / std::string(250, 'a') / std::string(250, 'b') /
                                     "\xC3\x81rea \xD0\x94\xD0\xBE\xD0\xBA";
  // The test does not create the target directory, so the copy has to make the missing levels.
  EXPECT_EQ(ProcessAttachments(tables, BuildAttachmentList(tables), into, prompter), 1);
  const std::filesystem::path kept = into / "caf\xC3\xA9.zip";
  EXPECT_EQ(test::ReadFileBytes(kept), "zip");
  EXPECT_EQ(prompter.texts(),
            (std::vector<std::string>{
                "Area: Main Board    \nMessage: 1\nFile attached:  " + kept.string(),
                "File attached not found!\nArea: Main Board     Message: 1\nFile: "
                "GR\xC3\x9C\xC3\x9F"
                "E.ZIP"}));
  for (const Box& b : prompter.boxes()) EXPECT_TRUE(b.utf8);
}

}  // namespace
}  // namespace tazlon
