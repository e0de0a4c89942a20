/*
 * Exercises reading an unpacked QWK packet, from CONTROL.DAT and DOOR.ID to the messages and the
 * menu of text files. The free tests hand strings to the parsers. The fixture tests describe a
 * packet in a QwkPacketSpec, write it to a temporary directory and let ReadPacket fill the tables,
 * which MessageAt, FetchMessage and similar functions then query. The prompter collects the boxes
 * shown to the user, so their exact texts can be checked too. Within one test a later read
 * replaces the tables, while the texts pile up until clear() is called.
 */
#include "packet/packet_reader.h"

#include <gtest/gtest.h>

#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

using test::QwkMessageSpec;
using test::QwkPacketSpec;

constexpr const char* kCorrupted = "E R R O R";

// Read takes the options by value and sets workDir on its own copy, so a test can reuse one
// ReadOptions for several reads. Subject goes through FetchMessage, so it also shows that the
// index leads to a proper header.
class ReadPacketTest : public ::testing::Test {
 protected:
  int Read(const QwkPacketSpec& pkt, ReadOptions options = {}) {
    pkt.WriteTo(dir.path());
    options.workDir = dir.path();
    return ReadPacket(tables, options, prompter);
  }
  std::string Subject(int index) {
    QwkHeader h;
    std::string text;
    FetchMessage(tables, index, h, text);
    return h.FieldTrimmed(qwk::kSubjectOffset, qwk::kNameWidth);
  }

  test::TempDir dir;
  test::ScriptedPrompter prompter;
  PacketTables tables;
};

// With the default text a message takes two 128-byte blocks, one for the header and one for the
// padded text; offsets and sizes further down count on this. An empty text gives a header alone.
QwkMessageSpec Msg(std::string subject, std::uint16_t conference = 0, std::string to = "ALL",
                   std::string text = "Hello\xE3") {
  QwkMessageSpec m;
  m.subject = std::move(subject);
  m.conference = conference;
  m.to = std::move(to);
  m.text = std::move(text);
  return m;
}

// The board ID is what follows the comma, cut to 8 characters, or the whole line if there is no
// comma. The packet date loses its century for 1994 but keeps it for 2001 and 2026. The comparable
// form puts the year first: 01-15-1994,09:30:00 becomes 94/01/15 09:30. Blanks and the bytes 0x81
// and 0x82 at the end of the user name are dropped, and an empty name still has length 1.
TEST(ControlFile, LinesAsTheReaderKeepsThem) {
  struct Case {
    std::string idLine, date, user;
    std::string bbsId, packetDate, comparable, userName;
  } cases[] = {
      {"0,MYBBS", "01-15-1994,09:30:00", "JOHN DOE  ", "MYBBS", "01-15-94,09:30:00",
       "94/01/15 09:30", "JOHN DOE"},
      {"12345,LONGBOARDNAME", "12-31-2001,23:59:59", "Jane\x81\x82", "LONGBOAR",
       "12-31-2001,23:59:59", "01/12/31 23:59", "Jane"},
      {"7,X", "07-01-2026,02:44", "", "X", "07-01-2026,02:44", "26/07/01 02:44", ""},
      {"none", "06-29-26,19:52", "a b", "none", "06-29-26,19:52", "26/06/29 19:52", "a b"},
  };
  for (const auto& c : cases) {
    QwkPacketSpec p;
    p.bbsIdLine = c.idLine;
    p.date = c.date;
    p.userName = c.user;
    const ControlFile cf = ParseControlFile(p.ControlDat());
    EXPECT_EQ(cf.facts.bbsId, c.bbsId) << c.idLine;
    EXPECT_EQ(cf.facts.packetDate, c.packetDate);
    EXPECT_EQ(cf.facts.comparableDate, c.comparable) << c.date;
    EXPECT_EQ(cf.facts.userName, c.userName);
    EXPECT_EQ(cf.facts.userNameLength, std::max<int>(1, c.userName.size()));
  }
}

