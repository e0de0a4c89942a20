#include "view/ui/screen_painter.h"

#include <algorithm>

#include "view/message_view_model.h"

namespace tazlon {

void PaintScreen(QPainter& painter, const Screen& screen, DosFont& font, QPoint origin, int rows) {
  if (rows < 0 || rows > screen.rows()) rows = screen.rows();
  const int cw = font.cellWidth();
  const int ch = font.cellHeight();
  // Backgrounds: runs of one colour in a row as one rectangle.
  for (int r = 0; r < rows; ++r) {
    int c = 0;
    while (c < screen.columns()) {
      const Rgb bg = screen.At(r, c).bg;
      int end = c + 1;
      while (end < screen.columns() && screen.At(r, end).bg == bg) ++end;
      painter.fillRect(origin.x() + c * cw, origin.y() + r * ch, (end - c) * cw, ch, ToQColor(bg));
      c = end;
    }
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < screen.columns(); ++c) {
      const Cell& cell = screen.At(r, c);
      if (cell.code != 0) {
        font.DrawCharacter(painter, origin.x() + c * cw, origin.y() + r * ch, cell.code,
                           ToQColor(cell.fg));
      } else if (cell.ch != ' ') {
        font.DrawGlyph(painter, origin.x() + c * cw, origin.y() + r * ch, cell.ch,
                       ToQColor(cell.fg));
      }
      if (cell.underline) {
        font.DrawUnderline(painter, origin.x() + c * cw, origin.y() + r * ch, ToQColor(cell.fg));
      }
    }
  }
}

QImage RenderText(std::string_view bytes, const RenderOptions& options, bool* ansi) {
  if (options.stopAtEof) {
    const auto eof = bytes.find('\x1A');
    if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  }
  DosFont font(options.codePage, options.size);
  const int columns = std::max(options.columns, 1);
  MessageViewModel model;
  model.SetMetrics(columns, 25);
  model.SetText(std::string(bytes), -1, 0, false, nullptr, options.utf8);
  int rows = std::max(model.lineCount(), 1);
  if (model.layout().ansi) {
    // Find out how far down the art reaches on a screen with room to spare.
    Screen probe(columns, kMaxDisplayLines * 2);
    const auto r =
        probe.RunAnsi(model.text(), 0, model.layout().textEnd, model.layout().escape, options.utf8);
    rows = r.lastRow + 1;
  }
  rows = std::max(rows, 25);
  model.SetMetrics(columns, rows);
  const Screen& screen = model.BuildScreen(options.colors);
  if (ansi) *ansi = model.layout().ansi;
  QImage img(columns * font.cellWidth(), rows * font.cellHeight(), QImage::Format_RGB32);
  img.fill(ToQColor(model.layout().ansi ? 0x000000 : options.colors.background));
  QPainter painter(&img);
  PaintScreen(painter, screen, font, QPoint(0, 0));
  return img;
}

}  // namespace tazlon
