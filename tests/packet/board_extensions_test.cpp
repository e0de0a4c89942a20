// What current boards send: long area names, HEADERS.DAT, QWKE lines, UTF-8
// messages, polls and votes.
#include "packet/board_extensions.h"

#include <gtest/gtest.h>

#include "packet/packet_reader.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

using test::QwkMessageSpec;
using test::QwkPacketSpec;

const std::string kLongSubject = "A subject of sixty characters that no QWK header could hold";
static_assert(sizeof("A subject of sixty characters that no QWK header could hold") - 1 >= 59);

TEST(HeadersDat, SectionsByOffsetWithEitherSeparator) {
  const auto s = ParseHeadersDat(
      "[80]\r\nUtf8 = false\r\nSubject: Re: a: b = c\r\nTo: Someone With A Long Name Indeed\r\n"
      "Sender: Another Person Of Many Letters\r\nMessage-ID: <1@x>\r\n\r\n"
      "[1a00]\nutf8: TRUE\nsubject = Ünïcödé\nPollAnswer: yes\nPollAnswer: no\n");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].offset, 0x80u);
  EXPECT_FALSE(s[0].utf8);
  EXPECT_EQ(s[0].subject, "Re: a: b = c");
  EXPECT_EQ(s[0].to, "Someone With A Long Name Indeed");
  EXPECT_EQ(s[0].from, "Another Person Of Many Letters");
  EXPECT_EQ(s[0].messageId, "<1@x>");
  EXPECT_EQ(s[1].offset, 0x1A00u);
  EXPECT_TRUE(s[1].utf8);
  EXPECT_EQ(s[1].subject, "Ünïcödé");
  EXPECT_EQ(s[1].pollAnswers, (std::vector<std::string>{"yes", "no"}));
  EXPECT_EQ(FindSection(s, 0x1A00), &s[1]);
  EXPECT_EQ(FindSection(s, 0x100), nullptr);
}

TEST(HeadersDat, DamagedInputGivesWhatItCan) {
  struct Case {
    std::string bytes;
    std::size_t sections;
  };
  const Case cases[] = {
      {"", 0},
      {"Subject: no section\n", 0},
      {"[zz]\nSubject: bad name\n[80]\nSubject: good\n", 1},
      {"[123456789]\nSubject: too long a name\n", 0},
      {"[80\nSubject: unclosed\n", 1},
      {"[]\n[ ]\n:\n=\n[80]\n: no key\nSubject:\n", 1},
      {std::string("[80]\0\0\0\nSubject: a\0b\n", 21), 1},
      {"[100]\nSubject: later\n[80]\nSubject: earlier\n", 2},
      {"[80]\nSubject: " + std::string(5000, 'x') + "\n", 1},
  };
  for (const Case& c : cases) {
    const auto s = ParseHeadersDat(c.bytes);
    EXPECT_EQ(s.size(), c.sections) << c.bytes.substr(0, 40);
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LE(s[i - 1].offset, s[i].offset);
    for (const auto& section : s) EXPECT_LE(section.subject.size(), kLongFieldLimit);
  }
}

TEST(QwkeLines, ReadAtTheStartOnly) {
  struct Case {
    std::string text;
    bool utf8;
    std::string to, from, subject;
    std::size_t length;
  };
  const Case cases[] = {
      {"To: A Long Addressee\xE3Subject: Long Subject\xE3\xE3"
       "Body\xE3",
       false, "A Long Addressee", "", "Long Subject", 44},
      {"From: x\r\nto: y\r\nBody", false, "y", "x", "", 16},
      {"Body\xE3To: late\xE3", false, "", "", "", 0},
      {"Subject: no end", false, "", "", "no end", 15},
      {"Subject: \xE3\x81\x82 kana\xE3", true, "", "", "\xE3\x81\x82 kana", 18},
      {"", false, "", "", "", 0},
  };
  for (const Case& c : cases) {
    const QwkeLines l = ParseQwkeLines(c.text, c.utf8);
    EXPECT_EQ(l.to, c.to) << c.text;
    EXPECT_EQ(l.from, c.from) << c.text;
    EXPECT_EQ(l.subject, c.subject) << c.text;
    EXPECT_EQ(l.length, c.length) << c.text;
  }
}

