// The screen model of the message view: a grid of character cells with
// colours, filled either from the laid-out lines (normal mode) or by the ANSI
// emulator. The Qt view paints the grid; marking and copying read it back.
//
// Colours here are 0xRRGGBB. The settings store them as 0xBBGGRR: use
// ColorFromSetting() at that boundary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "view/layout.h"

namespace tazlon {

using Rgb = std::uint32_t;  // 0xRRGGBB

// A settings colour (0xBBGGRR) as 0xRRGGBB, and back.
inline Rgb ColorFromSetting(std::uint32_t bbggrr) {
  return ((bbggrr & 0xFF) << 16) | (bbggrr & 0xFF00) | ((bbggrr >> 16) & 0xFF);
}
inline std::uint32_t ColorToSetting(Rgb rgb) {
  return ColorFromSetting(rgb);
}

// The ANSI palette: colour n (0..7) in normal or bold intensity.
Rgb AnsiColor(int n, bool bold);

// The message colours of the settings (section "Colors"), as 0xRRGGBB.
struct ViewColors {
  Rgb background = 0xC0C0C0;  // CorBkMsg
  Rgb text = 0x000000;        // CorMsg
  Rgb quote = 0x000080;       // CorQuote (dark blue)
  Rgb highlight = 0xFFFFFF;   // CorHigh
};

// One character cell. A cell of a DOS code-page text holds its byte (drawn
// with its DOS glyph); a cell of a UTF-8 text holds its character in `code`,
// and `ch` the same character where it is ASCII, else '?' (what marking and
// copying read).
struct Cell {
  unsigned char ch = ' ';
  bool underline = false;
  Rgb fg = 0;
  Rgb bg = 0;
  char32_t code = 0;  // 0: draw `ch` through the code page
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  Screen(int columns = 80, int rows = 25);

  int columns() const { return m_columns; }
  int rows() const { return m_rows; }
  // Every cell becomes a space in `fg` on `bg`.
  void Resize(int columns, int rows);
  void Clear(Rgb fg, Rgb bg);

  const Cell& At(int row, int column) const { return m_cells[Index(row, column)]; }
  // The characters of one row (`columns` bytes, trailing spaces kept).
  std::string RowText(int row) const;
  // The whole grid as the clipboard sees it: each row followed by CR LF, so
  // cell (r, c) is at r * (columns + 2) + c.
  std::string BufferText() const;
  // The bytes from cell `from` to cell `to` (not included) of BufferText(),
  // both given as (row, column) and put in reading order first.
  std::string MarkedText(int fromRow, int fromColumn, int toRow, int toColumn) const;
  // The same stretch in UTF-8: a character cell gives its letter, a byte
  // cell its byte (ASCII in a UTF-8 text).
  std::string MarkedUtf8(int fromRow, int fromColumn, int toRow, int toColumn) const;

  // --- Normal mode ---------------------------------------------------------
  // Writes the lines from `firstLine` on into the grid: CR bytes skipped, tabs
  // expanded to stops of 8, quoted lines in the quote colour and the keyword
  // match in the highlight colour. A UTF-8 layout (`layout.utf8`) puts one
  // character in each cell.
  void FillFromLines(std::string_view text, const TextLayout& layout, int firstLine,
                     const ViewColors& colors);

  // --- ANSI mode -------------------------------------------------------------
  enum class Stop { EndOfText, ScreenFull, SoundMarker };
  struct FeedResult {
    Stop stop = Stop::EndOfText;
    std::size_t offset = 0;  // the first byte not taken
    SoundPart sound = SoundPart::None;
    std::size_t soundOffset = 0;
    int beeps = 0;    // BEL bytes met
    int lastRow = 0;  // lowest row drawn on or moved to
  };
  // Clears the grid to black, resets the attributes and the cursor, and runs
  // text[from, to) through the emulator with `escape` as the escape character.
  // `utf8`: the text is UTF-8 (one character a cell).
  FeedResult RunAnsi(std::string_view text, std::size_t from, std::size_t to,
                     unsigned char escape = 0x1B, bool utf8 = false);

  // Emulator state (for tests and for the view).
  int cursorRow() const { return m_row; }
  int cursorColumn() const { return m_col; }

 private:
  std::size_t Index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
           static_cast<std::size_t>(column);
  }
  void ResetAttributes();
  Rgb CurrentFg() const;
  Rgb CurrentBg() const { return AnsiColor(m_bgIndex, false); }
  void Put(unsigned char ch, char32_t code = 0);
  bool NewLine();  // false when the screen is full
  void Erase(int fromRow, int fromColumn, int toRow, int toColumn);
  void ApplySgr(const int* params, int count, bool& concealedNow);

  int m_columns = 0;
  int m_rows = 0;
  std::vector<Cell> m_cells;

  // Emulator state.
  int m_row = 0, m_col = 0;
  int m_savedRow = 0, m_savedCol = 0;
  int m_fgIndex = 7, m_bgIndex = 0;
  bool m_bold = false, m_underline = false, m_concealed = false;
  bool m_full = false;
  int m_lastRow = 0;
};

}  // namespace tazlon
