/*
 * Prints messages in two stages: PaintPages draws the laid-out lines into a temporary PDF, then a
 * PrinterPort hands the finished file on. PrintMessages drives the order: the port's Choose fills
 * in the printer, the pages are painted with the chosen paper, and Submit runs only when all of
 * them are done and nothing was cancelled. A cancelled or failed painting therefore sends nothing
 * to the printer. The previews call the same PaintPages, so screen and paper share one layout.
 * While painting, events are processed between pages, which is how Cancel gets through.
 */
#include "search/ui/print_message.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "core/prompter.h"
#include "view/ui/dos_font.h"

namespace tazlon {
namespace {

constexpr const char* kCantPrint = "Can't print message";
constexpr const char* kCantStart = "Unable to start print job";
constexpr double kLargestPointSize = 12;

QString ToQString(const PrintLine& line) {
  // A code point above U+FFFF becomes two QChars, so columns must be counted in the PrintLine, not
  // in the QString.
  return QString::fromUcs4(line.data(), static_cast<qsizetype>(line.size()));
}

// The face the lines are drawn in: the display font's with "PrintFnt", the
// system's fixed face otherwise. Either holds the DOS glyphs (box and block
// characters, accents) through Unicode.
QFont PrintFace(const std::vector<PrintItem>& items, const PrintSettings& settings) {
  QString family;
  if (settings.displayFont) {
    // One face serves the whole job: the first item's code page decides, and 2 stands in for an
    // empty list.
    const int cp = items.empty() ? 2 : items.front().glyphCodePage;
    // Only the family is taken; PaintPages sets the size from the paper's width.
    family = DosFont(cp, settings.viewFont).family();
  } else {
    family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  }
  QFont font(family);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // Kerning would shift characters off the columns that PaintPages computes from one cell width.
  font.setKerning(false);
  return font;
}

// The modeless cancel dialog; Cancel (or Escape, or its close box) marks the
// job cancelled and the page loop stops at the next page. The dialog stays
// until the job's end removes it.
class CancelDialog : public QDialog {
 public:
  explicit CancelDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ABORTDLG"));
    setWindowTitle(QStringLiteral("Tazlon"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Printing  Message"), this);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
  }
  bool cancelled() const { return m_cancelled; }

 protected:
  // Doesn't call QDialog::reject, which would hide the dialog. Escape and the close box both end
  // up here.
  void reject() override { m_cancelled = true; }

 private:
  bool m_cancelled = false;
};

}  // namespace

// --- Ports ---------------------------------------------------------------------------

bool PrinterPort::Choose(QPrinter& printer, QWidget* parent,
                         const std::function<void(QPrinter&)>& preview) {
  // The dialog works on the caller's printer, so an accepted choice is found there afterwards.
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  // Print preview from the dialog, with the printer and paper chosen so far.
  if (preview) {
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
      // ActionRole keeps the button from accepting or rejecting the print dialog, which stays open
      // behind the preview.
      QPushButton* button =
          box->addButton(QObject::tr("Pre&view..."), QDialogButtonBox::ActionRole);
      button->setObjectName(QStringLiteral("preview"));
      QObject::connect(button, &QPushButton::clicked, &dialog, [&] {
        // The dialog writes its choices into the printer only on accept:
        // preview on a copy of the paper settings.
        QPrinter shown(QPrinter::HighResolution);
        shown.setPageLayout(printer.pageLayout());
        preview(shown);
      });
    }
  }
  return dialog.exec() == QDialog::Accepted;
}

QString PrinterPort::TempDirectory() const {
  return QDir::tempPath();
}

bool PrinterPort::Submit(const QPrinter& printer, const QString& pdf, QString& error) {
  // A file name set in the printer means "print to file"; otherwise the PDF goes to the lp
  // command. On failure `error` holds the text for the message box.
  const QString file = printer.outputFileName();
  if (!file.isEmpty()) {
    // Print to file: the finished document replaces the file chosen.
    QFile::remove(file);
    if (!QFile::copy(pdf, file)) {
      error = file;
      return false;
    }
    return true;
  }
  const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
  if (lp.isEmpty()) {
    error = QStringLiteral("lp (CUPS) is not installed");
    return false;
  }
  // For two copies on a printer "laser" the call is: lp -d laser -n 2 -t Tazlon -- file.pdf.
  // Without a printer name -d is left out and lp picks its default; "--" ends the options, so the
  // path can't be read as one.
  QStringList args;
  if (!printer.printerName().isEmpty()) args << QStringLiteral("-d") << printer.printerName();
  args << QStringLiteral("-n") << QString::number(std::max(printer.copyCount(), 1))
       << QStringLiteral("-t") << QStringLiteral("Tazlon") << QStringLiteral("--") << pdf;
  QProcess process;
  process.start(lp, args);
  // Blocks for at most 60 seconds. An lp that can't be started also fails here, as waitForFinished
  // then returns false.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // When lp wrote nothing, the printer's name is what the user gets to see.
    if (error.isEmpty()) error = printer.printerName();
    return false;
  }
  return true;
}

