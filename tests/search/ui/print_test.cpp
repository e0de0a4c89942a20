// Printing through the printer port into PDF, read back with poppler's
// pdftotext and pdfinfo: the header and the 80-column text on the page, long
// lines wrapped, the DOS glyphs as text, the page count, Cancel while
// printing, a printer that cannot take the job, and tazlon-tool print giving
// the reader's pages.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "packet/packet_reader.h"
#include "packet/packet_tables.h"
#include "search/ui/print_commands.h"
#include "search/ui/print_message.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "view/ui/header_panel.h"
#include "view/ui/message_display.h"
#include "view/ui/message_view.h"

using namespace tazlon;
namespace fs = std::filesystem;

namespace {

PrintItem Item(std::string text) {
  PrintItem item;
  item.fields.from = "SYSOP                    ";
  item.fields.to = "ALL                      ";
  item.fields.subject = "Menu                     ";
  item.fields.area = "General       ";
  item.fields.dateTime = "12/16/26 19:30";
  item.source.bbsName = "Cafe BBS";
  item.text = std::move(text);
  return item;
}

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\xE3";
  return text;
}

// What a poppler tool prints about `pdf`; the test fails when the tool is missing.
std::string Poppler(const std::string& command, const fs::path& pdf, const fs::path& scratch) {
  const std::string missing = test::MissingPrograms({"pdftotext", "pdfinfo"});
  if (!missing.empty()) {
    QTest::qFail(missing.c_str(), __FILE__, __LINE__);
    return {};
  }
  const fs::path out = scratch / "poppler.txt";
  if (test::RunCommand(command + " " + test::Quoted(pdf) + " " +
                       (command.rfind("pdfinfo", 0) == 0 ? "> " : "") + test::Quoted(out)) != 0) {
    return {};
  }
  return test::ReadFileBytes(out);
}

int PageCount(const fs::path& pdf, const fs::path& scratch) {
  const QString info = QString::fromStdString(Poppler("pdfinfo", pdf, scratch));
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList TextLines(const fs::path& pdf, const fs::path& scratch) {
  return QString::fromStdString(Poppler("pdftotext -layout", pdf, scratch)).split(u'\n');
}

bool DirEmpty(const fs::path& dir) {
  return fs::is_empty(dir);
}

}  // namespace

class PrintTest : public QObject {
  Q_OBJECT

