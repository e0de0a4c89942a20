#include "view/layout.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_prompter.h"

namespace tazlon {
namespace {

const std::string kE3 = "\xE3";

TEST(Layout, QuotedLines) {
  struct Case {
    std::string line;
    bool quoted;
  };
  const Case cases[] = {
      {">quoted", true},
      {"ab|c", true},
      {"   >x", true},
      {"    >x", false},
      {"JS> text", true},
      {"\xAF"
       "x",
       true},
      {"\xBA"
       "x",
       true},
      {"\xBB"
       "x",
       false},
      {"plain text", false},
      {"\r\r\r\r>x", true},  // CR does not count as a column
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const TextLayout l = LayoutText(c.line + kE3 + "next", 80);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[0].quoted(), c.quoted);
    EXPECT_FALSE(l.lines[1].quoted());
  }
}

TEST(Layout, LineBreaksAndWrap) {
  const std::string text = "abc\r\ndef" + kE3 + kE3 + "0123456789ABCD";
  const TextLayout l = LayoutText(text, 10);
  ASSERT_EQ(l.lines.size(), 5u);
  EXPECT_EQ(text.substr(l.lines[0].start, l.lines[0].length), "abc\r");
  EXPECT_EQ(text.substr(l.lines[1].start, l.lines[1].length), "def");
  EXPECT_EQ(l.lines[2].length, 0u);
  EXPECT_EQ(text.substr(l.lines[3].start, l.lines[3].length), "0123456789");
  EXPECT_EQ(text.substr(l.lines[4].start, l.lines[4].length), "ABCD");
  EXPECT_FALSE(l.ansi);
  // A text that ends with its line end has no extra empty line.
  EXPECT_EQ(LayoutText("a" + kE3, 80).lines.size(), 1u);
  EXPECT_EQ(LayoutText("", 80).lines.size(), 0u);
}

TEST(Layout, HighlightColumn) {
  const std::string text = "first" + kE3 + "xx\rkeyword here";
  const long offset = static_cast<long>(text.find("keyword"));
  const TextLayout l = LayoutText(text, 80, offset, 7);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].highlightColumn(), -1);
  EXPECT_EQ(l.lines[1].highlightColumn(), 2);  // CR is not a column
  EXPECT_EQ(l.highlightLength, 7);
  EXPECT_EQ(LayoutText(text, 80, offset, 0).lines[1].highlightColumn(), -1);
}

TEST(Layout, SixHundredLinesCutTo512) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "line " + std::to_string(i) + kE3;
  const TextLayout l = LayoutText(text, 80);
  EXPECT_EQ(l.lines.size(), 512u);
  EXPECT_TRUE(l.truncated);
  EXPECT_EQ(text.substr(l.lines[511].start, l.lines[511].length), "line 511");
  EXPECT_EQ(l.textEnd, text.find("line 512"));
  std::string exact;
  for (int i = 0; i < 512; ++i) exact += "x" + kE3;
  EXPECT_FALSE(LayoutText(exact, 80).truncated);
}

TEST(Layout, EscapeTurnsAnsiOnOnlyNearTheTop) {
  struct Case {
    int escLine;
    bool ansi;
  };
  for (const Case c :
       {Case{0, true}, Case{2, true}, Case{23, true}, Case{24, false}, Case{29, false}}) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += (i == c.escLine ? "\x1B[31mred" : "plain") + kE3;
    const TextLayout l = LayoutText(text, 80);
    EXPECT_EQ(l.ansi, c.ansi) << "ESC on line " << c.escLine + 1;
    EXPECT_EQ(l.escape, 0x1B);
  }
  // In ANSI mode long lines are not wrapped.
  const TextLayout wide = LayoutText("\x1B[0m" + std::string(200, 'x'), 80);
  EXPECT_EQ(wide.lines.size(), 1u);
}

TEST(Layout, SubstituteEscape) {
  const std::string tilde = "~[0m~[1;31mHello~[0m~[32mgreen~[0m" + kE3;
  {
    test::ScriptedPrompter p;
    p.Answer(Answer::Yes);
    const TextLayout l = LayoutText(tilde, 80, -1, 0, true, &p);
    ASSERT_EQ(p.texts().size(), 1u);
    EXPECT_EQ(p.texts()[0], "Use of 7Eh as ESC\nDisplay as ANSI ?");
    EXPECT_TRUE(l.ansi);
    EXPECT_EQ(l.escape, '~');
  }
  {
    test::ScriptedPrompter p;
    p.Answer(Answer::No);
    const TextLayout l = LayoutText(tilde, 80, -1, 0, true, &p);
    EXPECT_FALSE(l.ansi);
  }
  {
    test::ScriptedPrompter p;  // "DispAnsi" off: no question
    const TextLayout l = LayoutText(tilde, 80, -1, 0, false, &p);
    EXPECT_TRUE(l.ansi);
    EXPECT_EQ(l.escape, '~');
    EXPECT_TRUE(p.boxes().empty());
  }
  // Brackets of ordinary text: different bytes before the third and fifth,
  // or a byte below 0x5E, never count.
  for (const std::string text :
       {"[a] [b] x[c] [d] y[e]", "#[a #[b #[c #[d #[e", "a[ b[ c[ d[ e["}) {
    test::ScriptedPrompter p;
    EXPECT_FALSE(LayoutText(text, 80, -1, 0, true, &p).ansi) << text;
    EXPECT_TRUE(p.boxes().empty());
  }
}

TEST(Layout, StopsAtSoundPart) {
  const std::string text = "Hello" + kE3 + "see [LINK] ok" + kE3 + "[TALK]\x1B[8m" + "DATA\xE3MORE";
  const TextLayout l = LayoutText(text, 80);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.sound, SoundPart::Talk);
  EXPECT_EQ(l.soundOffset, text.find("[TALK]"));
  EXPECT_EQ(l.textEnd, l.soundOffset);
  const std::string midi = "abc [MIDI]\x1B[8mxyz";
  const TextLayout m = LayoutText(midi, 80);
  EXPECT_EQ(m.sound, SoundPart::Midi);
  ASSERT_EQ(m.lines.size(), 1u);
  EXPECT_EQ(m.lines[0].length, 4u);
  EXPECT_EQ(LayoutText("[TALK] without the escape", 80).sound, SoundPart::None);
}

}  // namespace
}  // namespace tazlon
