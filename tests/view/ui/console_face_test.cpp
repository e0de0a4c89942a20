// The display face is the PC's own: a CP 437 text rendered by the view
// matches the console face's bitmaps pixel for pixel, read from the PSF files
// console-setup-linux installs. Also the PSF and gzip readers over damaged
// files.
#include <QTest>
#include <filesystem>

#include "core/codepage.h"
#include "core/cp1252.h"
#include "view/ui/dos_font.h"
#include "view/ui/psf_face.h"
#include "view/ui/screen_painter.h"

namespace tazlon {

class ConsoleFaceTest : public QObject {
  Q_OBJECT

 private slots:
  void textMatchesTheFaceBitmaps_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("file");
    QTest::newRow("12") << 12 << QStringLiteral("Uni2-VGA16.psf.gz");
    QTest::newRow("18") << 18 << QStringLiteral("Uni2-Terminus24x12.psf.gz");
    QTest::newRow("24") << 24 << QStringLiteral("Uni2-VGA32x16.psf.gz");
  }
  void textMatchesTheFaceBitmaps() {
    QFETCH(int, size);
    QFETCH(QString, file);
    const std::filesystem::path path = ConsoleFontDir() / file.toStdString();
    QVERIFY2(std::filesystem::exists(path),
             "the console faces are missing: install console-setup-linux (scripts/dev.sh)");
    const std::unique_ptr<PsfFace> face = PsfFace::Load(path);
    QVERIFY(face);
    DosFont font(2, size);
    QCOMPARE(font.consoleFace(), file);
    QCOMPARE(QSize(face->width(), face->height()), font.cellSize());

    // Letters, digits, accented letters, single box lines, blocks and shades.
    const std::string text =
        "Tazlon 1.0: Gr\x81\xE1"
        "e, caf\x82, \xA5o\xA4o \x9C\x9D \xDA\xC4\xC2\xBF \xB3\xC5\xB3 "
        "\xB0\xB1\xB2\xDB\xDC\xDF";
    RenderOptions opt;
    opt.size = size;
    const QImage img = RenderText(text, opt);
    const QRgb fg = ToQColor(opt.colors.text).rgb();
    const QRgb bg = ToQColor(opt.colors.background).rgb();
    const int cw = face->width(), ch = face->height();
    int compared = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char32_t cp = GlyphOf(2, static_cast<unsigned char>(text[i]));
      if (!face->Owns(cp)) continue;
      ++compared;
      for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
          const QRgb want = face->Pixel(cp, x, y) ? fg : bg;
          const QRgb got = img.pixel(static_cast<int>(i) * cw + x, y);
          if (got != want) {
            QFAIL(qPrintable(QStringLiteral("byte %1 (U+%2) differs at %3,%4")
                                 .arg(static_cast<unsigned char>(text[i]), 2, 16)
                                 .arg(static_cast<unsigned>(cp), 4, 16)
                                 .arg(x)
                                 .arg(y)));
          }
        }
      }
    }
    QVERIFY2(compared >= static_cast<int>(text.size()) - 4,
             qPrintable(QStringLiteral("%1 of %2 compared").arg(compared).arg(text.size())));
  }

  // A UTF-8 message shows its letters, one cell each, from the console face
  // where it has them: Cyrillic, Greek and accented letters are drawn (not
  // "?"), and a letter after an emoji sits in the next cell.
  void utf8TextDrawsItsLetters() {
    const std::unique_ptr<PsfFace> face = PsfFace::Load(ConsoleFontDir() / "Uni2-VGA16.psf.gz");
    QVERIFY2(face, "the console faces are missing: install console-setup-linux (scripts/dev.sh)");
    const std::u32string letters = U"Жж Ωλ é😀Ё";
    std::string text;
    for (char32_t c : letters) AppendUtf8(text, c);
    RenderOptions opt;
    opt.utf8 = true;
    const QImage img = RenderText(text, opt);
    const QRgb fg = ToQColor(opt.colors.text).rgb();
    const QRgb bg = ToQColor(opt.colors.background).rgb();
    auto cellMatches = [&](int column, char32_t cp) {
      for (int y = 0; y < face->height(); ++y)
        for (int x = 0; x < face->width(); ++x)
          if (img.pixel(column * face->width() + x, y) != (face->Pixel(cp, x, y) ? fg : bg))
            return false;
      return true;
    };
    int compared = 0;
    for (int column = 0; column < static_cast<int>(letters.size()); ++column) {
      const char32_t cp = letters[static_cast<std::size_t>(column)];
      if (cp == U' ' || !face->Owns(cp)) continue;
      ++compared;
      QVERIFY2(cellMatches(column, cp), qPrintable(QStringLiteral("column %1").arg(column)));
      QVERIFY(!cellMatches(column, U'?'));
    }
    QCOMPARE(compared, 6);
    // The same bytes as a CP 437 text are bytes: no Cyrillic there.
    opt.utf8 = false;
    QVERIFY(RenderText(text, opt) != img);
  }

  void damagedFilesAreNoFace() {
    const std::string good = [] {
      std::string s("\x36\x04\x00\x02", 4);  // PSF 1, 256 glyphs of 2 rows, no table
      s += std::string(512, '\x55');
      return s;
    }();
    QVERIFY(PsfFace::FromBytes(good));
    QVERIFY(PsfFace::FromBytes(good)->Pixel(U'A', 1, 0));
    QVERIFY(!PsfFace::FromBytes(good.substr(0, 300)));
    QVERIFY(!PsfFace::FromBytes(""));
    QVERIFY(!PsfFace::FromBytes(std::string("\x72\xB5\x4A\x86", 4) + std::string(28, '\xFF')));
    QVERIFY(!PsfFace::FromBytes(std::string("\x1F\x8B\x08\x00", 4) + std::string(20, '\0')));
    QCOMPARE(Gunzip(std::string("\x1F\x8B\x08\x08", 4) + std::string(20, 'x'), 1000),
             std::string());
  }
};

}  // namespace tazlon

QTEST_MAIN(tazlon::ConsoleFaceTest)
#include "console_face_test.moc"
