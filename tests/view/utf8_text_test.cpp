// UTF-8 messages of current boards: laid out and put on the screen by their
// characters, one cell each; DOS code-page texts keep their bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cp1252.h"
#include "view/layout.h"
#include "view/message_view_model.h"
#include "view/screen.h"

namespace tazlon {
namespace {

std::vector<std::string> LineTexts(const std::string& text, const TextLayout& l) {
  std::vector<std::string> out;
  for (const LayoutLine& line : l.lines) out.push_back(text.substr(line.start, line.length));
  return out;
}

// A screen row read back as UTF-8: a character cell gives its letter, a byte
// cell its byte.
std::string RowUtf8(const Screen& s, int row) {
  std::string out;
  for (int c = 0; c < s.columns(); ++c) {
    const Cell& cell = s.At(row, c);
    if (cell.code != 0) {
      AppendUtf8(out, cell.code);
    } else {
      out += static_cast<char>(cell.ch);
    }
  }
  return out;
}

TEST(Utf8Layout, ColumnsCountCharacters) {
  struct Case {
    const char* name;
    std::string text;
    int columns;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Cyrillic and Greek cut at the tenth letter",
       "Привет, мир! Καλημέρα",
       10,
       {"Привет, ми", "р! Καλημέρ", "α"}},
      {"accents and an emoji take one cell each", "café 😀 naïve", 6, {"café 😀", " naïve"}},
      {"exactly as wide as the window", "ÀÉÎÕÜàéîõü", 10, {"ÀÉÎÕÜàéîõü"}},
      {"LF ends a line, CR is no column", "Ящик\r\nБук", 3, {"Ящи", "к\r", "Бук"}},
      // 0xE3 leads the three bytes of a kana letter: no line end there; alone
      // it is the board's line end.
      {"0xE3 inside a letter and alone",
       "あい\xE3"
       "next",
       80,
       {"あい", "next"}},
      {"a broken letter is one cell",
       "a\xC3"
       "bc",
       2,
       {"a\xC3", "bc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextLayout l = LayoutText(c.text, c.columns, -1, 0, false, nullptr, true);
    EXPECT_TRUE(l.utf8);
    EXPECT_EQ(LineTexts(c.text, l), c.lines);
  }
  // The same bytes as a CP 437 text: every byte a column, 0xE3 a line end.
  const std::string text = "café";
  EXPECT_EQ(LineTexts(text, LayoutText(text, 4)), (std::vector<std::string>{"caf\xC3", "\xA9"}));
  // A kana letter read as CP 437: its 0xE3 ends the line.
  EXPECT_EQ(LayoutText("あ", 80).lines.size(), 2u);
}

TEST(Utf8Layout, HighlightInCharacters) {
  const std::string text = "Ёлка\nи ёжик тут";
  const long offset = static_cast<long>(text.find("ёжик"));
  const TextLayout l = LayoutText(text, 80, offset, 8, false, nullptr, true);  // 8 bytes
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[1].highlightColumn(), 2);
  EXPECT_EQ(l.highlightLength, 4);

  MessageViewModel model;
  model.SetMetrics(12, 3);
  model.SetText(text, offset, 8, false, nullptr, true);
  ViewColors colors;
  const Screen& s = model.BuildScreen(colors);
  for (int c = 0; c < 12; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(s.At(1, c).fg, c >= 2 && c < 6 ? colors.highlight : colors.text);
  }
}

TEST(Utf8Screen, CellsHoldCharacters) {
  MessageViewModel model;
  model.SetMetrics(10, 3);
  model.SetText("Привет, мир! Καλημέρα 😀", -1, 0, false, nullptr, true);
  const Screen& s = model.BuildScreen(ViewColors{});
  EXPECT_EQ(RowUtf8(s, 0), "Привет, ми");
  EXPECT_EQ(RowUtf8(s, 1), "р! Καλημέρ");
  EXPECT_EQ(RowUtf8(s, 2), "α 😀       ");
  EXPECT_EQ(s.At(2, 2).code, U'\U0001F600');
  // Marking reads ASCII as it is and a letter beyond it as "?"; in UTF-8 it
  // reads the letters.
  EXPECT_EQ(s.RowText(0), "??????, ??");
  EXPECT_EQ(s.MarkedUtf8(0, 4, 1, 3), "ет, ми\r\nр! ");
  EXPECT_EQ(s.MarkedUtf8(2, 2, 1, 8), "έρ\r\nα ");
  EXPECT_EQ(s.At(0, 6).code, 0u);

  // A CP 437 text keeps its bytes, drawn by their DOS glyphs.
  model.SetText("\x82t\xE9", -1, 0);
  const Screen& dos = model.BuildScreen(ViewColors{});
  EXPECT_EQ(dos.At(0, 0).ch, 0x82);
  EXPECT_EQ(dos.At(0, 0).code, 0u);
  EXPECT_EQ(dos.At(0, 2).ch, 0xE9);
}

TEST(Utf8Screen, AnsiEmulatorPutsCharacters) {
  Screen s(8, 3);
  const std::string text =
      "\x1B[1;31mЖ\x1B[0m€\x1B"
      "Ω\xE3"
      "ok";
  s.RunAnsi(text, 0, text.size(), 0x1B, true);
  EXPECT_EQ(RowUtf8(s, 0), "Ж€\x1BΩ    ");
  EXPECT_EQ(s.At(0, 0).fg, AnsiColor(1, true));
  EXPECT_EQ(s.At(0, 1).fg, AnsiColor(7, false));
  EXPECT_EQ(RowUtf8(s, 1), "ok      ");
}

}  // namespace
}  // namespace tazlon
