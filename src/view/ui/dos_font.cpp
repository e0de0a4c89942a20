/*
 * Draws the characters of a text screen into cells of one fixed size. The constructor derives the
 * cell from the requested size, looks for a console bitmap face of exactly that size, and fits an
 * outline font for the rest. Each character first becomes a white mask, taken from the console
 * face, from computed box and block shapes, or from the outline font, in that order. Drawing tints
 * a copy of the mask with the text colour and keeps both in caches, so a repeated character in the
 * same colour costs one image draw. Bytes go through the code page, while code points are drawn
 * directly; each way has caches of its own.
 */
#include "view/ui/dos_font.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>
#include <algorithm>
#include <array>
#include <map>

#include "core/codepage.h"

namespace tazlon {
namespace {

// Arms of a box-drawing character: up, right, down, left.
// 0 none, 1 light, 2 heavy, 3 double.
struct Arms {
  // The table entries below use this order: {0, 1, 1, 0} has arms to the right and down, a top
  // left corner.
  std::uint8_t u, r, d, l;
};

// U+2500..U+257F, in the order of the Unicode block.
constexpr std::array<Arms, 128> kBoxArms = {{
    {0, 1, 0, 1}, {0, 2, 0, 2}, {1, 0, 1, 0}, {2, 0, 2, 0},  // 2500 ─ ━ │ ┃
    {0, 1, 0, 1}, {0, 2, 0, 2}, {1, 0, 1, 0}, {2, 0, 2, 0},  // 2504 dashes
    {0, 1, 0, 1}, {0, 2, 0, 2}, {1, 0, 1, 0}, {2, 0, 2, 0},  // 2508 dashes
    {0, 1, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {0, 2, 2, 0},  // 250C ┌ ┍ ┎ ┏
    {0, 0, 1, 1}, {0, 0, 1, 2}, {0, 0, 2, 1}, {0, 0, 2, 2},  // 2510 ┐ ┑ ┒ ┓
    {1, 1, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, 0}, {2, 2, 0, 0},  // 2514 └ ┕ ┖ ┗
    {1, 0, 0, 1}, {1, 0, 0, 2}, {2, 0, 0, 1}, {2, 0, 0, 2},  // 2518 ┘ ┙ ┚ ┛
    {1, 1, 1, 0}, {1, 2, 1, 0}, {2, 1, 1, 0}, {1, 1, 2, 0},  // 251C ├ ┝ ┞ ┟
    {2, 1, 2, 0}, {2, 2, 1, 0}, {1, 2, 2, 0}, {2, 2, 2, 0},  // 2520 ┠ ┡ ┢ ┣
    {1, 0, 1, 1}, {1, 0, 1, 2}, {2, 0, 1, 1}, {1, 0, 2, 1},  // 2524 ┤ ┥ ┦ ┧
    {2, 0, 2, 1}, {2, 0, 1, 2}, {1, 0, 2, 2}, {2, 0, 2, 2},  // 2528 ┨ ┩ ┪ ┫
    {0, 1, 1, 1}, {0, 1, 1, 2}, {0, 2, 1, 1}, {0, 2, 1, 2},  // 252C ┬ ┭ ┮ ┯
    {0, 1, 2, 1}, {0, 1, 2, 2}, {0, 2, 2, 1}, {0, 2, 2, 2},  // 2530 ┰ ┱ ┲ ┳
    {1, 1, 0, 1}, {1, 1, 0, 2}, {1, 2, 0, 1}, {1, 2, 0, 2},  // 2534 ┴ ┵ ┶ ┷
    {2, 1, 0, 1}, {2, 1, 0, 2}, {2, 2, 0, 1}, {2, 2, 0, 2},  // 2538 ┸ ┹ ┺ ┻
    {1, 1, 1, 1}, {1, 1, 1, 2}, {1, 2, 1, 1}, {1, 2, 1, 2},  // 253C ┼ ┽ ┾ ┿
    {2, 1, 1, 1}, {1, 1, 2, 1}, {2, 1, 2, 1}, {2, 1, 1, 2},  // 2540 ╀ ╁ ╂ ╃
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 2, 2, 1}, {2, 2, 1, 2},  // 2544 ╄ ╅ ╆ ╇
    {1, 2, 2, 2}, {2, 1, 2, 2}, {2, 2, 2, 1}, {2, 2, 2, 2},  // 2548 ╈ ╉ ╊ ╋
    {0, 1, 0, 1}, {0, 2, 0, 2}, {1, 0, 1, 0}, {2, 0, 2, 0},  // 254C dashes
    {0, 3, 0, 3}, {3, 0, 3, 0}, {0, 3, 1, 0}, {0, 1, 3, 0},  // 2550 ═ ║ ╒ ╓
    {0, 3, 3, 0}, {0, 0, 1, 3}, {0, 0, 3, 1}, {0, 0, 3, 3},  // 2554 ╔ ╕ ╖ ╗
    {1, 3, 0, 0}, {3, 1, 0, 0}, {3, 3, 0, 0}, {1, 0, 0, 3},  // 2558 ╘ ╙ ╚ ╛
    {3, 0, 0, 1}, {3, 0, 0, 3}, {1, 3, 1, 0}, {3, 1, 3, 0},  // 255C ╜ ╝ ╞ ╟
    {3, 3, 3, 0}, {1, 0, 1, 3}, {3, 0, 3, 1}, {3, 0, 3, 3},  // 2560 ╠ ╡ ╢ ╣
    {0, 3, 1, 3}, {0, 1, 3, 1}, {0, 3, 3, 3}, {1, 3, 0, 3},  // 2564 ╤ ╥ ╦ ╧
    {3, 1, 0, 1}, {3, 3, 0, 3}, {1, 3, 1, 3}, {3, 1, 3, 1},  // 2568 ╨ ╩ ╪ ╫
    {3, 3, 3, 3}, {0, 1, 1, 0}, {0, 0, 1, 1}, {1, 0, 0, 1},  // 256C ╬ ╭ ╮ ╯
    {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // 2570 ╰ ╱ ╲ ╳ (drawn apart)
    {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},  // 2574 ╴ ╵ ╶ ╷
    {0, 0, 0, 2}, {2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0},  // 2578 ╸ ╹ ╺ ╻
    {0, 2, 0, 1}, {1, 0, 2, 0}, {0, 1, 0, 2}, {2, 0, 1, 0},  // 257C ╼ ╽ ╾ ╿
}};

// Paints opaque white into a cell mask.
class MaskPainter {
 public:
  explicit MaskPainter(QImage& img) : m_img(img) {}
  // Fills the half-open rectangle from (x0, y0) to (x1, y1). Clipping is needed because the pixels
  // are written straight into the scan lines, and strokes may pass the edge of a small cell. An
  // empty or reversed range draws nothing. The image must have 32 bits a pixel.
  void Fill(int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, m_img.width());
    y1 = std::min(y1, m_img.height());
    for (int y = y0; y < y1; ++y) {
      auto* line = reinterpret_cast<QRgb*>(m_img.scanLine(y));
      for (int x = x0; x < x1; ++x) line[x] = 0xFFFFFFFFu;
    }
  }
  void Set(int x, int y) { Fill(x, y, x + 1, y + 1); }

 private:
  // Only a reference: the image must outlive the painter.
  QImage& m_img;
};

// Console faces, loaded once for the process.
std::shared_ptr<const PsfFace> ConsoleFace(const QString& name) {
  static QMutex lock;
  static std::map<QString, std::shared_ptr<const PsfFace>> faces;
  // Held during loading too, so two threads asking for the same face do not load it twice.
  QMutexLocker guard(&lock);
  auto it = faces.find(name);
  if (it == faces.end()) {
    std::shared_ptr<const PsfFace> face = PsfFace::Load(ConsoleFontDir() / name.toStdString());
    // A null result is stored as well, so a face that failed to load is not tried again.
    it = faces.emplace(name, std::move(face)).first;
  }
  return it->second;
}

}  // namespace

// Matches the exact cell size, since bitmap glyphs are not scaled; any other size gives an empty
// name. The Terminus file names put the height before the width.
QString DosFont::ConsoleFaceFor(QSize cell) {
  struct Face {
    int w, h;
    const char* file;
  };
  static constexpr Face kFaces[] = {
      {8, 16, "Uni2-VGA16.psf.gz"},          {12, 24, "Uni2-Terminus24x12.psf.gz"},
      {16, 32, "Uni2-VGA32x16.psf.gz"},      {6, 12, "Uni2-Terminus12x6.psf.gz"},
      {10, 18, "Uni2-Terminus18x10.psf.gz"}, {8, 14, "Uni2-VGA14.psf.gz"},
  };
  for (const Face& f : kFaces)
    if (cell == QSize(f.w, f.h)) return QString::fromLatin1(f.file);
  return {};
}

// Adding 1 before dividing by 3 rounds to the nearest pixel: size 12 gives 8 x 16, size 10 gives 7
// x 13, size 18 gives 12 x 24. The result is never below 4 x 8.
QSize DosFont::CellSizeFor(int size) {
  if (size <= 0) size = 12;
  // Two thirds of the size wide, four thirds high: 8 x 16 at the small size,
  // the proportions of the VGA text screen.
  return QSize(std::max(4, (size * 2 + 1) / 3), std::max(8, (size * 4 + 1) / 3));
}

// The constructor looks families up by name, so a font file has to be registered before the
// DosFont that should use it is made.
bool DosFont::RegisterFontFile(const QString& path) {
  return QFontDatabase::addApplicationFont(path) >= 0;
}

DosFont::DosFont(int codePage, int size) : m_codePage(codePage), m_size(size) {
  m_cell = CellSizeFor(size);
  m_consoleFaceName = ConsoleFaceFor(m_cell);
  if (!m_consoleFaceName.isEmpty()) {
    m_face = ConsoleFace(m_consoleFaceName);
    // RenderMask reads the face pixel by pixel over the whole cell, so a face of another size is
    // dropped. Its name goes with it, so a name that is not empty means the face is in use.
    if (!m_face || m_face->width() != m_cell.width() || m_face->height() != m_cell.height()) {
      m_face.reset();
      m_consoleFaceName.clear();
    }
  }
  const DisplayFace face = DisplayFaceOf(codePage);
  QString family;
  const QStringList families = QFontDatabase::families();
  // Prefers the face named for the code page, then DejaVu Sans Mono, then the system's fixed font.
  if (face.name[0] && families.contains(QString::fromLatin1(face.name))) {
    family = QString::fromLatin1(face.name);
  } else if (families.contains(QStringLiteral("DejaVu Sans Mono"))) {
    family = QStringLiteral("DejaVu Sans Mono");
  } else {
    family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  }
  m_font = QFont(family);
  m_font.setStyleHint(QFont::TypeWriter);
  m_font.setFixedPitch(true);
  m_font.setHintingPreference(QFont::PreferFullHinting);
  // Set before the fitting loop, because bold can change the widths measured there.
  m_font.setBold(face.bold);
  // The largest pixel size whose advance and height fit the cell.
  for (int px = m_cell.height(); px >= 6; --px) {
    m_font.setPixelSize(px);
    const QFontMetricsF fm(m_font);
    if (fm.horizontalAdvance(QLatin1Char('M')) <= m_cell.width() + 0.25 &&
        fm.ascent() + fm.descent() <= m_cell.height() + 0.5) {
      break;
    }
  }
  const QFontMetricsF fm(m_font);
  // Centres ascent plus descent in the cell and rounds: height 16 with ascent 12 and descent 3
  // gives 0.5 + 12 + 0.5, so baseline 13.
  m_baseline =
      static_cast<int>((m_cell.height() - (fm.ascent() + fm.descent())) / 2 + fm.ascent() + 0.5);
}

// Draws U+2500 to U+259F from the cell size, with strokes running to the cell edges so that
// neighbouring cells join. Returns false outside that range, which sends the caller to the outline
// font.
bool DosFont::DrawBoxGlyph(QImage& mask, char32_t cp) const {
  if (cp < 0x2500 || cp > 0x259F) return false;
  MaskPainter p(mask);
  const int w = m_cell.width();
  const int h = m_cell.height();
  // One pixel for a cell 16 high, two for 24 or 32.
  const int t = std::max(1, (h + 8) / 16);  // light line
  const int cx = w / 2;
  const int cy = h / 2;
  // In an 8 x 16 cell the centre column is 4, so a double vertical line takes columns 3 and 5 and
  // leaves 4 clear.
  const int g = t;  // offset of the two strokes of a double line from the centre

  if (cp >= 0x2580) {
    // Eighths of the cell, rounded to the nearest pixel: three eighths of 14 rows are 5.
    auto rows = [h](int eighths) { return (h * eighths + 4) / 8; };
    auto cols = [w](int eighths) { return (w * eighths + 4) / 8; };
    // Both halves split at the same pixel, so they meet without a gap or overlap when the size is
    // odd: with width 7 the left half takes 3 columns and the right half 4.
    const int hx = w / 2, hy = h / 2;
    switch (cp) {
      case 0x2580:
        p.Fill(0, 0, w, hy);
        break;
      case 0x2588:
        p.Fill(0, 0, w, h);
        break;
      case 0x258C:
        p.Fill(0, 0, hx, h);
        break;
      case 0x2590:
        p.Fill(hx, 0, w, h);
        break;
      case 0x2584:
        p.Fill(0, hy, w, h);
        break;
      case 0x2594:
        p.Fill(0, 0, w, rows(1));
        break;
      case 0x2595:
        p.Fill(w - cols(1), 0, w, h);
        break;
      case 0x2596:
        p.Fill(0, hy, hx, h);
        break;
      case 0x2597:
        p.Fill(hx, hy, w, h);
        break;
      case 0x2598:
        p.Fill(0, 0, hx, hy);
        break;
      case 0x259D:
        p.Fill(hx, 0, w, hy);
        break;
      case 0x2599:
        p.Fill(0, 0, hx, h);
        p.Fill(hx, hy, w, h);
        break;
      case 0x259A:
        p.Fill(0, 0, hx, hy);
        p.Fill(hx, hy, w, h);
        break;
      case 0x259B:
        p.Fill(0, 0, w, hy);
        p.Fill(0, hy, hx, h);
        break;
      case 0x259C:
        p.Fill(0, 0, w, hy);
        p.Fill(hx, hy, w, h);
        break;
      case 0x259E:
        p.Fill(hx, 0, w, hy);
        p.Fill(0, hy, hx, h);
        break;
      case 0x259F:
        p.Fill(hx, 0, w, hy);
        p.Fill(0, hy, w, h);
        break;
      case 0x2591:
      case 0x2592:
      case 0x2593:
        // Shades in units of the line width, with a period of two units so that
        // the pattern runs on unbroken from cell to cell.
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            // Numbers the units 0 and 1 in turn. Of each block of two by two units, the light
            // shade sets one, the medium shade two on a diagonal, and the dark shade three.
            const int xu = (x / t) & 1, yu = (y / t) & 1;
            bool on = false;
            if (cp == 0x2591) on = xu == 0 && yu == 0;
            if (cp == 0x2592) on = xu == yu;
            if (cp == 0x2593) on = !(xu == 1 && yu == 1);
            if (on) p.Set(x, y);
          }
        }
        break;
      default:
        // The low digit is the height in eighths, measured from the bottom: U+2583 in a cell 16
        // high fills the last 6 rows.
        if (cp >= 0x2581 && cp <= 0x2587) p.Fill(0, h - rows(static_cast<int>(cp - 0x2580)), w, h);
        // Here the width shrinks as the code grows: U+2589 is seven eighths wide, U+258F one
        // eighth.
        if (cp >= 0x2589 && cp <= 0x258F) p.Fill(0, 0, cols(static_cast<int>(0x2590 - cp)), h);
        break;
    }
    return true;
  }

  // The diagonals have no arms in the table. U+2573 fails neither test below and so gets both
  // lines.
  if (cp >= 0x2571 && cp <= 0x2573) {
    QPainter qp(&mask);
    qp.setRenderHint(QPainter::Antialiasing, true);
    qp.setPen(QPen(Qt::white, t));
    if (cp != 0x2572) qp.drawLine(QPointF(w, 0), QPointF(0, h));
    if (cp != 0x2571) qp.drawLine(QPointF(0, 0), QPointF(w, h));
    return true;
  }

  // The index stays below 128, because the block elements have already returned. Dashed lines come
  // out solid and rounded corners square, as their table entries are those of the plain shapes.
  const Arms a = kBoxArms[cp - 0x2500];
  auto thick = [t](int weight) { return weight == 2 ? 2 * t : t; };
  // A stroke of thickness `th` centred on `c` covers [c - th/2, c - th/2 + th).
  auto lo = [](int c, int th) { return c - th / 2; };
  auto hi = [](int c, int th) { return c - th / 2 + th; };

  // One arm. `low` is true for the arms that start at the low edge (left, up).
  // `along` is the centre on the arm's axis, `perp` the centre across it;
  // `pm`/`pp` are the perpendicular arms on the low/high side of the arm,
  // `opp` the opposite arm. Returns how far the arm reaches on its axis for a
  // stroke that must cover the join.
  auto reachOver = [&](bool low, int lineCentre, int th) {
    // Goes to the far edge of the crossing stroke, so a corner has no notch. With thickness 1 and
    // centre 8, an arm from the low edge ends before 9 and one from the high edge starts at 8.
    return low ? hi(lineCentre, th) : lo(lineCentre, th);
  };
  auto armReach = [&](bool low, int along, int pm, int pp, int opp, int side) {
    // side: 0 single stroke; -1 the stroke on the low side of a double; +1 high side.
    const int nearLine = low ? along - g : along + g;
    const int farLine = low ? along + g : along - g;
    if (side == 0) {
      const bool perpDouble = pm == 3 || pp == 3;
      const int perpTh =
          std::max(pm == 1 || pm == 2 ? thick(pm) : 0, pp == 1 || pp == 2 ? thick(pp) : 0);
      if (perpDouble) {
        // A single line with an opposite arm runs through the double line, so both halves meet at
        // the centre.
        if (opp) return along;
        // A double line passing on both sides stops the arm at its nearer stroke. If it leaves on
        // one side only, the arm goes on to the farther stroke and closes the corner.
        if (pm == 3 && pp == 3) return reachOver(low, nearLine, t);
        return reachOver(low, farLine, t);
      }
      if (perpTh) return reachOver(low, along, perpTh);
      return along;
    }
    // Each stroke of a double arm is ended by itself. In the double top right corner the lower
    // stroke has the down arm on its side and stops at the near line, while the upper one goes on
    // to the far line. In an 8 x 16 cell they end after columns 3 and 5, which leaves the inside
    // of the corner open.
    const int first = side < 0 ? pm : pp;   // the perpendicular arm on this stroke's side
    const int second = side < 0 ? pp : pm;  // the one across
    if (first == 3) return reachOver(low, nearLine, t);
    if (first == 1 || first == 2) return reachOver(low, along, thick(first));
    if (second == 3) return reachOver(low, farLine, t);
    if (second == 1 || second == 2) return reachOver(low, along, thick(second));
    return along;
  };

  auto horizontal = [&](bool left, int weight) {
    if (!weight) return;
    const int opp = left ? a.r : a.l;
    auto draw = [&](int rowCentre, int th, int side) {
      // For a horizontal arm the low side is up, so the up arm is passed first; the vertical arms
      // pass left first. The -1 and +1 below rely on this order.
      const int reach = armReach(left, cx, a.u, a.d, opp, side);
      if (left) {
        p.Fill(0, lo(rowCentre, th), reach, hi(rowCentre, th));
      } else {
        p.Fill(reach, lo(rowCentre, th), w, hi(rowCentre, th));
      }
    };
    if (weight == 3) {
      draw(cy - g, t, -1);
      draw(cy + g, t, +1);
    } else {
      draw(cy, thick(weight), 0);
    }
  };
  auto vertical = [&](bool up, int weight) {
    if (!weight) return;
    const int opp = up ? a.d : a.u;
    auto draw = [&](int colCentre, int th, int side) {
      const int reach = armReach(up, cy, a.l, a.r, opp, side);
      if (up) {
        p.Fill(lo(colCentre, th), 0, hi(colCentre, th), reach);
      } else {
        p.Fill(lo(colCentre, th), reach, hi(colCentre, th), h);
      }
    };
    if (weight == 3) {
      draw(cx - g, t, -1);
      draw(cx + g, t, +1);
    } else {
      draw(cx, thick(weight), 0);
    }
  };
  // The order of the arms does not matter: each only sets pixels to white, so overlaps at the
  // centre do no harm.
  horizontal(true, a.l);
  horizontal(false, a.r);
  vertical(true, a.u);
  vertical(false, a.d);
  return true;
}

