/*
 * Turns message text into a grid of coloured character cells and reads stretches of that grid back
 * as text. Two separate paths fill the grid: one copies lines that are already laid out, the other
 * runs the raw bytes through a small ANSI state machine with a cursor and attributes. Both clear
 * the grid first, so nothing carries over from an earlier call. The emulator never scrolls: it
 * stops when the grid is full, or at a sound marker, and reports the offset it reached. Marking
 * depends on a fixed row width, which makes a cell position and a byte offset interchangeable.
 */
#include "view/screen.h"

#include <algorithm>

#include "core/cp1252.h"

namespace tazlon {
namespace {

// In ANSI colour order, so SGR 30 + n and 40 + n index it directly: 31 gives entry 1, the dark
// red.
constexpr Rgb kPaletteNormal[8] = {0x000000, 0x7F0000, 0x007F00, 0x7F7F00,
                                   0x00007F, 0x7F007F, 0x007F7F, 0xC5C5C5};
constexpr Rgb kPaletteBold[8] = {0x404040, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// Parameters past this number are still counted but not stored, so a long sequence cannot write
// outside the array.
constexpr int kMaxParams = 8;
constexpr int kTabStop = 8;
// Limits tabs in ANSI mode only; normal mode expands tabs up to the edge of the grid.
constexpr int kLastTabStop = 72;

}  // namespace

// The mask keeps the index inside the tables for any n; 8 wraps to 0.
Rgb AnsiColor(int n, bool bold) {
  n &= 7;
  return bold ? kPaletteBold[n] : kPaletteNormal[n];
}

Screen::Screen(int columns, int rows) {
  Resize(columns, rows);
}

// Drops the old contents and homes the cursor. The minimum of 1 by 1 matters elsewhere: clamps to
// m_rows - 1 and m_columns - 1 need a range that is not empty.
void Screen::Resize(int columns, int rows) {
  m_columns = std::max(columns, 1);
  m_rows = std::max(rows, 1);
  m_cells.assign(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows), Cell{});
  m_row = m_col = 0;
}

// The new cells also have `code` 0 and no underline, so characters of an earlier UTF-8 text do not
// survive.
void Screen::Clear(Rgb fg, Rgb bg) {
  std::fill(m_cells.begin(), m_cells.end(), Cell{' ', false, fg, bg});
}

// A row outside the grid gives a full row of spaces, not an empty string, so the width is the same
// for every argument.
std::string Screen::RowText(int row) const {
  std::string s(static_cast<std::size_t>(m_columns), ' ');
  if (row < 0 || row >= m_rows) return s;
  for (int c = 0; c < m_columns; ++c) s[c] = static_cast<char>(m_cells[Index(row, c)].ch);
  return s;
}

std::string Screen::BufferText() const {
  std::string s;
  s.reserve(static_cast<std::size_t>(m_columns + 2) * m_rows);
  for (int r = 0; r < m_rows; ++r) {
    s += RowText(r);
    s += "\r\n";
  }
  return s;
}

// Works on offsets into BufferText(). With 80 columns a row takes 82 bytes, so a mark from (0, 78)
// to (1, 2) runs from offset 78 to 84: two characters, CR LF, two characters.
std::string Screen::MarkedText(int fromRow, int fromColumn, int toRow, int toColumn) const {
  auto clampCell = [this](int& r, int& c) {
    r = std::clamp(r, 0, m_rows - 1);
    // A column may equal m_columns, one past the last cell, because the end point is exclusive;
    // otherwise the last character of a row could not be marked.
    c = std::clamp(c, 0, m_columns);
  };
  clampCell(fromRow, fromColumn);
  clampCell(toRow, toColumn);
  const long width = m_columns + 2;
  long a = fromRow * width + fromColumn;
  long b = toRow * width + toColumn;
  if (b < a) std::swap(a, b);
  const std::string all = BufferText();
  return all.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
}

// Walks the bytes of MarkedText and turns each offset back into a row and column. The clamping
// here must stay the same as there, or bytes and cells drift apart.
std::string Screen::MarkedUtf8(int fromRow, int fromColumn, int toRow, int toColumn) const {
  const std::string bytes = MarkedText(fromRow, fromColumn, toRow, toColumn);
  // MarkedText's clamping and order, cell by cell: (row, column) of each byte.
  fromRow = std::clamp(fromRow, 0, m_rows - 1);
  fromColumn = std::clamp(fromColumn, 0, m_columns);
  toRow = std::clamp(toRow, 0, m_rows - 1);
  toColumn = std::clamp(toColumn, 0, m_columns);
  const long width = m_columns + 2;
  const long first = std::min(fromRow * width + fromColumn, toRow * width + toColumn);
  std::string out;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const long at = first + static_cast<long>(k);
    const int row = static_cast<int>(at / width), column = static_cast<int>(at % width);
    // Columns m_columns and m_columns + 1 are the CR and LF, which have no cell; they are copied
    // from the bytes.
    const char32_t code = column < m_columns ? m_cells[Index(row, column)].code : 0;
    if (code) {
      AppendUtf8(out, code);
    } else {
      out += bytes[k];
    }
  }
  return out;
}

