// Replies with a subject or addressee longer than the header's 25 characters:
// the whole names go out in QWKE lines in front of the text, and our own
// packet reader (as a board reading the reply) finds them there.
#include "reply/long_header.h"

#include <gtest/gtest.h>

#include "core/codepage.h"
#include "packet/packet_reader.h"
#include "reply/reply_header.h"
#include "reply/reply_text.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "view/layout.h"

namespace tazlon {
namespace {

const std::string kSubject = "Re: a subject of sixty characters, longer than QWK can hold";

StoredReply Reply(const std::string& to, const std::string& subject, const std::string& text) {
  ReplyHeader h;
  h.to = to;
  h.from = "JOHN DOE";
  h.subject = subject;
  h.conference = 1001;
  std::tm when{};
  when.tm_year = 126;
  when.tm_mday = 15;
  return PadToBlock(text, h, kCp437, when);
}

TEST(LongHeader, NamesThatFitChangeNothing) {
  const StoredReply r = Reply("SAM", "Short", "Hi\xE3");
  EXPECT_EQ(r.text.substr(0, 3), "Hi\xE3");
}

TEST(LongHeader, LinesInFrontAndReadBack) {
  struct Case {
    std::string to, subject, text;
    std::string front;  // what the stored text begins with
    std::string readTo, readSubject, readText;
  };
  const std::string addresseeLine = "To: someone@example.org" + std::string(44, ' ') + "\xE3\xE3";
  // A board whose "To" setting is not "To:~" writes its own prefix.
  const std::string otherPrefix = "Para: someone@example.org" + std::string(42, ' ') + "\xE3\xE3";
  const Case cases[] = {
      {"SAM", kSubject, "Hi\xE3", "Subject: " + kSubject + "\xE3\xE3Hi\xE3", "", kSubject,
       "Hi\xE3"},
      {"Someone With A Very Long Name Indeed", kSubject, "Hi\xE3",
       "To: Someone With A Very Long Name Indeed\xE3Subject: " + kSubject + "\xE3\xE3Hi\xE3",
       "Someone With A Very Long Name Indeed", kSubject, "Hi\xE3"},
      // An addressee line of the board's address prefix stays the user's.
      {"someone@example.org and more", kSubject, addresseeLine + "Hi\xE3",
       "Subject: " + kSubject + "\xE3" + addresseeLine + "Hi\xE3", "", kSubject,
       addresseeLine + "Hi\xE3"},
      {"someone@example.org and more", kSubject, otherPrefix + "Hi\xE3",
       "Subject: " + kSubject + "\xE3" + otherPrefix + "Hi\xE3", "", kSubject,
       otherPrefix + "Hi\xE3"},
      // A subject of accented letters goes into the board's code page.
      {"SAM", "Caf\xE9 " + std::string(30, 'x'), "Hi\xE3",
       "Subject: Caf\x82 " + std::string(30, 'x') + "\xE3\xE3", "",
       "Caf\xE9 " + std::string(30, 'x'), "Hi\xE3"},
  };
  for (const Case& c : cases) {
    const StoredReply r = Reply(c.to, c.subject, c.text);
    EXPECT_EQ(r.text.substr(0, c.front.size()), c.front);
    EXPECT_EQ(r.header.FieldTrimmed(qwk::kSubjectOffset, qwk::kNameWidth).size(), 25u);
    std::string text = r.text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const LongHeaderRead back = ReadLongHeaderLines(text, kCp437);
    EXPECT_EQ(back.to, c.readTo);
    EXPECT_EQ(back.subject, c.readSubject);
    EXPECT_EQ(back.text, c.readText);
  }
}

TEST(LongHeader, ABoardReadingTheReplyFindsTheWholeSubject) {
  // The reply's record as the board receives it in <BBSID>.MSG, read the way
  // a QWKE board reads it: the header's fields are the subject's beginning,
  // the line in front gives the rest.
  const StoredReply r = Reply("SAM", kSubject, "The answer\xE3");
  test::QwkPacketSpec p;
  p.conferences = {{1001, "Local [ES] Noticias del Sysop"}};
  p.messagesDat = std::string(128, ' ') + std::string(r.header.bytes.data(), 128) + r.text;
  test::TempDir dir;
  p.WriteTo(dir.path());
  PacketTables t;
  test::ScriptedPrompter prompter;
  ReadOptions o;
  o.workDir = dir.path();
  ASSERT_EQ(ReadPacket(t, o, prompter), 1);
  QwkHeader h;
  std::string text;
  FetchMessage(t, 0, h, text);
  EXPECT_EQ(NamesOf(t, 0, h).subject, kSubject);
  EXPECT_EQ(text.substr(0, 11), "The answer\xE3");
}

TEST(LongHeader, AReplyQuotesAUtf8MessageInTheReplyCodePage) {
  // The reply goes out in the board's code page: the quote takes the letters
  // it has (é, Ω) and "?" for the others.
  test::QwkPacketSpec p;
  test::QwkMessageSpec m;
  m.text = "Привет, café, Ωmega\n" + std::string(90, 'z') + "\n";
  m.headers = {{"Utf8", "true"}};
  p.messages = {m};
  test::TempDir dir;
  p.WriteTo(dir.path());
  PacketTables t;
  test::ScriptedPrompter prompter;
  ReadOptions o;
  o.workDir = dir.path();
  ASSERT_EQ(ReadPacket(t, o, prompter), 1);
  QwkHeader h;
  std::string text;
  FetchMessage(t, 0, h, text);  // as the reply takes it
  PrepareOptions q;
  q.quoting = true;
  q.prefix = " JD> ";
  q.codePage = kCp437;
  const PreparedText quoted = PrepareText("", text, LayoutText(text, 80), q);
  EXPECT_NE(quoted.text.find("\r\n JD> ??????, caf\xE9, "), std::string::npos) << quoted.text;
}

}  // namespace
}  // namespace tazlon