QImage DosFont::RenderMask(char32_t cp) const {
  QImage mask(m_cell, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  // Space and no-break space stay fully transparent.
  if (cp == U' ' || cp == 0xA0) return mask;
  if (m_face && m_face->Owns(cp)) {
    // The PC's own face: every pixel opaque or clear, as the screen showed it.
    for (int y = 0; y < m_cell.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(mask.scanLine(y));
      for (int x = 0; x < m_cell.width(); ++x)
        if (m_face->Pixel(cp, x, y)) line[x] = 0xFFFFFFFFu;
    }
    return mask;
  }
  // Reached also with a console face loaded, for characters that face does not have.
  if (DrawBoxGlyph(mask, cp)) return mask;
  QPainter qp(&mask);
  qp.setRenderHint(QPainter::TextAntialiasing, true);
  qp.setFont(m_font);
  qp.setPen(Qt::white);
  const QString s = QString::fromUcs4(&cp, 1);
  const QFontMetricsF fm(m_font);
  const double adv = fm.horizontalAdvance(s);
  // Centres the character. One wider than the cell, say 10 pixels in 8, would start at -1; it is
  // moved to 0 and cut at the right edge.
  const double x = (m_cell.width() - adv) / 2.0;
  qp.setClipRect(QRect(QPoint(0, 0), m_cell));
  qp.drawText(QPointF(std::max(0.0, std::round(x)), m_baseline), s);
  return mask;
}

// The reference points into m_masks. Use it before asking for another byte, since that may insert
// into the container.
const QImage& DosFont::GlyphMask(unsigned char byte) {
  auto it = m_masks.find(byte);
  if (it == m_masks.end()) it = m_masks.insert(byte, RenderMask(GlyphOf(m_codePage, byte)));
  return *it;
}

// The key must stand for both character and colour, because on a hit the mask and `fg` are not
// looked at. Keys of the two callers are built differently, so they must not share a cache.
void DosFont::DrawMask(QPainter& painter, int x, int y, const QImage& mask, QColor fg,
                       QHash<quint64, QImage>& cache, quint64 key) {
  auto it = cache.find(key);
  if (it == cache.end()) {
    // A deep copy, so the white mask stays usable for other colours.
    QImage img = mask.copy();
    QPainter tp(&img);
    // SourceIn keeps the alpha of the mask and takes the colour from the fill, so smoothed edges
    // stay smooth.
    tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tp.fillRect(img.rect(), fg);
    // Painting has to be finished before the image is copied into the cache.
    tp.end();
    it = cache.insert(key, img);
  }
  painter.drawImage(x, y, *it);
}

void DosFont::DrawGlyph(QPainter& painter, int x, int y, unsigned char byte, QColor fg) {
  const char32_t cp = GlyphOf(m_codePage, byte);
  // Blank characters have no ink. The cell background is not painted here, so the caller has to
  // fill it.
  if (cp == U' ' || cp == 0xA0) return;
  DrawMask(painter, x, y, GlyphMask(byte), fg, m_tinted,
           (static_cast<quint64>(fg.rgba()) << 8) | byte);
}

void DosFont::DrawCharacter(QPainter& painter, int x, int y, char32_t cp, QColor fg) {
  // Values above U+10FFFF are not characters, and they would also spill into the colour bits of
  // the key below.
  if (cp == U' ' || cp == 0xA0 || cp > 0x10FFFF) return;
  auto it = m_charMasks.find(cp);
  if (it == m_charMasks.end()) it = m_charMasks.insert(cp, RenderMask(cp));
  // The code point needs 21 bits, so the 24 colour bits start above them and the two cannot
  // overlap.
  DrawMask(painter, x, y, *it, fg, m_tintedChars,
           (static_cast<quint64>(fg.rgba() & 0xFFFFFFu) << 21) | cp);
}

// As thick as a light box line, with the same thickness left free below it: row 14 of a 16-row
// cell, rows 20 and 21 of a 24-row one.
void DosFont::DrawUnderline(QPainter& painter, int x, int y, QColor fg) const {
  const int t = std::max(1, (m_cell.height() + 8) / 16);
  painter.fillRect(x, y + m_cell.height() - 2 * t, m_cell.width(), t, fg);
}

}  // namespace tazlon