void Screen::FillFromLines(std::string_view text, const TextLayout& layout, int firstLine,
                           const ViewColors& colors) {
  Clear(colors.text, colors.background);
  const int count = static_cast<int>(layout.lines.size());
  for (int r = 0; r < m_rows && firstLine + r < count; ++r) {
    // Rows before the first line of the text stay blank.
    if (firstLine + r < 0) continue;
    const LayoutLine& line = layout.lines[firstLine + r];
    const Rgb lineColor = line.quoted() ? colors.quote : colors.text;
    const int hiStart = line.highlightColumn();
    // The highlight range is half open and counts characters, not cells: start 5 and length 3
    // colour characters 5, 6 and 7, even if a tab before them has pushed them to the right.
    const int hiEnd = hiStart + layout.highlightLength;
    int col = 0;    // screen column (tabs expanded)
    int chars = 0;  // characters of the line so far (the highlight counts these)
    const std::size_t end = std::min<std::size_t>(line.start + line.length, text.size());
    for (std::size_t i = line.start; i < end && col < m_columns; ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b == '\r') continue;
      char32_t code = 0;
      // Steps to the last byte of the character; the loop's own increment then moves to the next
      // one.
      if (layout.utf8 && b >= 0x80) i += Utf8CharAt(text, i, code) - 1;
      const Rgb fg =
          (hiStart >= 0 && chars >= hiStart && chars < hiEnd) ? colors.highlight : lineColor;
      ++chars;
      if (b == '\t') {
        // From column 3 the next stop is 8, from column 8 it is 16. The skipped cells keep their
        // space and only take the colour, and the tab counts as one character for the highlight.
        const int next = (col / kTabStop + 1) * kTabStop;
        for (; col < next && col < m_columns; ++col) m_cells[Index(r, col)].fg = fg;
        continue;
      }
      Cell& cell = m_cells[Index(r, col++)];
      cell.ch = code ? static_cast<unsigned char>('?') : b;
      cell.code = code;
      cell.fg = fg;
    }
  }
}

void Screen::ResetAttributes() {
  m_fgIndex = 7;
  m_bgIndex = 0;
  m_bold = m_underline = m_concealed = false;
}

// Concealed text is drawn in the background colour. Its characters are still stored in the cells,
// so marking copies them.
Rgb Screen::CurrentFg() const {
  return m_concealed ? CurrentBg() : AnsiColor(m_fgIndex, m_bold);
}

// Moves to the start of the next row. On the bottom row the cursor row stays and m_full is set,
// which ends the loop in RunAnsi.
bool Screen::NewLine() {
  m_col = 0;
  if (m_row + 1 >= m_rows) {
    m_full = true;
    return false;
  }
  ++m_row;
  m_lastRow = std::max(m_lastRow, m_row);
  return true;
}

