// The display font of the message view: DOS screen glyphs in fixed cells.
//
// Every byte of a display code page is drawn with its DOS glyph (GlyphOf) in a
// cell of whole pixels, from the PC's own face: the bitmap console face of the
// cell's size (Uni2-VGA16 at 8 x 16, Uni2-Terminus24x12 at 12 x 24,
// Uni2-VGA32x16 at 16 x 32, from console-setup-linux), looked up by the
// glyph's Unicode code point, so box and block characters join cell to cell
// as the face draws them. A glyph the face lacks (or every glyph, when no face
// file is there) is drawn as before: box-drawing and block characters
// (U+2500..U+259F) by code, the others from a face named after the code page
// ("BCWTRM4"...) when one is installed, else DejaVu Sans Mono, else the
// system's fixed font. Nothing here needs a font file to work.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

#include "view/ui/psf_face.h"

class QPainter;

namespace tazlon {

class DosFont {
 public:
  // `codePage` is the display code page (0..4); `size` the "ViewFont" size
  // (12 small, 18 medium, 24 large; other values are taken as they are).
  explicit DosFont(int codePage = 2, int size = 12);

  int codePage() const { return m_codePage; }
  int size() const { return m_size; }
  int cellWidth() const { return m_cell.width(); }
  int cellHeight() const { return m_cell.height(); }
  QSize cellSize() const { return m_cell; }
  // The family that draws the glyphs the console face lacks.
  QString family() const { return m_font.family(); }
  // The console face file that draws the glyphs ("Uni2-VGA16.psf.gz"), or
  // empty when there is none for this cell size.
  QString consoleFace() const { return m_consoleFaceName; }
  // The console face file for a cell size, or empty.
  static QString ConsoleFaceFor(QSize cell);

  // The cell size of a "ViewFont" size: 12 -> 8 x 16, 18 -> 12 x 24, 24 -> 16 x 32.
  static QSize CellSizeFor(int size);

  // Draws `byte` in colour `fg` into the cell whose top-left corner is (x, y).
  // The background is not touched: paint every background first.
  void DrawGlyph(QPainter& painter, int x, int y, unsigned char byte, QColor fg);
  // Draws the character `codePoint` (of a UTF-8 text) the same way: from the
  // console face where it has the letter, else from the fallback family.
  void DrawCharacter(QPainter& painter, int x, int y, char32_t codePoint, QColor fg);
  // An underline along the bottom of the cell.
  void DrawUnderline(QPainter& painter, int x, int y, QColor fg) const;

  // The glyph of `byte` as a cell-sized mask (white, alpha = coverage).
  const QImage& GlyphMask(unsigned char byte);

  // Adds the display font file (a font with the four faces) to the
  // application's fonts. False when the file is missing or not a font.
  static bool RegisterFontFile(const QString& path);

 private:
  QImage RenderMask(char32_t codePoint) const;
  bool DrawBoxGlyph(QImage& mask, char32_t cp) const;

  int m_codePage;
  int m_size;
  QSize m_cell;
  QFont m_font;
  int m_baseline = 0;
  std::shared_ptr<const PsfFace> m_face;  // null: no console face
  QString m_consoleFaceName;
  QHash<int, QImage> m_masks;
  QHash<quint64, QImage> m_tinted;
  QHash<char32_t, QImage> m_charMasks;   // characters of UTF-8 texts
  QHash<quint64, QImage> m_tintedChars;  // colour << 21 | code point
  void DrawMask(QPainter& painter, int x, int y, const QImage& mask, QColor fg,
                QHash<quint64, QImage>& cache, quint64 key);
};

}  // namespace tazlon
