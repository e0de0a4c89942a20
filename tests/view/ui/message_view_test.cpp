// The message view on screen: the display font at its three sizes (screenshots
// of the CP 437 test card and the ANSI message of a real packet, written to
// the build tree), seams between cells, scrolling, marking and the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "core/codepage.h"
#include "packet/packet_reader.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "view/ui/message_view.h"
#include "view/ui/screen_painter.h"

using namespace tazlon;

namespace {

QString ShotDir() {
  const QString dir = QStringLiteral(TAZLON_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  return dir;
}

std::string TestCard() {
  return test::ReadFileBytes(std::filesystem::path(TAZLON_SOURCE_DIR) /
                             "tests/view/data/testcard.ans");
}

}  // namespace

class MessageViewTest : public QObject {
  Q_OBJECT

 private slots:
  // The test card at 12, 18 and 24: every double line, full block and shade
  // runs on from cell to cell with no pixel of another colour between.
  void testCardHasNoSeams_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("12") << 12;
    QTest::newRow("18") << 18;
    QTest::newRow("24") << 24;
  }
  void testCardHasNoSeams() {
    QFETCH(int, size);
    RenderOptions opt;
    opt.size = size;
    bool ansi = false;
    const QImage img = RenderText(TestCard(), opt, &ansi);
    QVERIFY(ansi);
    QVERIFY(img.save(ShotDir() + QStringLiteral("/testcard-%1.png").arg(size)));
    const QSize cell = DosFont::CellSizeFor(size);
    const int cw = cell.width(), ch = cell.height();
    QCOMPARE(img.width(), 80 * cw);
    const QRgb white = qRgb(255, 255, 255);
    // The strokes of the double lines as the face draws them: the rows of
    // "\xCD" and the columns of "\xBA" that run the whole cell.
    DosFont font(2, size);
    const QImage& across = font.GlyphMask(0xCD);
    const QImage& down = font.GlyphMask(0xBA);
    QList<int> rows, columns;
    for (int y = 0; y < ch; ++y) {
      bool full = true;
      for (int x = 0; x < cw; ++x) full = full && qAlpha(across.pixel(x, y)) > 0;
      if (full) rows.append(y);
    }
    for (int x = 0; x < cw; ++x) {
      bool full = true;
      for (int y = 0; y < ch; ++y) full = full && qAlpha(down.pixel(x, y)) > 0;
      if (full) columns.append(x);
    }
    QVERIFY(rows.size() >= 2 && columns.size() >= 2);
    // Row 0 is the top of the double frame: both strokes are unbroken from the
    // middle of the first cell to the middle of the last.
    for (int stroke : rows) {
      for (int x = cw; x < 79 * cw; ++x) {
        if (img.pixel(x, stroke) != white) {
          QFAIL(
              qPrintable(QStringLiteral("gap in the double line at x=%1 y=%2").arg(x).arg(stroke)));
        }
      }
    }
    // Column 0 from row 1 to row 20 is the left double frame: its outer stroke
    // is unbroken; the inner one opens only where a "\xCC" joins (rows 2 and 8).
    for (int y = ch; y < 21 * ch; ++y) {
      const int row = y / ch;
      for (int stroke : columns) {
        const bool inner = stroke > columns.first();
        if (inner && (row == 2 || row == 8)) continue;
        if (img.pixel(stroke, y) != white) {
          QFAIL(qPrintable(QStringLiteral("gap in the frame at x=%1 y=%2").arg(stroke).arg(y)));
        }
      }
    }
    // Rows 9 and 10 hold bars of full blocks, four cells per colour from
    // column 2: every pixel of a bar has the bar's colour, across both rows.
    for (int n = 1; n < 16; ++n) {
      const QColor want = ToQColor(AnsiColor(n % 8, n >= 8));
      for (int y = 9 * ch; y < 11 * ch; ++y) {
        for (int x = (2 + 4 * n) * cw; x < (6 + 4 * n) * cw; ++x) {
          if (img.pixel(x, y) != want.rgb()) {
            QFAIL(qPrintable(QStringLiteral("bar %1 broken at x=%2 y=%3").arg(n).arg(x).arg(y)));
          }
        }
      }
    }
    // The 50% shade (row 16, coloured on black) runs on from cell to cell:
    // each cell is drawn alike, half of it lit.
    const QRgb black = qRgb(0, 0, 0);
    int lit = 0;
    for (int y = 16 * ch; y < 17 * ch; ++y) {
      for (int x = 6 * cw; x < 65 * cw; ++x) {
        if ((img.pixel(x, y) != black) != (img.pixel(x + cw, y) != black)) {
          QFAIL(qPrintable(QStringLiteral("shade pattern broken at x=%1 y=%2").arg(x).arg(y)));
        }
        if (x < 7 * cw && img.pixel(x, y) != black) ++lit;
      }
    }
    QVERIFY(lit > cw * ch / 4 && lit < cw * ch * 3 / 4);
  }