// Wraps as soon as the last column is written, so filling the bottom right cell makes the screen
// full at once.
void Screen::Put(unsigned char ch, char32_t code) {
  Cell& cell = m_cells[Index(m_row, m_col)];
  cell.ch = code ? static_cast<unsigned char>('?') : ch;
  cell.code = code;
  cell.fg = CurrentFg();
  cell.bg = CurrentBg();
  cell.underline = m_underline;
  m_lastRow = std::max(m_lastRow, m_row);
  if (++m_col >= m_columns) NewLine();
}

// Treats the range as one run in reading order, across row ends. Blanks take the current colours,
// so erasing under a coloured background paints that colour.
void Screen::Erase(int fromRow, int fromColumn, int toRow, int toColumn) {
  // Cells from (fromRow, fromColumn) to (toRow, toColumn), both included.
  const std::size_t a = Index(fromRow, fromColumn);
  const std::size_t b = Index(toRow, toColumn);
  const Cell blank{' ', false, CurrentFg(), CurrentBg()};
  for (std::size_t i = a; i <= b && i < m_cells.size(); ++i) m_cells[i] = blank;
}

// Applies the codes from left to right: "0;1" resets and then sets bold, while "1;0" ends with
// plain attributes. Codes without a branch are ignored.
void Screen::ApplySgr(const int* params, int count, bool& concealedNow) {
  if (count == 0) {
    ResetAttributes();
    return;
  }
  for (int k = 0; k < count; ++k) {
    const int p = params[k];
    if (p == 0) {
      ResetAttributes();
    } else if (p == 1) {
      m_bold = true;
    } else if (p == 4) {
      m_underline = true;
    } else if (p == 7) {
      // Swaps the two indexes instead of keeping a flag, so a second 7 undoes the first.
      std::swap(m_fgIndex, m_bgIndex);
    } else if (p == 8) {
      m_concealed = true;
      concealedNow = true;
    } else if (p >= 30 && p <= 37) {
      m_fgIndex = p - 30;
      m_concealed = false;
    } else if (p >= 40 && p <= 47) {
      m_bgIndex = p - 40;
    }
  }
}