// The board name is cut to 46 characters and a conference name to 15. File names are not cut: one
// that is too long, holds a path or holds a NUL is left out. The entry 0 ends the list, so IGNORED
// is not reached.
TEST(ControlFile, FieldsAreCutAndLineEndsOfAnyKindWork) {
  for (std::string end : {"\r\n", "\n"}) {
    QwkPacketSpec p;
    p.lineEnd = end;
    p.bbsName = std::string(60, 'B');
    p.conferences = {{0, "Main"}, {5, "A very long conference name"}};
    const std::string withNul("..\0X", 4);  // ".." to the file system
    p.textFiles = {
        "WELCOME", "NEWS.TXT", "TOOLONGFILENAME.TXT", "../../etc/passwd", withNul, "GOODBYE",
        "0",       "IGNORED"};
    const ControlFile cf = ParseControlFile(p.ControlDat());
    EXPECT_EQ(cf.facts.bbsName, std::string(46, 'B'));
    ASSERT_EQ(cf.conferences.size(), 2u);
    EXPECT_EQ(cf.conferences[1].number, 5);
    EXPECT_EQ(cf.conferences[1].name, "A very long con");
    EXPECT_EQ(cf.textFiles, (std::vector<std::string>{"WELCOME", "NEWS.TXT", "GOODBYE"}));
  }
}

TEST(ControlFile, NamesStandingWhereNumbersShouldAreReadAsZero) {
  // A malformed file seen in the wild: the conference-number lines are missing.
  const ControlFile cf = ParseControlFile(
      "B\r\nC\r\nP\r\nS\r\n0,MULTI\r\n01-11-2026,10:00:00\r\nU\r\n\r\n0\r\n3\r\n1\r\nMain Board\r\n"
      "General Discussion\r\n");
  ASSERT_EQ(cf.conferences.size(), 1u);
  EXPECT_EQ(cf.conferences[0].number, 0);
  EXPECT_EQ(cf.conferences[0].name, "General Discuss");
}

// Names come out in capitals and end at a blank or after 8 characters: QWKGEN-ANSI gives QWKGEN-A.
// The key DOOR must be in capitals, whereas "Produced by" and "Produced By" are both accepted.
TEST(DoorName, FromDoorIdOrFirstBlock) {
  EXPECT_EQ(FinishDoorName(DoorNameFromDoorId("DOOR = ViSiON/3\r\nVERSION = 1.0\r\n")), "VISION/3");
  EXPECT_EQ(FinishDoorName(DoorNameFromDoorId("DOOR = qmail 4.0\r\n")), "QMAIL");
  EXPECT_EQ(DoorNameFromDoorId("door = lower\r\n"), "");
  EXPECT_EQ(FinishDoorName(DoorNameFromFirstBlock("Produced by Qmail...Copyright")), "QMAIL...");
  EXPECT_EQ(FinishDoorName(DoorNameFromFirstBlock("Produced By QWKGEN-ANSI   ")), "QWKGEN-A");
  EXPECT_EQ(DoorNameFromFirstBlock("nothing here"), "");
}