TEST(VotingDat, PollsWithTheirAnswers) {
  // Each entry: an empty section naming the offset of its 'V' header, then
  // the entry; answers and comments numbered from 0.
  const auto polls = ParseVotingDat(
      "[180]\r\n[poll:<7@board>]\r\nSubject: Best reader?\r\nSender: Sam\r\nMaxVotes: 1\r\n"
      "Results: 1\r\nComment0: Pick one.\r\nPollAnswer1: Another\r\nPollAnswer0: Tazlon\r\n"
      "PollAnswer2 = Neither\r\n\r\n[200]\r\n[vote:<8@board>]\r\nIn-Reply-To: <7@board>\r\n"
      "Votes = 0x1\r\n[280]\r\n[close:<9@board>]\r\n"
      // A poll without its offset section, and the older bare keys.
      "[poll:<10@board>]\nSubject: Old form\nPollAnswer: yes\nPollAnswer: no\n");
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_EQ(polls[0].id, "<7@board>");
  EXPECT_EQ(polls[0].offset, 0x180u);
  EXPECT_EQ(polls[0].question, "Best reader?");
  EXPECT_EQ(polls[0].sender, "Sam");
  EXPECT_EQ(PollText(polls[0]),
            "Best reader?\xE3\xE3"
            "Pick one.\xE3\xE3"
            "1. Tazlon\xE3"
            "2. Another\xE3"
            "3. Neither\xE3");
  EXPECT_EQ(polls[1].offset, 0u);
  EXPECT_EQ(polls[1].answers, (std::vector<std::string>{"yes", "no"}));
  EXPECT_EQ(PollAtOffset(polls, 0x180), &polls[0]);
  EXPECT_EQ(PollAtOffset(polls, 0x200), nullptr);
  EXPECT_EQ(PollAtOffset(polls, 0), nullptr);
}

// A packet of a current board: long area names, long headers in HEADERS.DAT
// and in QWKE lines, a UTF-8 message, a poll and two votes.
QwkPacketSpec CurrentBoard() {
  QwkPacketSpec p;
  p.conferences = {{1001, "Local [ES] Noticias del Sysop"},
                   {2001, "Mailing [EN] MSX stack.nl (read-only)"},
                   {4001, "DOVE-Net Synchronet Discussion"},
                   {4002, "DOVE-Net Synchronet Programming"}};
  QwkMessageSpec longHeaders;
  longHeaders.conference = 1001;
  longHeaders.number = "10";
  longHeaders.subject = kLongSubject.substr(0, 25);
  longHeaders.to = "Someone With A Very Long";
  longHeaders.from = "Another Person Of Many Le";
  longHeaders.headers = {{"Utf8", "false"},
                         {"Subject", kLongSubject},
                         {"To", "Someone With A Very Long Name"},
                         {"Sender", "Another Person Of Many Letters"},
                         {"WhenWritten", "20260115120000-0500 412c"}};
  QwkMessageSpec qwke;
  qwke.conference = 2001;
  qwke.number = "11";
  qwke.subject = kLongSubject.substr(0, 25);
  qwke.text = "Subject: " + kLongSubject +
              "\xE3\xE3"
              "The body\xE3";
  QwkMessageSpec utf8;
  utf8.conference = 4001;
  utf8.number = "12";
  utf8.subject = "Caf\xC3\xA9 and \xE3\x81\x8B";
  utf8.text = "Caf\xC3\xA9 \xE2\x94\x80 \xE3\x81\x8B\nline two\n";
  utf8.headers = {{"Utf8", "true"}, {"Subject", "Caf\xC3\xA9 and \xE3\x81\x8B kana"}};
  QwkMessageSpec poll;
  poll.conference = 4002;
  poll.number = "13";
  poll.subject = "Best reader?";
  poll.text = "";
  poll.headers = {{"Message-ID", "<13@board>"}};
  QwkMessageSpec vote;
  vote.conference = 4002;
  vote.status = 'V';
  vote.text = "";
  QwkMessageSpec plain;
  plain.conference = 4002;
  plain.number = "14";
  plain.text = "To: a line of the text\xE3";
  p.messages = {longHeaders, qwke, utf8, poll, vote, vote, plain};
  p.files["VOTING.DAT"] =
      "[poll:<13@board>]\r\nSubject: Best reader?\r\nPollAnswer: Tazlon\r\nPollAnswer: Another\r\n"
      "[vote:<15@board>]\r\nIn-Reply-To: <13@board>\r\n";
  return p;
}

