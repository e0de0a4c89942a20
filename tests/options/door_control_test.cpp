// Door control: the command lines as the door reads them, the fields it
// would refuse, the RESET lines from the pointers, and the control message
// in the reply file read back without the store.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "options/door_control.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

using test::ReadFileBytes;
using test::ScriptedPrompter;
using test::TempDir;

// A fixed date, so the headers do not depend on the day of the run. tm_year counts from 1900, so
// 126 is 2026, and the zeroed tm_mon means January.
std::tm Jan1() {
  std::tm when{};
  when.tm_year = 126;
  when.tm_mday = 1;
  return when;
}

TEST(DoorControl, LinesReadAsTheDoorExpects) {
  EXPECT_EQ(DoorAddLine(12, true), "ADD 12 YOURS");
  EXPECT_EQ(DoorAddLine(12, false), "ADD 12");
  EXPECT_EQ(DoorDropLine(7), "DROP 7");
  EXPECT_EQ(DoorResetLine(3, "250"), "RESET 3 250");

  // The given lines come first, then size, number and protocol. Each line ends with the QWK line
  // mark E3, and the protocol letter is raised to a capital.
  const std::string text = DoorControlText({"ADD 12 YOURS", "RESET 3 250"}, {"512", "100", "z"});
  EXPECT_EQ(text,
            "ADD 12 YOURS\xE3RESET 3 250\xE3MAXSIZE 512\xE3MAXNUMBER 100\xE3"
            "PROTOCOL Z\xE3");
  // Empty fields give no line at all, so with nothing chosen the text is empty, which
  // StoreDoorControl takes as nothing to send.
  EXPECT_EQ(DoorControlText({}, {}), "");
}

TEST(DoorControl, FieldsAreCheckedAgainstWhatTheDoorTakes) {
  struct Case {
    DoorField field;
    std::string text;
    bool taken;
  };
  // An empty size or protocol is accepted because its line is simply left out. An empty message
  // number is refused because RESET cannot do without it.
  const std::vector<Case> cases = {
      {DoorField::MessageNumber, "250", true},
      {DoorField::MessageNumber, "1234567", true},  // numbers have 7 digits
      {DoorField::MessageNumber, "12345678", false},
      {DoorField::MessageNumber, "", false},  // no "RESET 3 " with nothing behind
      {DoorField::MessageNumber, "12a", false},
      {DoorField::MaxSize, "", true},
      {DoorField::MaxSize, "1024", true},
      {DoorField::MaxSize, "102400", false},  // never cut to "1024" behind the user's back
      {DoorField::MaxSize, "-5", false},
      {DoorField::MaxNumber, "9999", true},
      {DoorField::MaxNumber, "10000", false},
      {DoorField::Protocol, "", true},
      {DoorField::Protocol, "Z", true},
      {DoorField::Protocol, "z", true},
      {DoorField::Protocol, "ZM", false},
      {DoorField::Protocol, "1", false},
  };
  for (const Case& c : cases) {
    const std::string why = CheckDoorField(c.field, c.text);
    // CheckDoorField returns the reason for refusing, so an empty string means the field is taken.
    EXPECT_EQ(why.empty(), c.taken) << "'" << c.text << "': " << why;
    EXPECT_LE(why.size(), 45u) << why;  // the error box shows 45 characters
  }
}

TEST(DoorControl, PointersGiveOneResetLineEach) {
  TempDir dir;
  ProfileFile profile(dir / "DEMO.PRO");
  // The last two entries must give no line: "x" is no conference number and "4" has no pointer.
  // The others keep their stored order, with 3 before 17.
  profile.PutStrings(kPointerSection,
                     {{"1", "1200"}, {"3", "250"}, {"17", "9876543"}, {"x", "5"}, {"4", ""}});
  EXPECT_EQ(PointerResetLines(profile),
            (std::vector<std::string>{"RESET 1 1200", "RESET 3 250", "RESET 17 9876543"}));
}

