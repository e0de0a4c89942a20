#include "view/message_view_model.h"

#include <algorithm>
#include <cstdio>

#include "core/limits.h"

namespace tazlon {

void MessageViewModel::SetMetrics(int columns, int visibleLines) {
  m_columns = std::max(columns, 1);
  m_visible = std::max(visibleLines, 1);
  m_screen.Resize(m_columns, m_visible);
}

void MessageViewModel::SetText(std::string text, long highlightOffset, int highlightLength,
                               bool askBeforeAnsi, Prompter* prompter, bool utf8) {
  if (text.size() > kTextBufferSize) text.resize(kTextBufferSize);
  m_text = std::move(text);
  m_layout = LayoutText(m_text, m_columns, highlightOffset, highlightLength, askBeforeAnsi,
                        prompter, utf8);
  m_first = 0;
}

void MessageViewModel::Clear() {
  m_text.clear();
  m_layout = TextLayout{};
  m_first = 0;
}

std::string MessageViewModel::LineCountText() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%i   ", lineCount());
  return buf;
}

int MessageViewModel::ScrollMax() const {
  return std::max(lineCount() - m_visible, 0);
}

ScrollResult MessageViewModel::Scroll(ScrollCode code, int thumbLine, bool fromKeyboard) {
  const int count = lineCount();
  const int last = std::max(count - 1, 0);
  int first = m_first;
  switch (code) {
    case ScrollCode::LineUp:
      first = std::max(first - 1, 0);
      break;
    case ScrollCode::LineDown:
      first = std::min(first + 1, last);
      break;
    case ScrollCode::PageUp:
      first = std::max(first - PageSize(), 0);
      break;
    case ScrollCode::PageDown:
      if (first + PageSize() < count) first += PageSize();
      break;
    case ScrollCode::Top:
      first = 0;
      break;
    case ScrollCode::Bottom:
      first = ScrollMax();
      break;
    case ScrollCode::Thumb:
      first = std::clamp(thumbLine, 0, last);
      break;
  }
  ScrollResult r;
  r.changed = first != m_first;
  m_first = first;
  r.wantNextUnread = !r.changed && code == ScrollCode::PageDown && fromKeyboard;
  return r;
}

const Screen& MessageViewModel::BuildScreen(const ViewColors& colors, Screen::FeedResult* feed) {
  if (m_screen.columns() != m_columns || m_screen.rows() != m_visible) {
    m_screen.Resize(m_columns, m_visible);
  }
  if (m_layout.ansi && !m_layout.lines.empty()) {
    const std::size_t from = m_layout.lines[std::clamp(m_first, 0, lineCount() - 1)].start;
    const Screen::FeedResult r =
        m_screen.RunAnsi(m_text, from, m_layout.textEnd, m_layout.escape, m_layout.utf8);
    if (feed) *feed = r;
  } else {
    m_screen.FillFromLines(m_text, m_layout, m_first, colors);
  }
  return m_screen;
}

std::string MessageViewModel::MarkedText(const CellRange& range) const {
  return m_screen.MarkedText(range.fromRow, range.fromColumn, range.toRow, range.toColumn);
}

std::string MessageViewModel::MarkedUtf8(const CellRange& range) const {
  return m_screen.MarkedUtf8(range.fromRow, range.fromColumn, range.toRow, range.toColumn);
}

}  // namespace tazlon