PdfFilePort::PdfFilePort(QString file, QString tempDirectory)
    : m_file(std::move(file)), m_tempDirectory(std::move(tempDirectory)) {}

bool PdfFilePort::Choose(QPrinter& printer, QWidget*, const std::function<void(QPrinter&)>&) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  // Setting the file name makes PrinterPort::Submit take its copy branch, so lp isn't used.
  printer.setOutputFileName(m_file);
  printer.setPageSize(QPageSize(QPageSize::A4));
  return true;
}

QString PdfFilePort::TempDirectory() const {
  return m_tempDirectory.isEmpty() ? PrinterPort::TempDirectory() : m_tempDirectory;
}

bool PdfFilePort::Submit(const QPrinter& printer, const QString& pdf, QString& error) {
  // Counts attempts, whether or not the copy succeeds.
  ++m_submitted;
  return PrinterPort::Submit(printer, pdf, error);
}

// --- Pages ---------------------------------------------------------------------------

PaintResult PaintPages(QPrinter& printer, const std::vector<PrintItem>& items,
                       const PrintSettings& settings,
                       const std::function<bool(int page, int pages)>& keepGoing) {
  PaintResult result;
  QPainter painter;
  // With started still false the caller can tell a job that never began from a page that failed.
  if (!painter.begin(&printer)) return result;
  result.started = true;

  // In device pixels at the printer's resolution, the same unit as the font metrics below, which
  // are taken for this printer.
  const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
  // The size at which 80 columns fill the printable width, at most 12 points.
  QFont font = PrintFace(items, settings);
  font.setPointSizeF(kLargestPointSize);
  const double advance12 = QFontMetricsF(font, &printer).horizontalAdvance(QLatin1Char('M'));
  if (advance12 > 0) {
    // The width is measured at 12 points and scaled: with 4700 pixels and an M of 100, 12 x 4700 /
    // (80 x 100) is 7.05, rounded down to 7.0. Rounding down keeps the 80 columns within the
    // paper; a width giving 13.5 stays at 12.
    const double fit = kLargestPointSize * area.width() / (kPrintColumns * advance12);
    font.setPointSizeF(std::min(kLargestPointSize, std::floor(fit * 10) / 10));
  }
  painter.setFont(font);
  const QFontMetricsF fm(font, &printer);
  // Measured again at the final size; every column position is a multiple of this.
  const double cell = fm.horizontalAdvance(QLatin1Char('M'));
  const double lineHeight = fm.lineSpacing();
  result.pointSize = font.pointSizeF();
  result.linesPerPage = LinesPerPage(area.height(), lineHeight);

  const std::vector<PrintLine> lines = PrintLines(items, kPrintColumns);
  // 130 lines at 65 a page start at 0 and 65, so two pages. No lines still give one start, and a
  // page with just its number.
  const std::vector<std::size_t> starts = PageStarts(lines.size(), result.linesPerPage);
  const int pages = static_cast<int>(starts.size());
  painter.setPen(Qt::black);

  // Runs of characters the face has are drawn as one text; any other
  // character on its own in its column, so a glyph from a fallback face
  // moves nothing after it.
  auto drawLine = [&](const PrintLine& line, double baseline) {
    // In a line of five characters whose third the face lacks, flush(2) draws the first two at
    // column 0, the third goes alone at column 2, and the last two are drawn from column 3.
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
      if (end > runStart) {
        painter.drawText(QPointF(static_cast<double>(runStart) * cell, baseline),
                         ToQString(line.substr(runStart, end - runStart)));
      }
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (fm.inFontUcs4(line[i])) continue;
      flush(i);
      painter.drawText(QPointF(static_cast<double>(i) * cell, baseline),
                       ToQString(PrintLine(1, line[i])));
      runStart = i + 1;
    }
    flush(line.size());
  };

  for (int page = 0; page < pages; ++page) {
    // The painter opens on the first page, so a new one is asked for only from the second on.
    if (page > 0 && !printer.newPage()) {
      result.pageFailed = true;
      break;
    }
    const std::size_t first = starts[static_cast<std::size_t>(page)];
    // The last page may hold fewer lines than linesPerPage.
    const std::size_t end =
        std::min(lines.size(), first + static_cast<std::size_t>(result.linesPerPage));
    for (std::size_t i = first; i < end; ++i) {
      if (lines[i].empty()) continue;  // an empty line keeps its place
      const double top = static_cast<double>(i - first) * lineHeight;
      // drawText takes the baseline, hence the ascent added to the row's top.
      drawLine(lines[i], top + fm.ascent());
    }
    const QString footer = QString::fromStdString(PageFooter(page + 1, pages));
    // The row just below the last text line, which LinesPerPage left free by subtracting one.
    const double footerTop = result.linesPerPage * lineHeight;
    painter.drawText(
        QPointF((area.width() - fm.horizontalAdvance(footer)) / 2, footerTop + fm.ascent()),
        footer);
    // Counts finished pages, so after a failed newPage the failing page is this number plus one.
    result.pages = page + 1;
    // Asked between pages and not after the last one, so a one-page job never calls it.
    if (page + 1 < pages && keepGoing && !keepGoing(page + 1, pages)) {
      result.stopped = true;
      break;
    }
  }
  painter.end();
  return result;
}

