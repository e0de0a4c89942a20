// Painting the screen grid of the message view, and rendering texts to images.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <string_view>

#include "view/screen.h"
#include "view/ui/dos_font.h"

namespace tazlon {

inline QColor ToQColor(Rgb rgb) {
  return QColor::fromRgb(static_cast<QRgb>(rgb | 0xFF000000u));
}

// Paints `rows` rows of `screen` with their top-left corner at `origin`:
// every background first, then the glyphs, then underlines, each glyph in its
// own whole-pixel cell.
void PaintScreen(QPainter& painter, const Screen& screen, DosFont& font, QPoint origin,
                 int rows = -1);

struct RenderOptions {
  int codePage = 2;  // display code page
  int columns = 80;
  int size = 12;  // "ViewFont"
  ViewColors colors;
  // For files: ignore what follows an end-of-file byte 0x1A (the SAUCE record
  // of ANSI art).
  bool stopAtEof = true;
  // The text is UTF-8 (a current board's message), not bytes of `codePage`.
  bool utf8 = false;
};

// Draws `bytes` the way the message view shows them (line layout, ANSI
// emulator) on a screen tall enough for the whole text (at least 25 rows,
// at most 512 lines of layout). `ansi` (optional) tells whether the text was
// drawn as ANSI.
QImage RenderText(std::string_view bytes, const RenderOptions& options, bool* ansi = nullptr);

}  // namespace tazlon
