// The state of the message view without its window: the shown text, its
// layout, the metrics of the window, the first visible line, scrolling,
// the screen grid drawn from it, and marking.
//
// The Qt widget (view/ui/message_view.h) owns one and paints its screen.
#pragma once

#include <string>
#include <string_view>

#include "view/layout.h"
#include "view/screen.h"

namespace tazlon {

class Prompter;

// The scroll requests (classic scroll-bar codes).
enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };

struct ScrollResult {
  bool changed = false;         // the first visible line moved: repaint
  bool wantNextUnread = false;  // page down from the keyboard on the last page
};

// A marked stretch of the screen, in character cells (start and end point).
struct CellRange {
  int fromRow = 0, fromColumn = 0, toRow = 0, toColumn = 0;
};

class MessageViewModel {
 public:
  MessageViewModel() = default;

  // Columns and visible lines of the window (each at least 1). The layout of
  // the shown text keeps its breaks until the next text is shown.
  void SetMetrics(int columns, int visibleLines);
  int columns() const { return m_columns; }
  int visibleLines() const { return m_visible; }

  // Shows `text` (cut to the text buffer's size): lays it out and goes to the
  // first line. `highlightOffset` is relative to the text (or -1). `utf8`:
  // the text is UTF-8 (a current board's message), shown by its characters.
  void SetText(std::string text, long highlightOffset = -1, int highlightLength = 0,
               bool askBeforeAnsi = false, Prompter* prompter = nullptr, bool utf8 = false);
  // Nothing shown (the logo appears).
  void Clear();
  bool empty() const { return m_text.empty(); }

  const std::string& text() const { return m_text; }
  const TextLayout& layout() const { return m_layout; }
  int lineCount() const { return static_cast<int>(m_layout.lines.size()); }
  int firstLine() const { return m_first; }
  // The line count as the header panel shows it ("%i   ").
  std::string LineCountText() const;

  // Scroll-bar figures: range 0..ScrollMax(); enabled only when CanScroll().
  int PageSize() const { return m_visible > 1 ? m_visible - 1 : 1; }
  int ScrollMax() const;
  bool CanScroll() const { return lineCount() > m_visible; }

  ScrollResult Scroll(ScrollCode code, int thumbLine = 0, bool fromKeyboard = false);

  // Builds the screen for the current first line: the visible lines in the
  // message colours, or what the ANSI emulator draws from the first visible
  // line's offset. `feed` receives the emulator's result in ANSI mode.
  const Screen& BuildScreen(const ViewColors& colors, Screen::FeedResult* feed = nullptr);
  const Screen& screen() const { return m_screen; }

  // The marked cells as bytes of the board's code page, each row ended by
  // CR LF, trailing spaces kept. Reads the screen last built.
  std::string MarkedText(const CellRange& range) const;
  // The same in UTF-8, for a UTF-8 text (layout().utf8).
  std::string MarkedUtf8(const CellRange& range) const;

 private:
  std::string m_text;
  TextLayout m_layout;
  int m_columns = 80;
  int m_visible = 25;
  int m_first = 0;
  Screen m_screen;
};

}  // namespace tazlon
