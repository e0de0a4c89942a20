// Printing messages: the print dialog, the small cancel dialog, the pages.
//
// The pages are drawn into a temporary PDF first and handed to the printer
// only when the document is complete: cancelling a Qt print job does not stop
// the pages already given to CUPS, so a cancelled job simply deletes its
// file and nothing reaches the printer. "Print to file" (PDF) gets the same
// file, moved where the user chose.
//
// Each line is drawn in a monospaced face at the size that fits 80 columns
// on the page (at most 12 points), every character in its own column: the
// text's bytes with the DOS glyphs of the display code page, as the message
// view shows them, so accents, box and block characters print as they look
// on the screen and stay searchable text in the PDF. Every page ends with
// its number ("Page 2 of 3").
//
// Entry points:
//   PrintMessages  - the whole command for any list of messages (the reader's
//                    Print and the folder browser's);
//   PreviewMessages - the same pages in Qt's print preview;
//   PaintPages     - the pages alone, drawn on a printer already set up.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "search/print_layout.h"

class QPrinter;
class QWidget;

namespace tazlon {

class Prompter;

// How the messages print.
struct PrintSettings {
  bool displayFont = false;  // "PrintFnt": the display font's face, else the fixed system face
  int viewFont = 12;         // "ViewFont": picks the display face like the view does
};

// Where the pages go. The program's port asks with the print dialog and
// hands the finished PDF to CUPS (`lp`) or to the file the user chose; tests
// and tazlon-tool use PdfFilePort.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Sets `printer` up for the job (the print dialog: no page range, no
  // selection; "Print to file" offered). False when the user cancels.
  // `preview` (may be empty) shows the pages in the print preview.
  virtual bool Choose(QPrinter& printer, QWidget* parent,
                      const std::function<void(QPrinter&)>& preview);
  // Where the temporary PDF is written (the system's temporary directory).
  virtual QString TempDirectory() const;
  // Hands the complete document `pdf` to the printer `printer` was set up
  // for: a file chosen in the dialog gets a copy, a printer gets it through
  // `lp`. False with `error` set when it could not.
  virtual bool Submit(const QPrinter& printer, const QString& pdf, QString& error);
};

// Writes the pages as PDF to a file, without asking.
class PdfFilePort : public PrinterPort {
 public:
  explicit PdfFilePort(QString file, QString tempDirectory = {});
  bool Choose(QPrinter& printer, QWidget* parent,
              const std::function<void(QPrinter&)>& preview) override;
  QString TempDirectory() const override;
  bool Submit(const QPrinter& printer, const QString& pdf, QString& error) override;
  int submitted() const { return m_submitted; }

 private:
  QString m_file;
  QString m_tempDirectory;
  int m_submitted = 0;
};

enum class PrintResult {
  Printed,    // the document reached the printer (or the file)
  Cancelled,  // the print dialog was cancelled: nothing happened
  Aborted,    // Cancel in the cancel dialog: nothing was printed
  Failed,     // reported in the error box
};

// Prints `items` one after another. The print dialog comes first ("Can't
// print message" when it gives no usable printer); then, with `parent`
// disabled, the modeless cancel dialog (object name "ABORTDLG", caption
// "Tazlon", "Printing  Message", "Cancel") stays up while the pages are
// drawn, events being taken between pages. A job that cannot start:
// "Unable to start print job"; a page that cannot be ended stops the job and
// says so. `parent` is enabled again and the cancel dialog gone on every path.
// `port` null: the program's own (print dialog, CUPS).
PrintResult PrintMessages(QWidget* parent, const std::vector<PrintItem>& items,
                          const PrintSettings& settings, Prompter& prompter,
                          PrinterPort* port = nullptr);

// The same pages in Qt's print preview (modal).
void PreviewMessages(QWidget* parent, const std::vector<PrintItem>& items,
                     const PrintSettings& settings);

// What PaintPages did.
struct PaintResult {
  int pages = 0;            // pages drawn
  bool started = false;     // the painter could begin on the printer
  bool pageFailed = false;  // a page could not be ended: drawing stopped
  bool stopped = false;     // `keepGoing` said no
  int linesPerPage = 0;
  double pointSize = 0;  // of the face the lines were drawn in
};

// Draws the pages of `items` on `printer`. `keepGoing` (may be empty) is
// asked after every page but the last, with the page just drawn (from 1) and
// the page count; false stops the drawing.
PaintResult PaintPages(QPrinter& printer, const std::vector<PrintItem>& items,
                       const PrintSettings& settings,
                       const std::function<bool(int page, int pages)>& keepGoing = {});

}  // namespace tazlon