TEST_F(ReadPacketTest, BuildsTablesFacts) {
  QwkPacketSpec p;
  p.conferences = {{0, "Main Board"}, {1, "Private Mail"}, {7, "Sysop"}};
  p.messages = {Msg("one", 0), Msg("two", 7, "john doe jr"), Msg("three", 1), Msg("four", 0)};
  p.doorId = "DOOR = TestDoor\r\n";
  ASSERT_EQ(Read(p), 1) << ::testing::PrintToString(prompter.texts());
  EXPECT_TRUE(prompter.boxes().empty());
  EXPECT_EQ(tables.facts.bbsName, "Test BBS");
  EXPECT_EQ(tables.facts.bbsId, "TESTBBS");
  EXPECT_TRUE(tables.facts.boardKnown);
  EXPECT_TRUE(tables.facts.newPacket);
  EXPECT_EQ(tables.facts.doorName, "TESTDOOR");
  EXPECT_EQ(tables.facts.displayDate, "01/15/2026");
  EXPECT_EQ(tables.conferenceMask, 7);
  EXPECT_EQ(tables.privateArea, 1);
  // Three conferences plus the area of selected messages, which comes last.
  ASSERT_EQ(tables.AreaCount(), 4);
  EXPECT_EQ(tables.areas[0].listText, "Main Board     \t0002");
  EXPECT_EQ(tables.areas[3].listText, "Selected Msgs  \t0001");
  // Reading order: area by area, then the selected messages.
  EXPECT_EQ(tables.displayOrder, (DisplayOrder{0, 3, 2, 1, 1}));
  // Message 1 is addressed to "john doe jr": the user's name matches without regard to case, and
  // more may follow it.
  EXPECT_EQ(tables.selected, (SelectedList{1}));
  EXPECT_EQ(MessageAt(tables, 0, 1), 3);
  EXPECT_EQ(MessageAt(tables, 2, 0), 1);
  EXPECT_EQ(MessageAt(tables, 3, 0), 1);
  // Area 0 holds two messages, so position 2 gives -1. The sortOrder set next changes what a
  // position means: position 0 becomes entry 1, which is message 3.
  EXPECT_EQ(MessageAt(tables, 0, 2), -1);
  tables.areas[0].sortOrder = {1, 0};
  EXPECT_EQ(MessageAt(tables, 0, 0), 3);
  EXPECT_EQ(AreaIndexOf(tables, 7), 2);
  // An unknown conference yields index 0, the same as the first area, so the index alone cannot
  // tell them apart; AreaNameOf can, through its placeholder.
  EXPECT_EQ(AreaIndexOf(tables, 4), 0);
  EXPECT_EQ(AreaNameOf(tables, 1), "Private Mail  ");
  EXPECT_EQ(AreaNameOf(tables, 4), "* unknow *");
  // Bits past the fourth message count as read.
  EXPECT_EQ(tables.readBitmap[0], 0x0F);
  // Message 0 has the highest bit, and a clear bit means unread: messages 0 to 3 leave the upper
  // half at 0, and the filler sets the lower half. The next byte gets no filler.
  EXPECT_EQ(tables.readBitmap[1], 0);
  QwkHeader h;
  std::string text;
  EXPECT_EQ(FetchMessage(tables, 2, h, text), 128);
  EXPECT_EQ(text.substr(0, 6), "Hello\xE3");
  EXPECT_EQ(h.FieldTrimmed(qwk::kSubjectOffset, qwk::kNameWidth), "three");
  // The pointer is to the message's header, two messages of 256 bytes in; the text starts 128
  // bytes later.
  EXPECT_EQ(MessageTextPointer(tables, 2), tables.data.data() + 512);
}

TEST_F(ReadPacketTest, ConferenceNumbersAreMasked) {
  QwkPacketSpec p;
  p.conferences.clear();
  for (std::uint16_t c = 0; c < 8; ++c) p.conferences.push_back({c, "Conf " + std::to_string(c)});
  p.messages = {Msg("nine", 9), Msg("eight", 8)};
  ASSERT_EQ(Read(p), 1);
  // The mask is the conference numbers combined by OR, here 7. 9 & 7 is 1 and 8 & 7 is 0, so
  // numbers the control file does not list still reach an area.
  EXPECT_EQ(tables.messages[0].area, 1);
  EXPECT_EQ(tables.messages[1].area, 0);

  p.conferences = {{2, "Two"}, {4, "Four"}};  // mask 6: conference 1 lands nowhere
  p.messages = {Msg("lost", 1), Msg("kept", 4), Msg("lost", 9)};
  ASSERT_EQ(Read(p), 1);
  // 1 & 6 and 9 & 6 are both 0, and there is no conference 0 here; 4 & 6 stays 4.
  EXPECT_EQ(tables.MessageCount(), 1);
  EXPECT_EQ(prompter.texts(),
            (std::vector<std::string>{"File: MESSAGES.DAT\nInvalid Area number: 1",
                                      "File: MESSAGES.DAT\nInvalid Area number: 9"}));
}

TEST_F(ReadPacketTest, PersonalAndKeywordSelection) {
  QwkPacketSpec p;
  p.messages = {
      Msg("personal", 0, "JOHN DOE", "about zebras and apples\xE3"),
      Msg("both words", 0, "ALL", "apples then zebras\xE3"),
      Msg("second word", 0, "ALL", "Apples only\xE3"),
      Msg("none", 0, "ALL", "nothing\xE3"),
      Msg("in subject", 0, "ALL", "x\xE3"),
  };
  p.messages[4].subject = "ZEBRA crossing";
  ReadOptions o;
  o.loadBoard = [](const std::string& id) {
    EXPECT_EQ(id, "TESTBBS");
    BoardSettings b;
    b.keywords = {"zebra", "apple"};
    return b;
  };
  ASSERT_EQ(Read(p, o), 1);
  EXPECT_EQ(tables.selected, (SelectedList{0, 1, 2, 4}));
  EXPECT_EQ(tables.messages[0].keywordLength, 0);         // personal: no highlight
  // Offsets count from the start of the header. "zebra" comes first in the keyword list, so its
  // place 12 bytes into the text is kept, although "apple" stands at 0.
  EXPECT_EQ(tables.messages[1].keywordOffset, 128 + 12);  // keyword order, not text order
  EXPECT_EQ(tables.messages[1].keywordLength, 5);
  EXPECT_EQ(tables.messages[2].keywordOffset, 128);
  EXPECT_EQ(tables.messages[4].keywordOffset, qwk::kSubjectOffset);
  EXPECT_EQ(tables.areas.back().count, 4);

  o.searchCase = true;
  ASSERT_EQ(Read(p, o), 1);
  // With case respected, "Apples" and "ZEBRA" no longer match; message 0 stays because it is
  // addressed to the user.
  EXPECT_EQ(tables.selected, (SelectedList{0, 1}));
}