// --- The command ---------------------------------------------------------------------

void PreviewMessages(QWidget* parent, const std::vector<PrintItem>& items,
                     const PrintSettings& settings) {
  QPrintPreviewDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Tazlon"));
  // The preview can ask for painting more than once, for example after a change of paper; each
  // time the lines are laid out and the font fitted anew for the printer it passes.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&](QPrinter* printer) { PaintPages(*printer, items, settings); });
  dialog.exec();
}

PrintResult PrintMessages(QWidget* parent, const std::vector<PrintItem>& items,
                          const PrintSettings& settings, Prompter& prompter, PrinterPort* port) {
  // Used when the caller brings no port; it lives to the end of the function, past Submit.
  PrinterPort ownPort;
  if (!port) port = &ownPort;

  QPrinter chosen(QPrinter::HighResolution);
  chosen.setDocName(QStringLiteral("Tazlon"));
  const bool accepted = port->Choose(chosen, parent, [&](QPrinter& printer) {
    // Previews on the printer that Choose passes in, not on `chosen`, which the open dialog hasn't
    // filled in yet.
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Tazlon"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* p) { PaintPages(*p, items, settings); });
    dialog.exec();
  });
  if (!accepted) return PrintResult::Cancelled;
  if (!chosen.isValid()) {
    prompter.ErrorBox(kCantPrint, {});
    return PrintResult::Failed;
  }

  // The pages go into a temporary PDF of the chosen paper; it is removed
  // whatever happens (QTemporaryFile), once handed on or cancelled.
  QTemporaryFile pdf(QDir(port->TempDirectory()).filePath(QStringLiteral("tazlon-XXXXXX.pdf")));
  if (!pdf.open()) {
    prompter.ErrorBoxPath(kCantStart, std::filesystem::path(pdf.fileName().toStdString()));
    return PrintResult::Failed;
  }
  // Closing keeps the name reserved and lets the job write to the file. The QTemporaryFile object
  // must outlive Submit, since its destructor deletes the file.
  pdf.close();
  QPrinter job(QPrinter::HighResolution);
  job.setOutputFormat(QPrinter::PdfFormat);
  job.setOutputFileName(pdf.fileName());
  // `job` gets only the paper from `chosen`; printer name, copies and output file are read from
  // `chosen` in Submit.
  job.setPageLayout(chosen.pageLayout());
  job.setDocName(QStringLiteral("Tazlon"));
  job.setCreator(QStringLiteral("Tazlon"));

  // Events are processed during the job, so the parent may be deleted meanwhile; the QPointer then
  // turns null.
  QPointer<QWidget> owner(parent);
  // The cancel dialog belongs to no widget: a disabled owner would disable
  // its Cancel button too. It stays above the owner's window.
  QPointer<CancelDialog> dialog = new CancelDialog(nullptr);
  if (parent) {
    // winId creates the native window, without which windowHandle() would be null below.
    dialog->winId();
    if (QWidget* window = parent->window(); window && window->windowHandle()) {
      dialog->windowHandle()->setTransientParent(window->windowHandle());
      dialog->adjustSize();
      dialog->move(window->geometry().center() - dialog->rect().center());
    }
  }
  dialog->show();
  // Keeps the user from starting another command in the owner while events are processed.
  if (owner) owner->setEnabled(false);
  // Undoes both steps on every return below. Deleting a null dialog does nothing, so one that is
  // already gone needs no check.
  struct Restore {
    QPointer<QWidget> owner;
    QPointer<CancelDialog> dialog;
    ~Restore() {
      if (owner) owner->setEnabled(true);
      delete dialog.data();
    }
  } restore{owner, dialog};
  // A dialog gone with its owner counts as Cancel.
  auto cancelled = [&dialog] { return !dialog || dialog->cancelled(); };

  // Gives the dialog a chance to appear before the first page is painted.
  QCoreApplication::processEvents();
  const PaintResult painted = PaintPages(job, items, settings, [&](int, int) {
    QCoreApplication::processEvents();
    return !cancelled();
  });
  // Picks up a Cancel clicked during the last page, after which the callback isn't asked; the
  // check before Submit then sees it.
  QCoreApplication::processEvents();
  if (!painted.started) {
    prompter.ErrorBox(kCantStart, {});
    return PrintResult::Failed;
  }
  if (painted.pageFailed) {
    // With two pages finished the message names page 3.
    prompter.ErrorBox(kCantPrint, "page " + std::to_string(painted.pages + 1) + " could not end");
    return PrintResult::Failed;
  }
  if (cancelled() || painted.stopped) return PrintResult::Aborted;

  QString error;
  if (!port->Submit(chosen, pdf.fileName(), error)) {
    // The file printed to, or what lp said (either in UTF-8).
    prompter.ErrorBoxPath(kCantStart, std::filesystem::path(error.toStdString()));
    return PrintResult::Failed;
  }
  return PrintResult::Printed;
}

}  // namespace tazlon
