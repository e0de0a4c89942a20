// The message view: the window below the header panel that shows the current
// message or a text file of the packet in the display font, through the
// layout and the ANSI emulator of view/message_view_model.h.
//
// The main window owns the menus, keys and the scroll bar and drives the view
// through this API: show a text, scroll by code, mark and copy. The view
// reports what the main window must act on through signals.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "view/message_text.h"
#include "view/message_view_model.h"
#include "view/ui/dos_font.h"

class QScrollBar;

namespace tazlon {

class Prompter;
class ProfileFile;

class MessageView : public QWidget {
  Q_OBJECT

 public:
  explicit MessageView(QWidget* parent = nullptr);
  ~MessageView() override;

  // --- Font and colours -------------------------------------------------------
  // The display code page ("ViewCP", 0..4) and the font size ("ViewFont").
  // Both keep the layout of the shown text until the next text is shown.
  void setDisplayFont(int codePage, int size);
  int displayCodePage() const { return m_font->codePage(); }
  int fontSize() const { return m_font->size(); }
  QSize cellSize() const { return m_font->cellSize(); }
  // The client size that holds `columns` x `lines` cells.
  QSize sizeForCells(int columns, int lines) const;
  // Command 99: the message colours changed.
  void setColors(const ViewColors& colors);
  const ViewColors& colors() const { return m_colors; }

  // "DispAnsi" and the prompter that asks about a substitute escape character.
  void setAskBeforeAnsi(bool ask) { m_askBeforeAnsi = ask; }
  void setPrompter(Prompter* prompter) { m_prompter = prompter; }

  // --- Text ---------------------------------------------------------------------
  // Shows `text` (board code page, or UTF-8 when `utf8`): lays it out for the
  // current width with the keyword match at `highlightOffset` (relative to the
  // text, or -1) and goes to the first line. Ends marking.
  void showText(std::string text, long highlightOffset = -1, int highlightLength = 0,
                bool utf8 = false);
  // Nothing shown: the logo appears.
  void clearText();
  const MessageViewModel& model() const { return m_model; }
  // The line count as the header panel shows it.
  std::string lineCountText() const { return m_model.LineCountText(); }

  // --- Scrolling -----------------------------------------------------------------
  // Line/page/top/bottom/thumb. `fromKeyboard` marks Space and Enter: a page
  // down that changes nothing then emits nextUnreadRequested().
  ScrollResult scroll(ScrollCode code, int thumbLine = 0, bool fromKeyboard = false);
  // The main window's commands 190..195 (Home, End, PageUp, PageDown, Up,
  // Down). False for any other number.
  bool runScrollCommand(int command);
  // Keeps `bar` in step with the view (range, page, position, enabled) and
  // scrolls the view when the user moves it. The bar stays owned by the caller.
  void attachScrollBar(QScrollBar* bar);

  // --- Marking and the clipboard -------------------------------------------------
  // Command 11: marking mode (cross cursor) until a selection ends.
  void setMarkingMode(bool on);
  bool markingMode() const { return m_marking; }
  bool hasMarkedText() const { return m_marked; }
  // Selection in cells (for tests and for scripted use).
  void setMarkedRange(const CellRange& range);
  // The marked text, board code page, rows ended by CR LF.
  std::string markedText();
  // CopyToClipboard kinds 0..4 with the shown message's fields. Kind 1 adds the
  // marked text to `tagFile`. The selection is erased and marking ends.
  // Returns what was done (readerText tells the main window that the clipboard
  // now holds the reader's text).
  ClipboardAction copyToClipboard(ClipKind kind, const HeaderFields& fields,
                                  const MessageSource& source, int packetCodePage,
                                  ProfileFile* tagFile = nullptr);

  // --- Rendering -----------------------------------------------------------------
  // What the view shows now, as an image of its size.
  QImage snapshot();
  // The logo shown when nothing is open (356 x 200, drawn by inversion).
  static QImage Logo();

 signals:
  // Page down from the keyboard on the last page: show the next unread message.
  void nextUnreadRequested();
  // First line, maximum first line, page size and whether scrolling is possible.
  void scrollStateChanged(int first, int maximum, int pageSize, bool enabled);
  // The right button was released over the view (speak, or stop speaking).
  void rightButtonReleased();
  // The ANSI emulator reached the marker of an embedded voice or music part.
  void soundMarkerReached(int part, qulonglong offset);  // part: 1 voice, 2 music
  // A selection ended (text is marked).
  void markingFinished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void UpdateMetrics();
  void Unmark();
  void EmitScrollState();
  QPoint CellAt(QPoint pixel) const;  // nearest boundary: (column, row)
  void PaintSelection(QPainter& painter) const;

  MessageViewModel m_model;
  std::unique_ptr<DosFont> m_font;
  ViewColors m_colors;
  bool m_askBeforeAnsi = false;
  Prompter* m_prompter = nullptr;
  QPointer<QScrollBar> m_bar;
  bool m_soundSignalled = false;

  bool m_marking = false;
  bool m_selecting = false;
  bool m_marked = false;
  QPoint m_selStart, m_selEnd;  // (column, row)
};

}  // namespace tazlon
