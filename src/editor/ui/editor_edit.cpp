/*
 * Keeps long paragraphs broken by separator characters inside a plain text document, and an undo
 * history of whole texts taken without them. A change reaches OnContentsChange, which widens a
 * dirty range; Settle then rewraps that range and lets Record compare the logical text with
 * m_settled and push a step. The edits of RewrapBlock and Restore run under m_internal, so they
 * are not taken for the user's. Positions exist in two forms, document (soft breaks counted) and
 * logical (not counted), and must be converted when passing from one to the other.
 */
#include "editor/ui/editor_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "core/ui/qt_text.h"
#include "editor/editor_text.h"

namespace tazlon {

namespace {

constexpr QChar kSoft = QChar::LineSeparator;
constexpr QChar kPara = QChar::ParagraphSeparator;
constexpr std::size_t kUndoDepth = 200;
constexpr long kSubPixels = EditorEdit::kSubPixelsPerPixel;

// Clipboard and pasted text: LF line ends, no separators of our own.
QString PlainLines(QString s) {
  // CR LF goes first: after the lone CR had been replaced, "a\r\nb" would hold two line ends
  // instead of one.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  s.replace(kPara, QLatin1Char('\n'));
  s.replace(kSoft, QLatin1Char('\n'));
  return s;
}

int SoftCount(const QString& s, int upTo) {
  int n = 0;
  for (int i = 0; i < upTo && i < s.size(); ++i) n += s.at(i) == kSoft;
  return n;
}

}  // namespace

EditorEdit::EditorEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("editor"));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  document()->setUndoRedoEnabled(false);
  m_settleTimer.setSingleShot(true);
  // With a zero interval the timer fires once control is back in the event loop, so several
  // outside changes made in a row settle together.
  m_settleTimer.setInterval(0);
  connect(&m_settleTimer, &QTimer::timeout, this, &EditorEdit::Settle);
  connect(document(), &QTextDocument::contentsChange, this, &EditorEdit::OnContentsChange);
  // A caret move with no change pending is the user's own: it becomes the caret of the next undo
  // step and ends the typed word. While a range is dirty the caret moves because of the edit, and
  // the position from before it must survive until Record has used it.
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (m_dirtyFrom < 0 && !m_internal) {
      m_settledCursor = LogicalPosition(textCursor().position());
      m_lastWasTyping = false;
    }
  });
}

// --- Text in and out -------------------------------------------------------------------

void EditorEdit::SetEditorText(std::string_view windowsText) {
  m_internal = true;
  setPlainText(FromWindows(EditorLines(windowsText)));
  m_internal = false;
  RewrapAll();
  // RewrapAll's outer edit block ends when m_internal is false again, so its change can mark the
  // text dirty and start the timer. Both are cleared here, or a load would be settled like an
  // edit.
  m_dirtyFrom = m_dirtyTo = -1;
  m_settleTimer.stop();
  m_undo.clear();
  m_redo.clear();
  m_lastWasTyping = false;
  m_mergeTyping = false;
  m_settled = LogicalText();
  QTextCursor c(document());
  setTextCursor(c);
  m_settledCursor = 0;
  emit undoStateChanged();
}

std::string EditorEdit::StoredText() {
  Settle();
  QString raw = document()->toRawText();
  raw.replace(kSoft, QStringLiteral("\r\r\n"));
  raw.replace(kPara, QStringLiteral("\r\n"));
  return ToWindows(raw);
}

// Soft breaks are dropped with nothing put in their place, because RewrapBlock inserts them
// between characters and replaces none. It does not settle first; Settle itself gets here through
// Record.
QString EditorEdit::LogicalText() {
  QString raw = document()->toRawText();
  raw.remove(kSoft);
  raw.replace(kPara, QLatin1Char('\n'));
  return raw;
}

// After Settle, m_settled equals the logical text, so its size needs no second pass over the
// document.
int EditorEdit::logicalLength() {
  Settle();
  return static_cast<int>(m_settled.size());
}