// The packet's comparable date is 26/01/15 12:30. It is new when that is later than lastUp, so an
// equal time already counts as old; without a lastUp it is new.
TEST_F(ReadPacketTest, LastUpDecidesWhetherThePacketIsNew) {
  struct Case {
    std::string idLine;
    std::optional<std::string> lastUp;
    bool known, isNew;
  } cases[] = {
      {"0,TESTBBS", std::nullopt, true, true},      {"0,TESTBBS", "26/01/15 12:29", true, true},
      {"0,TESTBBS", "26/01/15 12:30", true, false}, {"0,TESTBBS", "26/02/01 00:00", true, false},
      {"0,X", "99/99/99 99:99", false, true},  // unknown board: no profile at all
  };
  for (const auto& c : cases) {
    QwkPacketSpec p;
    p.bbsIdLine = c.idLine;
    p.messages = {Msg("m")};
    ReadOptions o;
    int calls = 0;
    o.loadBoard = [&](const std::string&) {
      ++calls;
      BoardSettings b;
      b.lastUp = c.lastUp;
      return b;
    };
    ASSERT_EQ(Read(p, o), 1);
    EXPECT_EQ(tables.facts.boardKnown, c.known);
    // For an unknown board loadBoard is not called, so the late lastUp, which would make the
    // packet old, has no effect.
    EXPECT_EQ(calls, c.known ? 1 : 0);
    EXPECT_EQ(tables.facts.newPacket, c.isNew) << c.lastUp.value_or("-");
  }
}

// CONTROL.DAT is read first and a failure ends the reading: MESSAGES.DAT stays missing after the
// first step, yet the later three runs report the control file alone. A missing file, an empty one
// and one a byte over kTextBufferSize give the same text.
TEST_F(ReadPacketTest, FailuresTellTheUser) {
  QwkPacketSpec p;
  p.messages = {Msg("m")};
  p.WriteTo(dir.path());
  ReadOptions o;
  o.workDir = dir.path();

  std::filesystem::remove(dir / "MESSAGES.DAT");
  EXPECT_EQ(ReadPacket(tables, o, prompter), 0);
  std::filesystem::remove(dir / "CONTROL.DAT");
  EXPECT_EQ(ReadPacket(tables, o, prompter), 0);
  test::WriteFileBytes(dir / "CONTROL.DAT", "");
  EXPECT_EQ(ReadPacket(tables, o, prompter), 0);
  test::WriteFileBytes(dir / "CONTROL.DAT", std::string(kTextBufferSize + 1, 'x'));
  EXPECT_EQ(ReadPacket(tables, o, prompter), 0);
  const std::string control = (dir / "CONTROL.DAT").string();
  EXPECT_EQ(
      prompter.texts(),
      (std::vector<std::string>{
          "Can't find file:\n" + (dir / "MESSAGES.DAT").string(), "Reading control file " + control,
          "Reading control file " + control, "Reading control file " + control}));
  for (const auto& b : prompter.boxes()) EXPECT_EQ(b.caption, "E R R O R");
}

TEST_F(ReadPacketTest, FileNamesMatchWithoutCase) {
  QwkPacketSpec p;
  p.messages = {Msg("m")};
  p.WriteTo(dir.path());
  std::filesystem::rename(dir / "CONTROL.DAT", dir / "control.dat");
  std::filesystem::rename(dir / "MESSAGES.DAT", dir / "Messages.Dat");
  test::WriteFileBytes(dir / "door.id", "DOOR = lowercase\r\n");
  ReadOptions o;
  o.workDir = dir.path();
  ASSERT_EQ(ReadPacket(tables, o, prompter), 1);
  EXPECT_EQ(tables.facts.doorName, "LOWERCASE");
}