Screen::FeedResult Screen::RunAnsi(std::string_view text, std::size_t from, std::size_t to,
                                   unsigned char escape, bool utf8) {
  FeedResult result;
  ResetAttributes();
  Clear(CurrentFg(), 0x000000);
  m_row = m_col = m_savedRow = m_savedCol = 0;
  m_full = false;
  m_lastRow = 0;
  to = std::min(to, text.size());

  enum class State { Text, Escape, Params } state = State::Text;
  int params[kMaxParams] = {};
  int count = 0;  // parameters started (0 = none yet)

  std::size_t i = from;
  for (; i < to && !m_full; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (state == State::Escape) {
      if (b == '[') {
        state = State::Params;
        count = 0;
        std::fill(std::begin(params), std::end(params), 0);
        continue;
      }
      // Not a sequence after all: both bytes are text.
      state = State::Text;
      Put(escape);
      if (m_full) break;
      if (utf8 && b >= 0x80) {
        --i;  // a letter of its own: taken again as text
        continue;
      }
      Put(b);
      continue;
    }
    if (state == State::Params) {
      if (b >= '0' && b <= '9') {
        if (count == 0) count = 1;
        if (count <= kMaxParams) {
          int& p = params[count - 1];
          // Stops growing at six digits, so the cursor sums below cannot overflow.
          if (p < 100000) p = p * 10 + (b - '0');
        }
        continue;
      }
      if (b == ';') {
        if (count == 0) count = 1;
        ++count;
        continue;
      }
      // Private markers and intermediates ("ESC[?7h") belong to the sequence
      // and are passed over with it.
      if ((b >= 0x3C && b <= 0x3F) || (b >= 0x20 && b <= 0x2F)) continue;
      state = State::Text;
      const int n = std::min(count, kMaxParams);
      const int p1 = n >= 1 ? params[0] : 0;
      const int p2 = n >= 2 ? params[1] : 0;
      // A missing or zero count moves one step.
      const int steps = std::max(p1, 1);
      switch (b) {
        case 'A':
          m_row = std::max(m_row - steps, 0);
          break;
        case 'B':
          m_row = std::min(m_row + steps, m_rows - 1);
          break;
        case 'C':
          m_col = std::min(m_col + steps, m_columns - 1);
          break;
        case 'D':
          m_col = std::max(m_col - steps, 0);
          break;
        case 'H':
        case 'f':
          // Positions are 1-based in the sequence: "5;10" gives row 4, column 9, and missing
          // values give the top left corner.
          m_row = std::clamp(p1, 1, m_rows) - 1;
          m_col = std::clamp(p2, 1, m_columns) - 1;
          break;
        case 'J':
          if (p1 == 0) {
            Erase(m_row, m_col, m_rows - 1, m_columns - 1);
          } else if (p1 == 1) {
            Erase(0, 0, m_row, m_col);
          } else if (p1 == 2) {
            Erase(0, 0, m_rows - 1, m_columns - 1);
            m_row = m_col = 0;
          }
          break;
        case 'K':
          if (p1 == 0) {
            Erase(m_row, m_col, m_row, m_columns - 1);
          } else if (p1 == 1) {
            Erase(m_row, 0, m_row, m_col);
          } else if (p1 == 2) {
            Erase(m_row, 0, m_row, m_columns - 1);
          }
          break;
        case 'm': {
          bool concealedNow = false;
          ApplySgr(params, n, concealedNow);
          // The marker has to end on this "m", so its start is found by counting back. The test on
          // `i` keeps that subtraction from going below zero.
          if (concealedNow && i >= kSoundMarkerLength - 1) {
            const std::size_t start = i - (kSoundMarkerLength - 1);
            const SoundPart part = SoundMarkerAt(text, start);
            if (part != SoundPart::None) {
              result.stop = Stop::SoundMarker;
              result.sound = part;
              result.soundOffset = start;
              result.offset = i + 1;
              result.lastRow = m_lastRow;
              return result;
            }
          }
          break;
        }
        case 's':
          m_savedRow = m_row;
          m_savedCol = m_col;
          break;
        case 'u':
          m_row = m_savedRow;
          m_col = m_savedCol;
          break;
        default:
          break;  // "n", "R" and anything else: ignored
      }
      m_lastRow = std::max(m_lastRow, m_row);
      continue;
    }
    // Plain text.
    if (b == escape) {
      state = State::Escape;
      continue;
    }
    if (utf8 && b >= 0x80) {
      char32_t code = 0;
      const std::size_t n = DecodeUtf8(text, i, code);
      // Decoding comes first, so this byte ends a line only where no character decodes at it.
      if (n == 0 && b == kPacketLineEnd) {
        NewLine();
      } else if (n == 0) {
        Put('?', 0xFFFD);
      } else {
        Put('?', code);
        i += n - 1;
      }
      continue;
    }
    switch (b) {
      case 0x07:
        ++result.beeps;
        break;
      case 0x08:
      case 0x7F:
        m_col = std::max(m_col - 1, 0);
        break;
      case 0x09: {
        const int next = (m_col / kTabStop + 1) * kTabStop;
        // A tab moves the cursor without drawing. From column 70 it goes to 72; from 72 the next
        // stop would be 80, so it stays.
        if (next <= kLastTabStop && next < m_columns) m_col = next;
        break;
      }
      case 0x0C:
        break;
      case 0x0D:
        m_col = 0;
        break;
      case 0x0A:
      case kPacketLineEnd:
        // Also returns to column 0, so a bare LF and CR LF end a line alike.
        NewLine();
        break;
      default:
        Put(b);
        break;
    }
  }
  // Drawing this byte can itself fill the screen, so the stop reason is worked out afterwards. A
  // sequence cut off after its "[" leaves nothing on the screen.
  if (state == State::Escape && !m_full && i >= to) Put(escape);  // a lone escape at the end
  result.stop = m_full ? Stop::ScreenFull : Stop::EndOfText;
  result.offset = i;
  result.lastRow = m_lastRow;
  return result;
}

}  // namespace tazlon