int EditorEdit::shownLines() {
  Settle();
  int lines = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    lines += 1 + static_cast<int>(b.text().count(kSoft));
  }
  return lines;
}

// --- Positions -------------------------------------------------------------------------

int EditorEdit::LogicalPosition(int documentPosition) const {
  int soft = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    const int start = b.position();
    if (start + b.length() <= documentPosition) {
      soft += static_cast<int>(b.text().count(kSoft));
      continue;
    }
    soft += SoftCount(b.text(), documentPosition - start);
    break;
  }
  return documentPosition - soft;
}

// The inverse of LogicalPosition. A logical position at a soft break has two places in the
// document, and this returns the one behind the break: in "ab", break, "cd" logical 2 gives
// document position 3, the start of the second line.
int EditorEdit::DocumentPosition(int logicalPosition) const {
  int logical = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    const QString t = b.text();
    const int length = static_cast<int>(t.size() - t.count(kSoft));
    // Equality stays in this block, so the end of a paragraph does not become the start of the
    // next. The last block takes whatever is left, and a position too large ends at its end.
    if (logical + length < logicalPosition && b.next().isValid()) {
      logical += length + 1;  // the paragraph's line end
      continue;
    }
    int want = logicalPosition - logical;
    int i = 0;
    for (; i < t.size(); ++i) {
      if (t.at(i) == kSoft) continue;
      if (want == 0) break;
      --want;
    }
    return b.position() + i;
  }
  return document()->characterCount() - 1;
}

// Qt gives a paragraph end in the selection as one separator, so a hard line end counts as one
// character, just as in m_settled.
int EditorEdit::SelectedLogicalLength() const {
  const QString s = textCursor().selectedText();
  return static_cast<int>(s.size() - s.count(kSoft));
}

// --- Wrap ------------------------------------------------------------------------------

long EditorEdit::Advance(QChar c, long used) const {
  // A tab reaches to the next stop: with a stop of 512 and 700 used, 700 % 512 is 188 and the tab
  // takes 324, ending at 1024. Exactly on a stop it takes a full 512.
  if (c == QLatin1Char('\t')) return m_tabStop - used % m_tabStop;
  return std::lround(m_metrics.horizontalAdvance(c) * kSubPixels);
}

long EditorEdit::LineWidth() const {
  const QFontMetricsF fm(font());
  const double slack = std::ceil(fm.averageCharWidth());
  const double usable = viewport()->width() - 2 * document()->documentMargin() - slack;
  // At least 1, however narrow the viewport, so the wrap does not get a zero or negative width.
  return std::max(1L, std::lround(usable * kSubPixels));
}

void EditorEdit::UpdateColumns() {
  const QFontMetricsF fm(font());
  m_fixedPitch = QFontInfo(font()).fixedPitch();
  const int charWidth = static_cast<int>(
      std::ceil(m_fixedPitch ? fm.horizontalAdvance(QLatin1Char('0')) : fm.averageCharWidth()));
  // One character of slack holds a hanging space and the caret.
  const int usable =
      viewport()->width() - 2 * static_cast<int>(document()->documentMargin()) - charWidth;
  const int columns = ColumnsIn(usable, charWidth);
  // Tabs stop where the wrap counts them.
  m_metrics = fm;
  // The advance is rounded before it is multiplied, as Advance rounds each character, so the stops
  // in the wrap and on screen agree. This and m_metrics must be set before RewrapAll, which reads
  // them through Advance.
  m_tabStop =
      std::max(1L, kTabColumns * std::lround(fm.horizontalAdvance(QLatin1Char('0')) * kSubPixels));
  setTabStopDistance(m_fixedPitch ? kTabColumns * fm.horizontalAdvance(QLatin1Char('0'))
                                  : static_cast<double>(m_tabStop) / kSubPixels);
  if (columns == m_columns) return;
  m_columns = columns;
  RewrapAll();
  emit columnsChanged(columns);
}