TEST_F(ReadPacketTest, SmallestPacket) {
  QwkPacketSpec p;
  p.bbsIdLine = "0,SMALL";
  p.messages = {Msg("m", 0, "ALL", "")};  // header alone: 128 bytes of data
  // The data is now 255 bytes, one short of the 256 with which the second half of this test
  // succeeds.
  p.messagesDat = p.MessagesDat() + std::string(127, ' ');
  ASSERT_EQ(Read(p), 0);
  EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"No Messages Found!SMALL"}));

  prompter.clear();
  p.messagesDat = p.MessagesDat() + std::string(128, ' ');  // 256 bytes: one message
  p.messages[0].blocksField = "2";
  p.messagesDat = std::string(128, ' ') + test::MessageBytes(p.messages[0]).substr(0, 128) +
                  std::string(128, ' ');
  ASSERT_EQ(Read(p), 1);
  EXPECT_EQ(tables.MessageCount(), 1);
  EXPECT_EQ(tables.messages[0].size, 256u);
}

TEST_F(ReadPacketTest, LongMessageIsReadWhole) {
  // A current board's long message: 659 blocks, 84,352 bytes.
  QwkPacketSpec p;
  std::string body;
  // The text fills 658 blocks exactly, with the end mark in its last 10 bytes; the header makes it
  // 659.
  for (int i = 0; body.size() < 658 * 128; ++i) body += "line " + std::to_string(i) + "\xE3";
  body.resize(658 * 128 - 10);
  body += "THE END\xE3  ";
  p.messages = {Msg("long", 0, "ALL", body), Msg("after")};
  ASSERT_EQ(Read(p), 1);
  EXPECT_TRUE(prompter.boxes().empty()) << prompter.texts()[0];
  ASSERT_EQ(tables.MessageCount(), 2);
  EXPECT_EQ(tables.messages[0].size, 84352u);
  EXPECT_EQ(Subject(1), "after");
  const std::uint8_t* whole = MessageTextPointer(tables, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole) + 84352 - 10, 7), "THE END");
  QwkHeader h;
  std::string text;
  EXPECT_EQ(FetchMessage(tables, 0, h, text), 44018);  // only the copy is cut
  EXPECT_EQ(text.size(), 44018u);
}

TEST_F(ReadPacketTest, DamagedBlockCountsResynchronise) {
  // Each bad count makes the reader look for the next header; one warning in all.
  for (std::string bad : {"0", "300", "12ab", "", "99999"}) {
    prompter.clear();
    QwkPacketSpec p;
    p.messages = {Msg("first"), Msg("damaged"), Msg("third"), Msg("fourth")};
    p.messages[1].blocksField = bad;
    // A second damaged header follows the first: both messages are lost, but the search runs on to
    // "fourth" with one box. A count of 300 is not too big in itself, as the 659-block message
    // shows; here it would run over real headers and past the end.
    p.messages[2].blocksField = "0";
    ASSERT_EQ(Read(p), 1) << bad;
    ASSERT_EQ(tables.MessageCount(), 2) << bad;
    EXPECT_EQ(Subject(0), "first");
    EXPECT_EQ(Subject(1), "fourth");
    EXPECT_EQ(prompter.texts(),
              (std::vector<std::string>{"MESSAGES.DAT- corrupted\nMessage  lost ?"}))
        << bad;
  }
}

TEST_F(ReadPacketTest, TextLetterSharpSIsNoHeader) {
  // CP 437 "ß" is the byte 0xE1, the active flag. A damaged header followed by
  // German text must resynchronise on the next real header, not inside the text.
  std::string german;
  // The literals are split because the e after \xE1 would be taken as a hex digit. Twelve lines of
  // 26 bytes make 312, so each such text takes three blocks.
  for (int i = 0; i < 12; ++i)
    german +=
        "Gr\xE1"
        "e aus der Stra\xE1"
        "e 12345\xE3";
  QwkPacketSpec p;
  p.messages = {Msg("first"), Msg("damaged", 0, "ALL", german), Msg("after", 0, "ALL", german),
                Msg("last")};
  p.messages[1].blocksField = "1";  // too short: the next block is text
  ASSERT_EQ(Read(p), 1);
  std::vector<std::string> subjects;
  for (int i = 0; i < tables.MessageCount(); ++i) subjects.push_back(Subject(i));
  // A count of 1 is legal for a header-only message, but here text follows, so "damaged" is
  // dropped and not kept as an empty message.
  EXPECT_EQ(subjects, (std::vector<std::string>{"first", "after", "last"}));
  EXPECT_EQ(prompter.boxes().size(), 1u);
}