 private slots:
  void printsHeaderAndTextIn80Columns() {
    test::TempDir dir;
    fs::create_directory(dir / "tmp");
    const fs::path pdf = dir / "out.pdf";
    PdfFilePort port(QString::fromStdString(pdf.string()),
                     QString::fromStdString((dir / "tmp").string()));
    test::ScriptedPrompter prompter;
    const std::string text = "Un caf\x82 \xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB\xE3" +
                             std::string(80, 'a') + std::string(40, 'b') + "\xE3" + "end\xE3";
    QCOMPARE(PrintMessages(nullptr, {Item(text)}, {}, prompter, &port), PrintResult::Printed);
    QCOMPARE(port.submitted(), 1);
    QVERIFY(prompter.boxes().empty());
    QVERIFY(DirEmpty(dir / "tmp"));  // the temporary PDF is gone

    QStringList lines = TextLines(pdf, dir.path());
    for (QString& l : lines) l = l.trimmed();
    QVERIFY2(lines.contains(QStringLiteral("------------------------>8============ Cafe BBS - "
                                           "12/16/26 19:30")),
             qPrintable(lines.join(u'\n')));
    QVERIFY(lines.contains(QStringLiteral("From: SYSOP                      To: ALL")));
    QVERIFY(lines.contains(QStringLiteral("Subj: Menu                       Area: General")));
    // CP 437 0x82 is "é"; box and block characters come out as themselves.
    QVERIFY(lines.contains(QString::fromUtf8("Un café ╔══╗ ░▒▓█")));
    // 120 columns: 80 on one line, the rest on the next.
    QVERIFY(lines.contains(QString(80, u'a')));
    QVERIFY(lines.contains(QString(40, u'b')));
    QVERIFY(lines.contains(QStringLiteral("end")));
    QVERIFY(lines.contains(QStringLiteral("Page 1 of 1")));

    // Every word lies on the page: 80 columns fit its width.
    const QString boxes = QString::fromStdString(Poppler("pdftotext -bbox", pdf, dir.path()));
    const QRegularExpressionMatch page =
        QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\"")).match(boxes);
    QVERIFY(page.hasMatch());
    const double width = page.captured(1).toDouble();
    double widest = 0;
    auto words = QRegularExpression(QStringLiteral("xMax=\"([\\d.]+)\"")).globalMatch(boxes);
    while (words.hasNext()) widest = std::max(widest, words.next().captured(1).toDouble());
    QVERIFY(widest > width / 2);  // not a tiny font in a corner
    QVERIFY2(widest <= width, qPrintable(QString::number(widest)));
  }

  void longMessagesFillPages() {
    test::TempDir dir;
    const fs::path pdf = dir / "long.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    // 130 lines and the 5 header lines.
    const PaintResult r = PaintPages(printer, {Item(Lines(130))}, {});
    QVERIFY(r.started && !r.pageFailed && !r.stopped);
    QVERIFY(r.pointSize >= 6 && r.pointSize <= 12);
    QVERIFY(r.linesPerPage >= 40 && r.linesPerPage < 135);
    const int pages = (135 + r.linesPerPage - 1) / r.linesPerPage;
    QCOMPARE(r.pages, pages);
    QCOMPARE(PageCount(pdf, dir.path()), pages);
    const QStringList lines = TextLines(pdf, dir.path());
    QVERIFY(lines.filter(QStringLiteral("line 130")).size() == 1);
    QVERIFY(lines.filter(QStringLiteral("Page %1 of %1").arg(pages)).size() == 1);
  }

  void cancelWhilePrintingSendsNothing() {
    test::TempDir dir;
    fs::create_directory(dir / "tmp");
    const fs::path pdf = dir / "never.pdf";
    PdfFilePort port(QString::fromStdString(pdf.string()),
                     QString::fromStdString((dir / "tmp").string()));
    test::ScriptedPrompter prompter;
    QWidget window;
    window.show();
    bool sawDisabled = false, sawDialog = false;
    // The first events taken while the pages are drawn: press Cancel.
    QTimer::singleShot(0, this, [&] {
      sawDisabled = !window.isEnabled();
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != QLatin1String("ABORTDLG") || !w->isVisible()) continue;
        sawDialog =
            w->windowTitle() == QLatin1String("Tazlon") && w->findChildren<QLabel*>().value(0) &&
            w->findChildren<QLabel*>().value(0)->text() == QLatin1String("Printing  Message");
        if (auto* cancel = w->findChild<QPushButton*>(QStringLiteral("cancel"))) cancel->click();
      }
    });
    QCOMPARE(PrintMessages(&window, {Item(Lines(300))}, {}, prompter, &port), PrintResult::Aborted);
    QVERIFY(sawDisabled);
    QVERIFY(sawDialog);
    QCOMPARE(port.submitted(), 0);
    QVERIFY(!fs::exists(pdf));
    QVERIFY(DirEmpty(dir / "tmp"));
    QVERIFY(prompter.boxes().empty());
    QVERIFY(window.isEnabled());
    // No cancel dialog is left behind, of this job or the ones before.
    for (QWidget* w : QApplication::topLevelWidgets())
      QVERIFY(w->objectName() != QLatin1String("ABORTDLG"));
  }

  void aJobThePrinterRefusesIsReported() {
    test::TempDir dir;
    fs::create_directory(dir / "tmp");
    // "Print to file" into a directory that does not exist; the box names the
    // file with all its letters.
    const fs::path pdf = dir / "Relat\xC3\xB3rio \xC3\xB1" / "out.pdf";
    PdfFilePort port(QString::fromStdString(pdf.string()),
                     QString::fromStdString((dir / "tmp").string()));
    test::ScriptedPrompter prompter;
    QCOMPARE(PrintMessages(nullptr, {Item("x")}, {}, prompter, &port), PrintResult::Failed);
    QCOMPARE(prompter.errors(),
             std::vector<std::string>{"Unable to start print job" + pdf.string()});
    QVERIFY(prompter.boxes()[0].utf8);
    QVERIFY(DirEmpty(dir / "tmp"));
  }

  // The reader's pages for a shown message and tazlon-tool print's for the
  // same message of the same packet are the same text.
  void toolPrintsWhatTheReaderPrints() {
    test::TempDir dir;
    const fs::path packet = dir / "packet";
    fs::create_directory(packet);
    test::QwkPacketSpec p;
    p.bbsName = "Caf\x82 Board";
    p.conferences = {{0, "Main Board"}, {3, "Programmers"}};
    test::QwkMessageSpec m;
    m.conference = 3;
    m.number = "7";
    m.from = "JOS\x90";
    m.to = "ALL";
    m.subject = "Caf\x82 menu";
    m.text = "\xC9\xCD\xBB caf\x82\xE3" + std::string(100, 'x') + "\xE3" + Lines(70);
    p.messages = {test::QwkMessageSpec{}, m};
    p.WriteTo(packet);

    // The reader: the message shown, then Print.
    test::ScriptedPrompter prompter;
    PacketTables tables;
    ReadOptions read;
    read.workDir = packet;
    QVERIFY(ReadPacket(tables, read, prompter));
    MessageView view;
    HeaderPanel panel;
    MessageDisplay display(view, panel);
    DisplayOptions opt;
    opt.beep = false;
    QVERIFY(display.ShowMessage(tables, -1 - 1, 0, opt));
    MessageSource source;
    source.bbsName = tables.facts.bbsName;
    source.bbsId = tables.facts.bbsId;
    const fs::path reader = dir / "reader.pdf";
    PdfFilePort port(QString::fromStdString(reader.string()));
    QCOMPARE(PrintMessages(nullptr, {ShownPrintItem(display, view, source, 2, 2, &tables)}, {},
                           prompter, &port),
             PrintResult::Printed);

    const fs::path tool = dir / "tool.pdf";
    const test::ToolOutput r = test::RunTool(
        "print " + test::Quoted(packet) + " --message 1 --pdf " + test::Quoted(tool), dir.path());
    QVERIFY2(r.status == 0, r.err.c_str());
    const QStringList fromReader = TextLines(reader, dir.path());
    QVERIFY(fromReader.filter(QString::fromUtf8("╔═╗ café")).size() == 1);
    QVERIFY(fromReader.filter(QString::fromUtf8("Subj: Café menu")).size() == 1);
    QCOMPARE(TextLines(tool, dir.path()), fromReader);
    QCOMPARE(PageCount(tool, dir.path()), 2);

    // A message the packet does not hold, and no output file named.
    QCOMPARE(test::RunTool("print " + test::Quoted(packet) + " --message 9 --pdf " +
                               test::Quoted(dir / "none.pdf"),
                           dir.path())
                 .status,
             1);
    QVERIFY(!fs::exists(dir / "none.pdf"));
    QCOMPARE(test::RunTool("print " + test::Quoted(packet) + " --message 1", dir.path()).status, 2);
  }
};

QTEST_MAIN(PrintTest)
#include "print_test.moc"