// Splits the block into its logical text and the offsets of its present breaks, asks WrapBreaks
// for the wanted offsets, and edits just the differences. Both lists hold logical offsets in
// rising order.
void EditorEdit::RewrapBlock(const QTextBlock& block) {
  if (m_columns <= 0 || !block.isValid()) return;
  const QString text = block.text();
  std::vector<std::size_t> old;
  QString logical;
  logical.reserve(text.size());
  for (const QChar c : text) {
    if (c == kSoft) {
      old.push_back(static_cast<std::size_t>(logical.size()));
    } else {
      logical.append(c);
    }
  }
  const std::u16string_view view(reinterpret_cast<const char16_t*>(logical.utf16()),
                                 static_cast<std::size_t>(logical.size()));
  const std::vector<std::size_t> wanted =
      m_fixedPitch ? WrapBreaks(view, m_columns)
                   : WrapBreaks(
                         view, [this](char16_t c, long used) { return Advance(QChar(c), used); },
                         LineWidth());
  // No edit at all when the breaks already fit, so settling an unaffected paragraph does not touch
  // the document.
  if (wanted == old) return;

  // From the end backwards, so that the positions still to visit stay put.
  const int base = block.position();
  // The earlier value is put back at the end instead of false, so a caller that had set the flag
  // keeps it.
  const bool wasInternal = m_internal;
  m_internal = true;
  QTextCursor c(document());
  c.beginEditBlock();
  auto i = static_cast<std::ptrdiff_t>(old.size()) - 1;
  auto j = static_cast<std::ptrdiff_t>(wanted.size()) - 1;
  // Old {5} and wanted {3, 8} run as: insert at base + 9, remove at base + 5, insert at base + 3.
  // Document positions are the logical offset plus the old breaks still standing before it: `i`
  // for a removal, `i + 1` for an insertion.
  while (i >= 0 || j >= 0) {
    const std::size_t o = i >= 0 ? old[static_cast<std::size_t>(i)] : 0;
    const std::size_t w = j >= 0 ? wanted[static_cast<std::size_t>(j)] : 0;
    if (i >= 0 && j >= 0 && o == w) {
      --i;
      --j;
    } else if (i >= 0 && (j < 0 || o > w)) {
      const int at = base + static_cast<int>(o) + static_cast<int>(i);
      c.setPosition(at);
      c.setPosition(at + 1, QTextCursor::KeepAnchor);
      c.removeSelectedText();
      --i;
    } else {
      c.setPosition(base + static_cast<int>(w) + static_cast<int>(i + 1));
      c.insertText(QString(kSoft));
      --j;
    }
  }
  c.endEditBlock();
  m_internal = wasInternal;
}

void EditorEdit::RewrapRange(int from, int to) {
  // characterCount includes the final paragraph end, so the last usable position is one less.
  // Clamping matters after a deletion, when the dirty range may reach past the text.
  const int last = std::max(0, document()->characterCount() - 1);
  QTextBlock b = document()->findBlock(std::clamp(from, 0, last));
  const QTextBlock end = document()->findBlock(std::clamp(to, 0, last));
  while (b.isValid()) {
    RewrapBlock(b);
    if (b == end) break;
    b = b.next();
  }
}

// The outer block joins the edits of all paragraphs into one document change. If that leaves the
// text dirty, the following Settle finds the same logical text and records no step.
void EditorEdit::RewrapAll() {
  if (m_columns <= 0) return;
  QTextCursor outer(document());
  outer.beginEditBlock();
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) RewrapBlock(b);
  outer.endEditBlock();
}

void EditorEdit::SetWrapHeld(bool held) {
  if (m_wrapHeld == held) return;
  m_wrapHeld = held;
  // Edits made during the hold were recorded but their ranges dropped, so the whole text is
  // wrapped again.
  if (!held) {
    Settle();
    RewrapAll();
  }
}

// --- Changes ---------------------------------------------------------------------------

