// The internal editor's text field.
//
// A paragraph (text between two hard line ends) is one block of the
// document; the field wraps it itself, only at spaces (editor/editor_text.h),
// and marks each soft break with a line separator (U+2028) inside the block.
// Qt's own wrapping is off, so the lines on screen are exactly the lines the
// stored text gets: each separator is handed out as CR CR LF.
//
// Undo and redo work on the text without its soft breaks (the document's own
// undo is off, so a rewrap is never a step): typing a word is one step,
// Enter with its indent is one, a paste, a cut, an included file or a
// replacement made from outside (a spelling change) is one each.
//
// Typing is limited (kEditTypingLimit): an edit that would make the text
// longer past it is refused and limitReached() is emitted. Text put in with
// SetEditorText is never cut.
#pragma once

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon {

class EditorEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  // The wrap measures variable-pitch text in 1/64 pixel.
  static constexpr long kSubPixelsPerPixel = 64;

  explicit EditorEdit(QWidget* parent = nullptr);

  // Puts `windowsText` (Windows set; CR LF, LF or CR CR LF line ends) in the
  // field whole, and forgets undo history.
  void SetEditorText(std::string_view windowsText);
  // The text as the reply stores it: Windows set, soft breaks CR CR LF, hard
  // line ends CR LF.
  std::string StoredText();
  // The text without soft breaks, LF line ends.
  QString LogicalText();
  // Its length in characters (what the typing limit counts).
  int logicalLength();
  // Lines as shown (paragraphs and their soft breaks).
  int shownLines();

  // The columns a line holds; 0 until the field has a width.
  int columns() const { return m_columns; }
  // Spaces typed after every Enter.
  void SetMargem(int margem) { m_margem = margem; }
  // Holds the wrap still (while a spell check walks the text) and lets it go.
  void SetWrapHeld(bool held);

  // Replaces the selection (or inserts at the caret) with `text` (LF line
  // ends) as one undo step. False, with nothing changed, when the typing
  // limit refuses it.
  bool InsertText(const QString& text);

  // Brings the wrap and the undo history up to date after a change made from
  // outside (the field does it itself after its own keys, pastes and cuts).
  void Settle();

  bool canUndo() const { return !m_undo.empty(); }
  bool canRedo() const { return !m_redo.empty(); }
  void Undo();
  void Redo();
  // Cut through the field's own rules (clipboard without soft breaks).
  void CutSelection();

 signals:
  // The column count changed (a resize or a font change).
  void columnsChanged(int columns);
  // An edit was refused by the typing limit.
  void limitReached();
  // The text changed (after wrap and undo bookkeeping).
  void textSettled();
  // Undo or redo became possible or impossible.
  void undoStateChanged();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  struct Step {
    QString text;
    int cursor = 0;
  };

  void OnContentsChange(int position, int removed, int added);
  void UpdateColumns();
  // Wraps the blocks from `from` to `to` (document positions).
  void RewrapRange(int from, int to);
  void RewrapBlock(const QTextBlock& block);
  void RewrapAll();
  // The width test of the wrap for one character.
  long Advance(QChar c, long used) const;
  long LineWidth() const;
  int LogicalPosition(int documentPosition) const;
  int DocumentPosition(int logicalPosition) const;
  int SelectedLogicalLength() const;
  void Restore(const Step& step);
  void Record(bool mergeable);

  int m_margem = 4;
  int m_columns = 0;
  QFontMetricsF m_metrics{QFont()};
  long m_tabStop = 8 * kSubPixelsPerPixel;
  bool m_fixedPitch = true;
  bool m_internal = false;
  bool m_wrapHeld = false;
  bool m_mergeTyping = false;  // the next change continues a typed word
  int m_dirtyFrom = -1;
  int m_dirtyTo = -1;
  QTimer m_settleTimer;
  // What the text was after the last settled change, and the caret then.
  QString m_settled;
  int m_settledCursor = 0;
  bool m_lastWasTyping = false;
  std::vector<Step> m_undo;
  std::vector<Step> m_redo;
};

}  // namespace tazlon
