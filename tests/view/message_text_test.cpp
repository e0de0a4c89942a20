#include "view/message_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/codepage.h"
#include "core/profile_file.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "view/header_fields.h"
#include "view/message_view_model.h"

namespace tazlon {
namespace {

HeaderFields SampleFields() {
  HeaderFields f;
  f.area = "General";
  f.from = "Jos\xE9 Silva";  // Windows set
  f.to = "ALL";
  f.subject = "Caf\xE9";
  f.dateTime = "26/01/15 10:30";
  return f;
}

TEST(MessageView, Scrolling) {
  MessageViewModel m;
  m.SetMetrics(80, 10);  // page size 9
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line\xE3";
  m.SetText(text);
  ASSERT_EQ(m.lineCount(), 30);
  EXPECT_EQ(m.ScrollMax(), 20);
  EXPECT_TRUE(m.CanScroll());
  EXPECT_EQ(m.LineCountText(), "30   ");
  struct Step {
    ScrollCode code;
    int thumb;
    bool keyboard;
    int first;
    bool changed, nextUnread;
  };
  const Step steps[] = {
      {ScrollCode::LineUp, 0, false, 0, false, false},
      {ScrollCode::LineDown, 0, false, 1, true, false},
      {ScrollCode::PageDown, 0, true, 10, true, false},  // Space in the middle pages down
      {ScrollCode::PageDown, 0, true, 19, true, false},
      {ScrollCode::PageDown, 0, true, 28, true, false},    // 28 still below the last line
      {ScrollCode::PageDown, 0, true, 28, false, true},    // Space on the last page
      {ScrollCode::PageDown, 0, false, 28, false, false},  // the scroll bar never asks
      {ScrollCode::LineDown, 0, false, 29, true, false},
      {ScrollCode::LineDown, 0, false, 29, false, false},
      {ScrollCode::PageUp, 0, false, 20, true, false},
      {ScrollCode::Top, 0, false, 0, true, false},
      {ScrollCode::Bottom, 0, false, 20, true, false},
      {ScrollCode::Thumb, 5, false, 5, true, false},
      {ScrollCode::Thumb, 500, false, 29, true, false},
      {ScrollCode::PageUp, 0, false, 20, true, false},
      {ScrollCode::PageUp, 0, false, 11, true, false},
      {ScrollCode::PageUp, 0, false, 2, true, false},
      {ScrollCode::PageUp, 0, false, 0, true, false},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    const ScrollResult r = m.Scroll(s.code, s.thumb, s.keyboard);
    EXPECT_EQ(m.firstLine(), s.first);
    EXPECT_EQ(r.changed, s.changed);
    EXPECT_EQ(r.wantNextUnread, s.nextUnread);
  }
  // A short message: nothing to scroll, Space asks for the next unread at once.
  m.SetText("one\xE3two");
  EXPECT_FALSE(m.CanScroll());
  EXPECT_TRUE(m.Scroll(ScrollCode::PageDown, 0, true).wantNextUnread);
}

TEST(MessageView, AnsiScreenFollowsTheFirstLine) {
  MessageViewModel m;
  m.SetMetrics(10, 2);
  m.SetText(
      "\x1B[31mone\xE3two\xE3three\xE3"
      "four");
  ASSERT_TRUE(m.layout().ansi);
  m.Scroll(ScrollCode::LineDown);
  const Screen& s = m.BuildScreen(ViewColors{});
  EXPECT_EQ(s.RowText(0), "two       ");
  EXPECT_EQ(s.At(0, 0).fg, 0xC5C5C5u);  // attributes reset for every screen
  EXPECT_EQ(s.RowText(1), "three     ");
}

TEST(HeaderFields, StatusLabels) {
  struct Case {
    const char* label;
    std::uint8_t flags;
    const char* shown;
  };
  const Case cases[] = {
      {"Pub Ur    ", 0, "Pub Ur    "},
      {"Pub Rd    ", kFlagRead, "Pub Rd  # "},
      {"Prv Ur    ", kFlagReplied, "Prv Ur   R"},
      {"Prv Rd    ", kFlagRead | kFlagReplied | kFlagArchived, "Prv Rd  #R"},
      {"Cmt Ur", kFlagRead, "Cmt Ur  # "},  // short labels are padded first
      {"Passwd    ", 0, "Passwd    "},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusLabelWithMarks(c.label, c.flags), c.shown);
}

TEST(HeaderFields, NumberFields) {
  EXPECT_EQ(PacketNumberField("1234   ", 5, 120), "1234   -   5 of 120");
  EXPECT_EQ(PacketNumberField(std::string("12\0\0\0\0\0", 7), 1, 1), "12     -   1 of   1");
  EXPECT_EQ(PacketNumberField("1", 1000, 2048), "1      - 1000 of 2048");
  EXPECT_EQ(ReplyNumberField(3, 12), "Reply   3 of  12   ");
  EXPECT_EQ(ArchivedNumberField("4711   "), "4711   ");
  EXPECT_EQ(kBlankNumberField.size(), 21u);
}

TEST(HeaderFields, Personal) {
  EXPECT_TRUE(IsPersonal("JOHN DOE                 ", "John Doe", 8));
  EXPECT_TRUE(IsPersonal("john doe jr", "John Doe", 8));
  EXPECT_FALSE(IsPersonal("JOHN DOW", "John Doe", 8));
  EXPECT_FALSE(IsPersonal("JOHN", "John Doe", 8));
  EXPECT_FALSE(IsPersonal("JOHN", "John", 0));
}

TEST(HeaderFields, ForwardText) {
  const HeaderFields f = SampleFields();
  std::string newTo;
  const std::string body =
      "Hello\xE3"
      "bye";
  const std::string out = ForwardText(f, body, "Mary", "To: ", kCp437, &newTo);
  EXPECT_EQ(newTo, "Mary");
  EXPECT_EQ(out,
            " From: Jos\x82 Silva To: ALL\xE3"
            " Subj: Caf\x82 Date: 26/01/15 10:30\xE3" +
                std::string(64, '=') + "\xE3" + body);
  // A long or Internet address gets the address line first.
  const std::string net = ForwardText(f, body, "mary@example.org", "To: ", kCp437, &newTo);
  const std::string line = "To: mary@example.org";
  EXPECT_EQ(net.substr(0, 69), line + std::string(67 - line.size(), ' ') + "\xE3\xE3");
  const std::string longName(30, 'x');
  ForwardText(f, body, longName, "To: ", kCp437, &newTo);
  EXPECT_EQ(newTo, std::string(25, 'x'));
}

TEST(MessageText, WholeMessage) {
  const HeaderFields f = SampleFields();
  MessageSource src{"The BBS", "TBBS"};
  int lines = 0;
  const std::string text = MessageAsText(f, src, "one\xE3two\xE3[TALK]\x1B[8mDATA", kCp437, &lines);
  const std::string expected = "\r\n" + std::string(24, '-') + ">8" + std::string(12, '=') +
                               " The BBS - 26/01/15 10:30\r\n"
                               " From: Jos\x82 Silva  To: ALL\r\n"
                               " Subj: Caf\x82  Area: General\r\n\r\n"
                               "one\r\ntwo\r\n\r\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(lines, 3 + 4);
  src.bbsName.clear();
  EXPECT_NE(MessageAsText(f, src, "x", kCp437).find(" TBBS - "), std::string::npos);
}

TEST(MessageText, ClipboardKinds) {
  const HeaderFields f = SampleFields();
  const MessageSource src{"BBS", "B"};
  const std::string marked = "caf\x82\r\nx  ";
  const std::string body = "caf\x82\xE3";
  struct Case {
    ClipKind kind;
    bool replace, append, tagline, readerText;
  };
  const Case cases[] = {
      {ClipKind::CopyMarked, true, false, false, false},
      {ClipKind::MarkedAsTagline, false, false, true, false},
      {ClipKind::AppendMarked, false, true, false, true},
      {ClipKind::CopyMessage, true, false, false, true},
      {ClipKind::AppendMessage, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const ClipboardAction a = CopyToClipboard(c.kind, marked, f, src, body, kCp437);
    EXPECT_EQ(a.replace, c.replace);
    EXPECT_EQ(a.append, c.append);
    EXPECT_EQ(a.tagline, c.tagline);
    EXPECT_EQ(a.readerText, c.readerText);
  }
  EXPECT_EQ(CopyToClipboard(ClipKind::CopyMarked, marked, f, src, body, kCp437).text,
            "caf\xE9\r\nx  ");
  EXPECT_EQ(CopyToClipboard(ClipKind::MarkedAsTagline, marked, f, src, body, kCp437).text,
            marked);  // unconverted
  const std::string appended =
      CopyToClipboard(ClipKind::AppendMarked, marked, f, src, body, kCp437).text;
  EXPECT_EQ(appended.find("Subj:"), std::string::npos);
  EXPECT_NE(appended.find(" From: Jos\xE9 Silva  To: ALL\r\ncaf\xE9\r\nx  "), std::string::npos);
  const std::string whole =
      CopyToClipboard(ClipKind::CopyMessage, marked, f, src, body, kCp437).text;
  EXPECT_NE(whole.find(" Subj: Caf\xE9  Area: General\r\n\r\ncaf\xE9\r\n"), std::string::npos);
  EXPECT_EQ(CopyToClipboard(ClipKind::MarkedAsTagline, std::string(100, 'x'), f, src, body, 2)
                .text.size(),
            64u);
}

TEST(MessageText, TaglinesAndClipboardFiles) {
  test::TempDir dir;
  ProfileFile tags(dir / "TAZLON.TAG");
  ASSERT_TRUE(AddTagline(tags, "first tag"));
  ASSERT_TRUE(AddTagline(tags, "two\r\nrows"));
  EXPECT_EQ(tags.GetInt("Tazlon", "Tags", 0), 2);
  EXPECT_EQ(tags.GetString("Tazlon", "1"), "first tag");
  EXPECT_EQ(tags.GetString("Tazlon", "2"), "two  rows");

  const std::string clp = BuildClipboardFile("Hello");
  ASSERT_EQ(clp.size(), 93u + 5);
  EXPECT_EQ(clp.substr(0, 14),
            std::string("\x50\xC3\x01\x00\x01\x00\x05\x00\x00\x00\x5D\x00\x00\x00", 14));
  EXPECT_EQ(clp.substr(14, 79), std::string(79, '\0'));
  EXPECT_EQ(clp.substr(93), "Hello");
  ASSERT_TRUE(WriteClipboardFile(dir / "a.clp", "Hi"));
  ASSERT_TRUE(WriteClipboardFile(dir / "a.clp", "Hello"));  // replaced, not appended
  EXPECT_EQ(test::ReadFileBytes(dir / "a.clp"), clp);

  ASSERT_TRUE(AppendClipboardText(dir / "s.txt", "caf\xE9\r\n", kCp437));
  ASSERT_TRUE(AppendClipboardText(dir / "s.txt", "x", kCp437));
  EXPECT_EQ(test::ReadFileBytes(dir / "s.txt"), "caf\x82\r\nx");
  EXPECT_FALSE(AppendClipboardText(dir / "no" / "such" / "dir.txt", "x", kCp437));
}

TEST(MessageText, ViewFiles) {
  test::TempDir dir;
  test::ScriptedPrompter p;
  std::string text;
  EXPECT_FALSE(ReadViewFile(dir / "NEWFILES.DAT", text, p));
  ASSERT_EQ(p.errors().size(), 1u);
  EXPECT_EQ(p.errors()[0], "Opening File:\n " + (dir / "NEWFILES.DAT").string());
  p.clear();
  test::WriteFileBytes(dir / "BLT-1", "bulletin\r\n");
  EXPECT_TRUE(ReadViewFile(dir / "BLT-1", text, p));
  EXPECT_EQ(text, "bulletin\r\n");
  EXPECT_TRUE(p.boxes().empty());
  const auto big = dir / "Relat\xC3\xB3rio \xC3\xB1.txt";
  test::WriteFileBytes(big, std::string(50000, 'x'));
  EXPECT_TRUE(ReadViewFile(big, text, p));
  EXPECT_EQ(text.size(), 44018u);
  ASSERT_EQ(p.errors().size(), 1u);
  EXPECT_EQ(p.errors()[0], "File too big,truncated " + big.string());
  EXPECT_TRUE(p.boxes()[0].utf8);
}

}  // namespace
}  // namespace tazlon