void EditorEdit::OnContentsChange(int position, int removed, int added) {
  if (m_internal) return;
  if (m_dirtyFrom < 0) {
    m_dirtyFrom = position;
    m_dirtyTo = position + added;
  } else {
    // Moves the end of the earlier range along with the text. With 10 to 15 dirty, a change at 3
    // removing 2 and adding 5 shifts the end to 18, and the range becomes 3 to 18.
    if (m_dirtyTo >= position + removed) m_dirtyTo += added - removed;
    m_dirtyFrom = std::min(m_dirtyFrom, position);
    m_dirtyTo = std::max(m_dirtyTo, position + added);
  }
  m_settleTimer.start();
}

// Wraps before recording, so listeners of textSettled see finished lines. The merge flag is taken
// and cleared, so it holds for one settle.
void EditorEdit::Settle() {
  m_settleTimer.stop();
  if (m_dirtyFrom >= 0 && !m_wrapHeld) {
    RewrapRange(m_dirtyFrom, m_dirtyTo);
    m_dirtyFrom = m_dirtyTo = -1;
  }
  const bool merge = m_mergeTyping;
  m_mergeTyping = false;
  Record(merge);
  if (m_wrapHeld) m_dirtyFrom = m_dirtyTo = -1;
}

// Comparing logical texts keeps a mere rewrap out of the history. A merged change pushes nothing,
// so the step from before the word stays on top: after a space, "c" pushes a step and "a" and "t"
// join it.
void EditorEdit::Record(bool mergeable) {
  QString now = LogicalText();
  if (now == m_settled) return;
  if (!(mergeable && m_lastWasTyping)) {
    m_undo.push_back({m_settled, m_settledCursor});
    if (m_undo.size() > kUndoDepth) m_undo.erase(m_undo.begin());
  }
  m_redo.clear();
  m_lastWasTyping = mergeable;
  m_settled = std::move(now);
  m_settledCursor = LogicalPosition(textCursor().position());
  emit undoStateChanged();
  emit textSettled();
}

// Replaces just the stretch that differs. From "one two" to "one 2 two" the prefix is 4 and the
// suffix 3, so "2 " goes in at 4. The suffix stops at the prefix, or repeated characters would be
// counted twice.
void EditorEdit::Restore(const Step& step) {
  const QString now = LogicalText();
  const qsizetype limit = std::min(now.size(), step.text.size());
  qsizetype prefix = 0;
  while (prefix < limit && now.at(prefix) == step.text.at(prefix)) ++prefix;
  qsizetype suffix = 0;
  while (suffix < limit - prefix &&
         now.at(now.size() - 1 - suffix) == step.text.at(step.text.size() - 1 - suffix)) {
    ++suffix;
  }
  // Both ends are mapped before the edit, while the document still matches `now`.
  const int from = DocumentPosition(static_cast<int>(prefix));
  const int to = DocumentPosition(static_cast<int>(now.size() - suffix));
  const QString put = step.text.mid(prefix, step.text.size() - prefix - suffix);
  m_internal = true;
  QTextCursor c(document());
  c.setPosition(from);
  c.setPosition(to, QTextCursor::KeepAnchor);
  c.insertText(put);
  m_internal = false;
  RewrapRange(from, from + static_cast<int>(put.size()));
  m_settled = LogicalText();
  m_dirtyFrom = m_dirtyTo = -1;
  m_lastWasTyping = false;
  QTextCursor caret(document());
  // Mapped after the rewrap, which may have added or removed breaks before the caret.
  caret.setPosition(DocumentPosition(step.cursor));
  setTextCursor(caret);
  m_settledCursor = step.cursor;
  emit undoStateChanged();
  emit textSettled();
}

// Settling first turns a pending change into a step of its own, and that is the one undone. The
// present text goes to the other list before Restore replaces it; Redo mirrors this.
void EditorEdit::Undo() {
  Settle();
  if (m_undo.empty()) return;
  m_redo.push_back({m_settled, LogicalPosition(textCursor().position())});
  const Step step = std::move(m_undo.back());
  m_undo.pop_back();
  Restore(step);
}

void EditorEdit::Redo() {
  // A pending edit is recorded here and empties m_redo, so there is then nothing to redo.
  Settle();
  if (m_redo.empty()) return;
  m_undo.push_back({m_settled, LogicalPosition(textCursor().position())});
  const Step step = std::move(m_redo.back());
  m_redo.pop_back();
  Restore(step);
}