struct ReadBoard : ::testing::Test {
  test::TempDir dir;
  PacketTables t;
  test::ScriptedPrompter prompter;
  void Read(const QwkPacketSpec& p) {
    p.WriteTo(dir.path());
    ReadOptions o;
    o.workDir = dir.path();
    ASSERT_EQ(ReadPacket(t, o, prompter), 1);
  }
  MessageNames Names(int i) {
    QwkHeader h;
    std::string text;
    FetchMessage(t, i, h, text);
    return NamesOf(t, i, h);
  }
  std::string Text(int i) {
    QwkHeader h;
    std::string text;
    FetchMessage(t, i, h, text);
    return text;
  }
};

TEST_F(ReadBoard, LongAreaNamesKeepTheirShortKey) {
  Read(CurrentBoard());
  ASSERT_EQ(t.AreaCount(), 5);
  EXPECT_EQ(t.areas[1].name, "Mailing [EN] MS");
  EXPECT_EQ(t.areas[1].longName, "Mailing [EN] MSX stack.nl (read-only)");
  EXPECT_EQ(t.areas[1].listText, "Mailing [EN] MSX stack.nl (read-only)\t0001");
  EXPECT_EQ(t.areas[2].listText.substr(0, 15), t.areas[3].listText.substr(0, 15));
  EXPECT_NE(t.areas[2].listText, t.areas[3].listText);
  EXPECT_EQ(AreaNameOf(t, 4002), "DOVE-Net Synch");
  EXPECT_EQ(AreaLongNameOf(t, 4002), "DOVE-Net Synchronet Programming");
  EXPECT_EQ(AreaLongNameOf(t, 7), kUnknownAreaName);
}

TEST_F(ReadBoard, LongHeadersVotesAndPolls) {
  Read(CurrentBoard());
  // The two votes are not messages of the area.
  EXPECT_EQ(t.ballots, 2);
  ASSERT_EQ(t.MessageCount(), 5);
  EXPECT_EQ(t.areas[3].count, 2);
  EXPECT_TRUE(prompter.boxes().empty());

  const MessageNames m0 = Names(0);
  EXPECT_EQ(m0.subject, kLongSubject);
  EXPECT_EQ(m0.to, "Someone With A Very Long Name");
  EXPECT_EQ(m0.from, "Another Person Of Many Letters");
  EXPECT_FALSE(m0.utf8);

  // QWKE lines give the subject and are not part of the text.
  EXPECT_EQ(Names(1).subject, kLongSubject);
  EXPECT_EQ(Names(1).from, "SYSOP");
  EXPECT_EQ(Text(1).substr(0, 9), "The body\xE3");

  // UTF-8: the long subject in UTF-8, the text in the board's code page.
  const MessageNames m2 = Names(2);
  EXPECT_TRUE(m2.utf8);
  EXPECT_EQ(m2.subject, "Caf\xC3\xA9 and \xE3\x81\x8B kana");
  EXPECT_EQ(NameToWindows(m2.subject, true, 2), "Caf\xE9 and ? kana");
  EXPECT_EQ(Text(2).substr(0, 18), "Caf\x82 \xC4 ?\xE3line two\xE3");

  // The poll shows its question and answers.
  EXPECT_EQ(Text(3),
            "Best reader?\xE3\xE3"
            "1. Tazlon\xE3"
            "2. Another\xE3");

  // Lines that do not stand for the header stay in the text.
  EXPECT_EQ(Names(4).to, "ALL");
  EXPECT_EQ(Text(4).substr(0, 22), "To: a line of the text");
}