TEST_F(ReadPacketTest, CountPastTheEnd) {
  // A cut packet keeps its last message, cut to what is there...
  QwkPacketSpec p;
  p.messages = {Msg("first"), Msg("last", 0, "ALL", std::string(300, 'x'))};
  p.messages[1].blocksField = "40";
  ASSERT_EQ(Read(p), 1);
  ASSERT_EQ(tables.MessageCount(), 2);
  // 300 bytes of text take three blocks, plus the header: 4 in place of the 40 claimed.
  EXPECT_EQ(tables.messages[1].size, 4u * 128);
  EXPECT_TRUE(prompter.boxes().empty());

  // ...but a garbage count that would swallow the messages after it is damage.
  p.messages = {Msg("first"), Msg("garbage"), Msg("third"), Msg("fourth")};
  p.messages[1].blocksField = "40";
  ASSERT_EQ(Read(p), 1);
  ASSERT_EQ(tables.MessageCount(), 3);
  EXPECT_EQ(Subject(1), "third");
  EXPECT_EQ(prompter.boxes().size(), 1u);
}

TEST_F(ReadPacketTest, HeaderOnlyMessages) {
  // Votes and polls are header-only (one block), the last one too. A vote
  // (status 'V') is counted, not stored: it would show as an empty message.
  QwkPacketSpec p;
  p.messages = {Msg("text"), Msg("vote", 0, "ALL", ""), Msg("poll", 0, "ALL", "")};
  p.messages[1].status = 'V';
  ASSERT_EQ(Read(p), 1);
  EXPECT_EQ(tables.MessageCount(), 2);
  EXPECT_EQ(tables.ballots, 1);
  EXPECT_EQ(tables.messages[1].size, 128u);
  EXPECT_TRUE(prompter.boxes().empty());
  // Padding after the last message is not a message, and no damage either.
  p.messagesDat = p.MessagesDat() + std::string(300, '\0');
  ASSERT_EQ(Read(p), 1);
  EXPECT_EQ(tables.MessageCount(), 2);
  EXPECT_TRUE(prompter.boxes().empty());
}

TEST_F(ReadPacketTest, Limits) {
  QwkPacketSpec p;
  p.conferences.clear();
  for (int c = 0; c < 2100; ++c) p.conferences.push_back({static_cast<std::uint16_t>(c), "C"});
  // These are header-only messages of 128 bytes, so the two beyond the limit account for the 256
  // bytes in the last box.
  for (int i = 0; i < 2050; ++i) p.messages.push_back(Msg("m", 0, "ALL", ""));
  ASSERT_EQ(Read(p), 1);
  EXPECT_EQ(tables.AreaCount(), 2048);
  EXPECT_EQ(tables.MessageCount(), 2048);
  // Byte 255 holds messages 2040 to 2047. As 2048 is a multiple of 8 there is no filler, and
  // unread messages leave it 0.
  EXPECT_EQ(tables.readBitmap[255], 0);
  EXPECT_EQ(
      prompter.texts(),
      (std::vector<std::string>{"Maximum areas exceeded (2048)", "Maximum messages exceeded (2048)",
                                "MESSAGES.DAT is larger than what was read:\n"
                                "256 bytes after message 2048 were not read"}));
  EXPECT_GE(prompter.pumps(), 2048 / 64);

  prompter.clear();
  p.messages.resize(2048);  // exactly full: nothing was left out
  ASSERT_EQ(Read(p), 1);
  EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"Maximum areas exceeded (2048)"}));
}

