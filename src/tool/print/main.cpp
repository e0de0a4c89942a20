// tazlon-print DIR --message N [--message M...] --pdf OUT [--cp 0-5] [--display-font]
//
// Prints messages of an unpacked QWK packet into a PDF file, through the
// reader's own code: each message is shown in a message view (never put on
// the screen) and printed with PrintMessages, as Print does in the reader.
// N is the message's index in the packet, from 0 (as `tazlon-tool search`
// and `tazlon-tool qwk` number them). It is a program of its own because
// printing needs Qt's painter and printer, which tazlon-tool does not load;
// `tazlon-tool print` runs it. It needs no display: without one it draws
// offscreen.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/console_prompter.h"
#include "packet/packet_reader.h"
#include "packet/packet_tables.h"
#include "search/ui/print_commands.h"
#include "search/ui/print_message.h"
#include "view/ui/header_panel.h"
#include "view/ui/message_display.h"
#include "view/ui/message_view.h"

namespace {

using namespace tazlon;

constexpr const char* kUsage =
    "usage: print DIR --message N [--message M...] --pdf OUT [--cp 0-5] [--display-font]";

int Usage(const std::string& detail = {}) {
  if (!detail.empty()) std::fprintf(stderr, "print: %s\n", detail.c_str());
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

bool ParseIndex(const std::string& s, long limit, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < 0 || v > limit) return false;
  out = static_cast<int>(v);
  return true;
}

int Print(const std::vector<std::string>& args) {
  std::string dir, output;
  std::vector<int> messages;
  int cp = kCp437;
  PrintSettings settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--message" && hasValue) {
      int n = 0;
      if (!ParseIndex(args[++i], 1 << 20, n)) return Usage("bad message index: " + args[i]);
      messages.push_back(n);
    } else if (a == "--pdf" && hasValue) {
      output = args[++i];
    } else if (a == "--cp" && hasValue) {
      if (!ParseIndex(args[++i], kCodePageCount - 1, cp)) return Usage("bad code page: " + args[i]);
    } else if (a == "--display-font") {
      settings.displayFont = true;
    } else if (!a.empty() && a[0] != '-' && dir.empty()) {
      dir = a;
    } else {
      return Usage("unexpected argument: " + a);
    }
  }
  if (dir.empty() || output.empty() || messages.empty()) return Usage();

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Qt's notes about the offscreen windows are not the user's business.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
      std::fprintf(stderr, "print: %s\n", qPrintable(text));
  });
  int argc = 1;
  char name[] = "tazlon-print";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  ConsolePrompter prompter(ConsolePrompter::Form::kText, stderr, "print: ");
  PacketTables tables;
  ReadOptions read;
  read.workDir = dir;
  read.codePage = cp;
  if (!ReadPacket(tables, read, prompter)) return 1;

  // The reader's way: the message shown, then its printed form taken from
  // the view and the header panel.
  MessageView view;
  HeaderPanel panel;
  MessageDisplay display(view, panel);
  DisplayOptions opt;
  opt.packetCodePage = cp;
  opt.beep = false;
  MessageSource source;
  source.bbsName = tables.facts.bbsName;
  source.bbsId = tables.facts.bbsId;
  // The view draws the board's DOS glyphs; a Windows or ASCII board is shown
  // with CP 437's, as the reader's default "ViewCP".
  const int glyphs = cp <= kCpMac ? cp : kCp437;
  std::vector<PrintItem> items;
  for (int n : messages) {
    if (n >= tables.MessageCount() || !display.ShowMessage(tables, -1 - n, 0, opt)) {
      std::fprintf(stderr, "print: the packet holds no message %d (it holds %d)\n", n,
                   tables.MessageCount());
      return 1;
    }
    items.push_back(ShownPrintItem(display, view, source, cp, glyphs, &tables));
  }
  PdfFilePort port(QString::fromStdString(output));
  const PrintResult result = PrintMessages(nullptr, items, settings, prompter, &port);
  if (result != PrintResult::Printed) return 1;
  std::printf("%s: %zu message%s\n", output.c_str(), items.size(), items.size() == 1 ? "" : "s");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return Print(std::vector<std::string>(argv + 1, argv + argc));
}