TEST_F(ReadBoard, PollNamedByTheOffsetOfItsOwnHeader) {
  // As a Synchronet board sends it: the poll is a header-only 'V' message
  // that VOTING.DAT names by its offset; a ballot is one too.
  QwkPacketSpec p;
  QwkMessageSpec poll;
  poll.status = 'V';
  poll.text = "";
  poll.subject = "Which face is best for th";
  QwkMessageSpec ballot = poll;
  p.messages = {QwkMessageSpec{}, poll, ballot};
  p.files["VOTING.DAT"] =
      "[180]\r\n[poll:<2@b>]\r\nSubject: Which face is best for the reader?\r\n"
      "Sender: Sam Sysop\r\nPollAnswer0: VGA\r\nPollAnswer1: Terminus\r\n"
      "[200]\r\n[vote:<3@b>]\r\nIn-Reply-To: <2@b>\r\nVotes: 0x2\r\n";
  Read(p);
  ASSERT_EQ(t.MessageCount(), 2);
  EXPECT_EQ(t.ballots, 1);
  EXPECT_EQ(Names(1).subject, "Which face is best for the reader?");
  EXPECT_EQ(Names(1).from, "Sam Sysop");
  EXPECT_EQ(Text(1),
            "Which face is best for the reader?\xE3\xE3"
            "1. VGA\xE3"
            "2. Terminus\xE3");
}

TEST_F(ReadBoard, ArchivedMessageCarriesItsLongNamesInItsText) {
  Read(CurrentBoard());
  const std::string archived = MessageWithLongNames(t, 0);
  const std::string lines =
      "To: Someone With A Very Long Name\xE3"
      "From: Another Person Of Many Letters\xE3"
      "Subject: " +
      kLongSubject + "\xE3\xE3";
  ASSERT_EQ(archived.substr(128, lines.size()), lines);
  EXPECT_EQ(archived.size() % 128, 0u);
  EXPECT_EQ(static_cast<std::size_t>(QwkHeader::FromBytes(archived.data()).BlockCount()) * 128,
            archived.size());
  // A message whose names are in its text already, or fit, goes as it is.
  const std::uint8_t* raw = MessageTextPointer(t, 1);
  EXPECT_EQ(MessageWithLongNames(t, 1),
            std::string(reinterpret_cast<const char*>(raw), t.messages[1].size));
  EXPECT_EQ(MessageWithLongNames(t, 99), "");

  // Read again as a packet, the lines give the same names.
  QwkPacketSpec again;
  again.conferences = {{1001, "Local"}};
  again.messagesDat = std::string(128, ' ') + archived;
  test::TempDir other;
  again.WriteTo(other.path());
  PacketTables back;
  ReadOptions o;
  o.workDir = other.path();
  ASSERT_EQ(ReadPacket(back, o, prompter), 1);
  QwkHeader h;
  std::string text;
  FetchMessage(back, 0, h, text);
  const MessageNames n = NamesOf(back, 0, h);
  EXPECT_EQ(n.subject, kLongSubject);
  EXPECT_EQ(n.to, "Someone With A Very Long Name");
  EXPECT_EQ(n.from, "Another Person Of Many Letters");
}

TEST_F(ReadBoard, QwkeLinesOfABoardThatSaysItSpeaksQwke) {
  QwkPacketSpec p;
  QwkMessageSpec m;
  m.to = "SOMEONE";
  m.text = "To: someone@example.org\xE3\xE3Hello\xE3";
  p.messages = {m};
  p.files["TOREADER.EXT"] = "ALIAS\r\n";
  Read(p);
  EXPECT_EQ(Names(0).to, "someone@example.org");
  EXPECT_EQ(Text(0).substr(0, 6), "Hello\xE3");
}

TEST_F(ReadBoard, DamagedHeadersDatReadsAsNone) {
  QwkPacketSpec p;
  p.messages = {QwkMessageSpec{}};
  p.files["HEADERS.DAT"] = std::string("[80\0\xFF]]\n\xE3Subject\n=\n[80]\nSubject", 30);
  Read(p);
  EXPECT_EQ(Names(0).subject, "Test message");
}

TEST(TextToCodePage, Utf8LettersBecomeTheBoardsBytes) {
  EXPECT_EQ(TextToCodePage("\xE2\x95\x94\xE2\x95\x90 \xC3\xA9\n\xF0\x9F\x98\x80", true, 2),
            "\xC9\xCD \x82\xE3?");
  EXPECT_EQ(TextToCodePage("as is \x82", false, 2), "as is \x82");
  // A 0xE3 that starts no letter is the line end.
  EXPECT_EQ(TextToCodePage("a\xE3"
                           "b",
                           true, 2),
            "a\xE3"
            "b");
}

}  // namespace
}  // namespace tazlon