bool EditorEdit::InsertText(const QString& text) {
  // The limit test reads m_settled, which must be current.
  Settle();
  if (!EditAllowed(static_cast<std::size_t>(m_settled.size()),
                   static_cast<std::size_t>(SelectedLogicalLength()),
                   static_cast<std::size_t>(text.size()))) {
    emit limitReached();
    return false;
  }
  QTextCursor c = textCursor();
  c.insertText(text);
  setTextCursor(c);
  // Text put in whole does not join a word typed before it.
  m_lastWasTyping = false;
  Settle();
  ensureCursorVisible();
  return true;
}

void EditorEdit::CutSelection() {
  if (!textCursor().hasSelection()) return;
  Settle();
  QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
  QTextCursor c = textCursor();
  c.removeSelectedText();
  setTextCursor(c);
  m_lastWasTyping = false;
  Settle();
}

// --- Qt's entry points -----------------------------------------------------------------

void EditorEdit::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Undo)) {
    Undo();
    return;
  }
  // Ctrl+Y as well as the desktop's own redo key.
  if (e->matches(QKeySequence::Redo) ||
      (e->key() == Qt::Key_Y && e->modifiers() == Qt::ControlModifier)) {
    Redo();
    return;
  }
  if (e->matches(QKeySequence::Cut)) {
    CutSelection();
    return;
  }
  Settle();
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Every new paragraph starts indented; line end and indent are one step.
    InsertText(FromWindows(EnterText(m_margem)));
    return;
  }
  QTextCursor c = textCursor();
  const QString typed = e->text();
  const bool typing = !typed.isEmpty() && typed.at(0).isPrint() &&
                      !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (typing) {
    if (!EditAllowed(static_cast<std::size_t>(m_settled.size()),
                     static_cast<std::size_t>(SelectedLogicalLength()),
                     static_cast<std::size_t>(typed.size()))) {
      emit limitReached();
      return;
    }
    // A word typed is one step; a space or a replaced selection starts one.
    m_mergeTyping = !c.hasSelection() && !typed.at(0).isSpace();
  }
  // A soft break has no character of its own to delete: the key deletes the
  // character beyond it.
  if (!c.hasSelection() && e->modifiers() == Qt::NoModifier) {
    if (e->key() == Qt::Key_Backspace && c.position() > 0 &&
        document()->characterAt(c.position() - 1) == kSoft) {
      c.movePosition(QTextCursor::PreviousCharacter);
      setTextCursor(c);
    } else if (e->key() == Qt::Key_Delete && document()->characterAt(c.position()) == kSoft) {
      c.movePosition(QTextCursor::NextCharacter);
      setTextCursor(c);
    }
  }
  QPlainTextEdit::keyPressEvent(e);
  Settle();
}

void EditorEdit::inputMethodEvent(QInputMethodEvent* e) {
  // Composed text does not come through keyPressEvent. m_mergeTyping is false here, so each commit
  // becomes a step of its own.
  QPlainTextEdit::inputMethodEvent(e);
  Settle();
}

void EditorEdit::resizeEvent(QResizeEvent* e) {
  // The base class goes first, so that UpdateColumns measures the new viewport.
  QPlainTextEdit::resizeEvent(e);
  UpdateColumns();
}

void EditorEdit::changeEvent(QEvent* e) {
  QPlainTextEdit::changeEvent(e);
  if (e->type() == QEvent::FontChange) UpdateColumns();
}

bool EditorEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasText();
}

// Pasted and dropped text both arrive here and go through InsertText, under the limit and as one
// step.
void EditorEdit::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText()) return;
  InsertText(PlainLines(source->text()));
}

QMimeData* EditorEdit::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  QString s = textCursor().selectedText();
  s.remove(kSoft);
  s.replace(kPara, QLatin1Char('\n'));
  data->setText(s);
  return data;
}

}  // namespace tazlon