TEST(DoorControl, TheControlMessageIsAPrivateReplyToTheDoor) {
  TempDir dir;
  ScriptedPrompter prompter;
  ReplyFile store(prompter);
  store.SetBoard(dir.path(), "DEMO", kCp437);

  // Nothing to send stores nothing, not even the reply file.
  EXPECT_EQ(StoreDoorControl(store, "", DoorControlHeader("QMAIL", "JOHN DOE", 3), kCp437, Jan1(),
                             prompter),
            DoorStore::Nothing);
  // Checked before the real store below, which creates the file.
  EXPECT_FALSE(std::filesystem::exists(store.path()));

  const std::string text = DoorControlText({"ADD 12 YOURS", "RESET 3 250"}, {});
  // The door name is given in mixed case and must arrive as "QMAIL". Conference 300 does not fit
  // in one byte, so both bytes of its field are tested.
  ASSERT_EQ(StoreDoorControl(store, text, DoorControlHeader("QMail", "JOHN DOE", 300), kCp437,
                             Jan1(), prompter),
            DoorStore::Stored);
  const std::string msg = ReadFileBytes(store.path());
  // Three blocks of 128 bytes: the board's block, the message header, and one text block. The text
  // has 25 bytes, 13 for the ADD line and 12 for RESET.
  ASSERT_EQ(msg.size(), 3u * 128);
  const std::string h = msg.substr(128, 128);
  EXPECT_EQ(h[0], '*');
  // In a reply the number field carries the conference, left-aligned in seven characters.
  EXPECT_EQ(h.substr(1, 7), "300    ");
  EXPECT_EQ(h.substr(21, 25), std::string("QMAIL") + std::string(20, ' '));
  EXPECT_EQ(h.substr(46, 25), std::string("JOHN DOE") + std::string(17, ' '));
  EXPECT_EQ(h.substr(71, 25), std::string("CONFIG") + std::string(19, ' '));
  EXPECT_EQ(h.substr(108, 8), std::string(8, ' '));  // no reference
  // The block count includes the header, so one text block gives 2.
  EXPECT_EQ(h.substr(116, 6), "2     ");
  // The low byte comes first: 44 + 1 * 256 = 300.
  EXPECT_EQ(static_cast<unsigned char>(h[123]) | static_cast<unsigned char>(h[124]) << 8, 300);
  EXPECT_EQ(msg.substr(256, text.size()), text);
  // The rest of the text block, 103 bytes here, is filled with blanks.
  EXPECT_EQ(msg.substr(256 + text.size()), std::string(128 - text.size(), ' '));
}

TEST(DoorControl, AFullStoreRefusesBeforeWriting) {
  TempDir dir;
  ScriptedPrompter prompter;
  ReplyFile store(prompter);
  store.SetBoard(dir.path(), "DEMO", kCp437);
  const StoredReply one =
      PadToBlock("x\xE3", DoorControlHeader("QMAIL", "JOHN DOE", 1), kCp437, Jan1());
  // Fills the store to its limit of 256, so the next reply is the first one too many.
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(store.AppendReply(one));
  const auto before = std::filesystem::file_size(store.path());
  // Drops whatever was recorded while filling, so the error list below holds only the refusal.
  prompter.clear();
  EXPECT_EQ(StoreDoorControl(store, "DROP 1\xE3", DoorControlHeader("QMAIL", "JOHN DOE", 1), kCp437,
                             Jan1(), prompter),
            DoorStore::Refused);
  EXPECT_EQ(prompter.errors(), std::vector<std::string>{"Maximum replies exceeded (256)"});
  // The same size and count as before show that the refusal left no partial message behind.
  EXPECT_EQ(std::filesystem::file_size(store.path()), before);
  EXPECT_EQ(store.count(), 256);
}

}  // namespace
}  // namespace tazlon
