#include "view/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/message_view_model.h"

namespace tazlon {
namespace {

std::vector<std::string> Rows(const Screen& s) {
  std::vector<std::string> rows;
  for (int r = 0; r < s.rows(); ++r) rows.push_back(s.RowText(r));
  return rows;
}

std::vector<std::string> Rows4(std::string a, std::string b, std::string c, std::string d) {
  return {a, b, c, d};
}

// Cursor movement, erasing and wrapping, checked on a 10 x 4 screen.
TEST(AnsiScreen, CursorAndErase) {
  struct Case {
    const char* name;
    std::string input;
    int row, col;  // cursor afterwards
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"plain", "abc", 0, 3, Rows4("abc       ", "          ", "          ", "          ")},
      {"cursor right/left", "a\x1B[3Cb\x1B[2Dc", 0, 4,
       Rows4("a  cb     ", "          ", "          ", "          ")},
      {"up/down", "\x1B[2Bx\x1B[Ay", 1, 2,
       Rows4("          ", " y        ", "x         ", "          ")},
      {"clamped", "\x1B[99A\x1B[99Dz\x1B[99B\x1B[99Cq", 3, 0,
       Rows4("z         ", "          ", "          ", "         q")},
      {"position", "\x1B[2;5Hp\x1B[Hh\x1B[4;10fe", 3, 0,
       Rows4("h         ", "    p     ", "          ", "         e")},
      {"position clamps", "\x1B[0;0Ha\x1B[40;40fb", 3, 0,
       Rows4("a         ", "          ", "          ", "         b")},
      {"erase line to end", "0123456789\x1B[1;4H\x1B[K", 0, 3,
       Rows4("012       ", "          ", "          ", "          ")},
      {"erase line to start", "0123456789\x1B[1;4H\x1B[1K", 0, 3,
       Rows4("    456789", "          ", "          ", "          ")},
      {"erase whole line", "0123456789\x1B[1;4H\x1B[2K", 0, 3,
       Rows4("          ", "          ", "          ", "          ")},
      {"erase display to end", "aaaaaaaaaabbbbbbbbbbcc\x1B[2;3H\x1B[J", 1, 2,
       Rows4("aaaaaaaaaa", "bb        ", "          ", "          ")},
      {"erase display to start", "aaaaaaaaaabbbbbbbbbbcc\x1B[2;3H\x1B[1J", 1, 2,
       Rows4("          ", "   bbbbbbb", "cc        ", "          ")},
      {"erase all, home", "abc\r\nde\x1B[2Jx", 0, 1,
       Rows4("x         ", "          ", "          ", "          ")},
      {"save/restore", "ab\x1B[s\x1B[3;3Hxy\x1B[uc", 0, 3,
       Rows4("abc       ", "          ", "  xy      ", "          ")},
      {"wrap at right edge", "0123456789AB", 1, 2,
       Rows4("0123456789", "AB        ", "          ", "          ")},
      {"tab stops", "a\tb\tc", 1, 0, Rows4("a       bc", "          ", "          ", "          ")},
      {"CR, LF, 0xE3", "abc\rX\ny\xE3z", 2, 1,
       Rows4("Xbc       ", "y         ", "z         ", "          ")},
      {"BS and DEL", "ab\x08X\x7F\x7F\x7F\x7FY", 0, 1,
       Rows4("YX        ", "          ", "          ", "          ")},
      {"FF ignored, NUL drawn", std::string("a\x0C\0b", 4), 0, 3,
       Rows4(std::string("a\0b       ", 10), "          ", "          ", "          ")},
      {"not a sequence", "\x1Bxy", 0, 3,
       Rows4("\x1Bxy       ", "          ", "          ", "          ")},
      {"private marker swallowed", "\x1B[?7hok\x1B[255Dz", 0, 1,
       Rows4("zk        ", "          ", "          ", "          ")},
      {"unknown final ignored", "\x1B[6n\x1B[1;2Rok", 0, 2,
       Rows4("ok        ", "          ", "          ", "          ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(10, 4);
    s.RunAnsi(c.input, 0, c.input.size());
    EXPECT_EQ(Rows(s), c.rows);
    EXPECT_EQ(s.cursorRow(), c.row);
    EXPECT_EQ(s.cursorColumn(), c.col);
  }
}

TEST(AnsiScreen, TabStaysWhenNoStopBeforeTheEdge) {
  Screen s(80, 2);
  s.RunAnsi("\x1B[1;74Hx\ty", 0, 11);
  EXPECT_EQ(s.At(0, 74).ch, 'y');  // no stop after 72: the cursor stays
  Screen narrow(12, 2);
  narrow.RunAnsi("abcdefghi\tz", 0, 11);
  EXPECT_EQ(narrow.At(0, 9).ch, 'z');
}

TEST(AnsiScreen, Attributes) {
  struct Case {
    const char* name;
    std::string input;  // draws one "x" at (0, 0)
    Rgb fg, bg;
    bool underline;
  };
  const Case cases[] = {
      {"default", "x", 0xC5C5C5, 0x000000, false},
      {"red", "\x1B[31mx", 0x7F0000, 0x000000, false},
      {"bold red", "\x1B[1;31mx", 0xFF0000, 0x000000, false},
      {"bold black", "\x1B[1;30mx", 0x404040, 0x000000, false},
      {"bold then colour", "\x1B[1m\x1B[34mx", 0x0000FF, 0x000000, false},
      {"background normal intensity", "\x1B[1;33;44mx", 0xFFFF00, 0x00007F, false},
      {"reverse", "\x1B[32;41;7mx", 0x7F0000, 0x007F00, false},
      {"concealed", "\x1B[36;45;8mx", 0x7F007F, 0x7F007F, false},
      {"concealed then colour", "\x1B[8;32mx", 0x007F00, 0x000000, false},
      {"underline", "\x1B[4mx", 0xC5C5C5, 0x000000, true},
      {"reset", "\x1B[1;4;31;42m\x1B[0mx", 0xC5C5C5, 0x000000, false},
      {"empty m resets", "\x1B[1;31m\x1B[mx", 0xC5C5C5, 0x000000, false},
      {"white bold", "\x1B[1;37mx", 0xFFFFFF, 0x000000, false},
      {"blink ignored", "\x1B[5;35mx", 0x7F007F, 0x000000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(10, 2);
    s.RunAnsi(c.input, 0, c.input.size());
    const Cell& cell = s.At(0, 0);
    EXPECT_EQ(cell.ch, 'x');
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.underline, c.underline);
  }
  // Erase uses the current background.
  Screen s(4, 1);
  s.RunAnsi("\x1B[44m\x1B[2J", 0, 9);
  EXPECT_EQ(s.At(0, 3).bg, 0x00007Fu);
}

TEST(AnsiScreen, StopsAndBeeps) {
  Screen s(5, 2);
  auto r = s.RunAnsi("ab\ncd\nef", 0, 8);
  EXPECT_EQ(r.stop, Screen::Stop::ScreenFull);
  EXPECT_EQ(r.offset, 6u);  // the LF on the last row was the last byte taken
  EXPECT_EQ(s.RowText(1), "cd   ");

  const std::string talk = "hi \x07\x07[TALK]\x1B[8mDATA";
  r = s.RunAnsi(talk, 0, talk.size());
  EXPECT_EQ(r.stop, Screen::Stop::SoundMarker);
  EXPECT_EQ(r.sound, SoundPart::Talk);
  EXPECT_EQ(r.soundOffset, talk.find('['));
  EXPECT_EQ(r.beeps, 2);

  // A substitute escape character.
  const std::string tilde = "~[31mR";
  r = s.RunAnsi(tilde, 0, tilde.size(), '~');
  EXPECT_EQ(s.At(0, 0).ch, 'R');
  EXPECT_EQ(s.At(0, 0).fg, 0x7F0000u);
}

TEST(Screen, MarkedTextOfThreePartialLines) {
  MessageViewModel m;
  m.SetMetrics(10, 4);
  m.SetText(
      "the first\xE3second\xE3third one\xE3"
      "fourth");
  m.BuildScreen(ViewColors{});
  // From row 0 column 6 to row 2 column 3: rows end in CR LF, trailing spaces kept.
  EXPECT_EQ(m.MarkedText({0, 6, 2, 3}), "rst \r\nsecond    \r\nthi");
  EXPECT_EQ(m.MarkedText({2, 3, 0, 6}), "rst \r\nsecond    \r\nthi");  // any direction
  EXPECT_EQ(m.MarkedText({1, 0, 1, 10}), "second    ");
}

TEST(Screen, NormalModeColoursAndTabs) {
  const ViewColors colors{0x101010, 0x202020, 0x303030, 0x404040};
  MessageViewModel m;
  m.SetMetrics(20, 3);
  const std::string text =
      "> quoted\xE3"
      "a\tb key c\r\xE3";
  m.SetText(text, static_cast<long>(text.find("key")), 3);
  const Screen& s = m.BuildScreen(colors);
  EXPECT_EQ(s.RowText(0), "> quoted            ");
  EXPECT_EQ(s.RowText(1), "a       b key c     ");
  EXPECT_EQ(s.At(0, 0).fg, 0x303030u);
  EXPECT_EQ(s.At(0, 0).bg, 0x101010u);
  EXPECT_EQ(s.At(1, 0).fg, 0x202020u);
  // The highlight counts characters (the tab is one), so it covers "key".
  EXPECT_EQ(s.At(1, 9).fg, 0x202020u);
  EXPECT_EQ(s.At(1, 10).fg, 0x404040u);
  EXPECT_EQ(s.At(1, 12).fg, 0x404040u);
  EXPECT_EQ(s.At(1, 13).fg, 0x202020u);
}

}  // namespace
}  // namespace tazlon