TEST_F(ReadPacketTest, AHugeMessagesDatIsReadOnlyAsFarAsItsMessagesGo) {
  // MESSAGES.DAT grown to 256 MB behind its messages (a sparse tail): only
  // what the stored messages use is held, and the user hears of the rest.
  constexpr std::uintmax_t kHuge = std::uintmax_t{256} << 20;
  struct Case {
    int messages;  // written before the tail
    int stored;
    bool overLimit;  // "Maximum messages exceeded (2048)" comes first
  } cases[] = {{2050, 2048, true}, {3, 3, false}};
  for (const Case& c : cases) {
    prompter.clear();
    QwkPacketSpec p;
    for (int i = 0; i < c.messages; ++i) p.messages.push_back(Msg("m" + std::to_string(i)));
    p.WriteTo(dir.path());
    // The new tail reads as zeros. The 300 zero bytes in HeaderOnlyMessages pass without a box; a
    // tail of this size is reported even when the message limit was not reached.
    std::filesystem::resize_file(dir / "MESSAGES.DAT", kHuge);
    ReadOptions o;
    o.workDir = dir.path();
    ASSERT_EQ(ReadPacket(tables, o, prompter), 1) << c.messages;
    ASSERT_EQ(tables.MessageCount(), c.stored);
    const std::size_t used = static_cast<std::size_t>(c.stored) * 256;  // two blocks each
    EXPECT_EQ(tables.data.size(), used);
    // MessageDataSize gives the file's size less its first block, however little is held. With 3
    // messages data has 768 bytes and 268434560 are reported as not read.
    EXPECT_EQ(tables.MessageDataSize(), kHuge - 128);
    EXPECT_EQ(Subject(c.stored - 1), "m" + std::to_string(c.stored - 1));
    std::vector<std::string> told;
    if (c.overLimit) told.push_back("Maximum messages exceeded (2048)");
    told.push_back("MESSAGES.DAT is larger than what was read:\n" +
                   std::to_string(kHuge - 128 - used) + " bytes after message " +
                   std::to_string(c.stored) + " were not read");
    EXPECT_EQ(prompter.texts(), told) << c.messages;
    EXPECT_EQ(prompter.boxes().back().caption, "Tazlon");
  }
}

TEST_F(ReadPacketTest, ViewMenuFiles) {
  QwkPacketSpec p;
  p.messages = {Msg("m")};
  p.textFiles = {"WELCOME", "MISSING", "goodbye"};
  p.files = {{"welcome", "hi"}, {"GOODBYE", "bye"}, {"NEWFILES.DAT", "x"}};
  for (int i = 0; i < 300; ++i) p.files["BLT-" + std::to_string(1000 + i)] = "b";
  ASSERT_EQ(Read(p), 1);
  EXPECT_TRUE(tables.facts.newFilesPresent);
  // Two listed files and seven of the 300 BLT files fill commands 31 to 39; MISSING gets no entry
  // because no such file is there.
  ASSERT_EQ(tables.viewMenu.size(), 9u);
  EXPECT_EQ(tables.viewMenu[0].command, 31);
  EXPECT_EQ(tables.viewMenu[0].path.filename(), "welcome");
  EXPECT_EQ(tables.viewMenu[1].path.filename(), "GOODBYE");
  EXPECT_EQ(tables.viewMenu[2].name, "BLT-1000");
  EXPECT_EQ(tables.viewMenu[8].command, 39);
  // The menu paths above have the spelling on disk, while this list keeps that of the control file
  // and puts newfiles.dat first.
  EXPECT_EQ(tables.viewFiles, (ViewFiles{"newfiles.dat", "WELCOME", "goodbye"}));
}

// CONTROL.DAT spells names in code page 437 ("\x87" is "\xC3\xA7"): the menu
// shows them in UTF-8, the name the unpacker gave the file; a file an outside
// unpacker left under the DOS bytes is found too.
TEST_F(ReadPacketTest, ViewFilesNamedInDosLetters) {
  QwkPacketSpec p;
  p.messages = {Msg("m")};
  p.textFiles = {"GAR\x87ON.TXT", "NOTI\x82S"};
  p.files = {{"GAR\xC3\xA7ON.TXT", "a"}, {"NOTI\x82S", "b"}};
  ASSERT_EQ(Read(p), 1);
  ASSERT_EQ(tables.viewMenu.size(), 2u);
  EXPECT_EQ(tables.viewMenu[0].name, "GAR\xC3\xA7ON.TXT");
  EXPECT_EQ(tables.viewMenu[0].path, dir / "GAR\xC3\xA7ON.TXT");
  // Name and path differ here: the text shown is converted, while the path must keep the DOS bytes
  // to lead to the file.
  EXPECT_EQ(tables.viewMenu[1].name, "NOTI\xC3\xA9S");
  EXPECT_EQ(tables.viewMenu[1].path, dir / "NOTI\x82S");
}

}  // namespace
}  // namespace tazlon