  // The ANSI message of a real packet, drawn by the view at the three sizes.
  void ansiMessageOfPacket() {
    const std::string missing = test::MissingPrograms({"unzip"});
    QVERIFY2(missing.empty(), missing.c_str());
    test::TempDir dir;
    const std::string cmd = "unzip -o -q '" +
                            (test::TestDataDir() / "qwk-samples/ANSI_DEMO.QWK").string() +
                            "' -d '" + dir.path().string() + "'";
    QCOMPARE(test::RunCommand(cmd), 0);
    PacketTables tables;
    ReadOptions ro;
    ro.workDir = dir.path();
    test::ScriptedPrompter prompter;
    QCOMPARE(ReadPacket(tables, ro, prompter), 1);
    QVERIFY(tables.MessageCount() >= 1);
    QwkHeader header;
    std::string text;
    QVERIFY(FetchMessage(tables, 0, header, text) > 0);
    for (int size : {12, 18, 24}) {
      MessageView view;
      view.setDisplayFont(kCp437, size);
      view.resize(view.sizeForCells(80, 25));
      view.showText(text);
      QVERIFY(view.model().layout().ansi);
      const QImage shot = view.snapshot();
      QVERIFY(shot.save(ShotDir() + QStringLiteral("/ansi-demo-%1.png").arg(size)));
      // Something other than black was drawn in colour.
      bool colour = false;
      for (int y = 0; y < shot.height() && !colour; y += 2) {
        for (int x = 0; x < shot.width() && !colour; x += 2) {
          const QColor c = shot.pixelColor(x, y);
          colour = c.saturation() > 100 && c.value() > 100;
        }
      }
      QVERIFY(colour);
    }
    // The packet's ANSI file too.
    const std::string welcome = test::ReadFileBytes(dir.path() / "WELCOME.ANS");
    QVERIFY(RenderText(welcome, RenderOptions{}).save(ShotDir() + "/welcome.png"));
  }

  void scrollingAndNextUnread() {
    MessageView view;
    view.resize(view.sizeForCells(80, 10));
    QScrollBar bar(Qt::Vertical);
    view.attachScrollBar(&bar);
    QSignalSpy next(&view, &MessageView::nextUnreadRequested);
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\xE3";
    view.showText(text);
    QCOMPARE(bar.maximum(), 20);
    QVERIFY(bar.isEnabled());
    QVERIFY(view.runScrollCommand(193));  // page down
    QCOMPARE(view.model().firstLine(), 9);
    QCOMPARE(bar.value(), 9);
    QVERIFY(view.runScrollCommand(191));  // bottom
    QCOMPARE(view.model().firstLine(), 20);
    QVERIFY(!view.runScrollCommand(72));
    // Space pages down while it can, then asks for the next unread message.
    view.runScrollCommand(190);
    for (int i = 0; i < 4; ++i) QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(view.model().firstLine(), 27);
    QCOMPARE(next.count(), 1);
    // The scroll bar moves the view.
    bar.triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(view.model().firstLine(), 0);
    view.showText("short");
    QVERIFY(!bar.isEnabled());
  }

  void markingWithTheMouseAndCopying() {
    MessageView view;
    view.resize(view.sizeForCells(20, 5));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showText("caf\x82 au lait\xE3second line\xE3third");
    view.setMarkingMode(true);
    QVERIFY(view.markingMode());
    const QSize cell = view.cellSize();
    auto at = [&](int col, int row) { return QPoint(col * cell.width(), row * cell.height() + 2); };
    QTest::mousePress(&view, Qt::LeftButton, {}, at(2, 0));
    QTest::mouseMove(&view, at(1, 0));  // before the start: ignored
    QTest::mouseMove(&view, at(3, 2));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at(3, 2));
    QVERIFY(view.hasMarkedText());
    QVERIFY(!view.markingMode());
    const std::string marked = view.markedText();
    QCOMPARE(QByteArray::fromStdString(marked),
             QByteArray("f\x82 au lait        \r\nsecond line         \r\nthi"));
    HeaderFields fields;
    const ClipboardAction a =
        view.copyToClipboard(ClipKind::CopyMarked, fields, MessageSource{}, kCp437);
    QVERIFY(a.replace);
    QVERIFY(!view.hasMarkedText());
    QCOMPARE(QApplication::clipboard()->text(),
             QString::fromUtf8("f\u00e9 au lait        \r\nsecond line         \r\nthi"));
    // Appending the whole message keeps what was there.
    view.copyToClipboard(ClipKind::AppendMessage, fields, MessageSource{"BBS", "B"}, kCp437);
    QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("f\u00e9 au lait")));
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("second line\r\nthird")));
  }

  void logoWhenEmptyAndCodePages() {
    MessageView view;
    view.resize(600, 400);
    const QImage empty = view.snapshot();
    QVERIFY(empty.save(ShotDir() + "/logo.png"));
    QVERIFY(empty.pixel(300, 200) != empty.pixel(2, 2) ||
            empty.pixel(300, 120) != empty.pixel(2, 2) ||
            empty.pixel(200, 150) != empty.pixel(2, 2));
    // Every display code page draws its glyphs: the Mac face shows 0x8E as é.
    for (int cp : {kCp860, kCp850, kCp437, kCpMac, kCpWindows}) {
      DosFont font(cp, 12);
      QCOMPARE(font.cellSize(), QSize(8, 16));
      const QImage mask = font.GlyphMask(0x8E);
      bool inked = false;
      for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) inked = inked || qAlpha(mask.pixel(x, y)) > 0;
      }
      QVERIFY2(inked, qPrintable(QString::number(cp)));
    }
  }
};

QTEST_MAIN(MessageViewTest)
#include "message_view_test.moc"
