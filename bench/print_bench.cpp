// Printing: 100 messages of 40 lines (with accents and box characters)
// drawn into a PDF file, as PrintMessages draws them before handing the file
// on; and the printed lines alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "search/print_layout.h"
#include "search/ui/print_message.h"

namespace {

using namespace tazlon;

void App() {
  static int argc = 1;
  static char name[] = "bench_print";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  (void)app;
}

std::vector<PrintItem> Messages(int count) {
  std::vector<PrintItem> items;
  for (int m = 0; m < count; ++m) {
    PrintItem item;
    item.fields.from = "SYSOP                    ";
    item.fields.to = "ALL                      ";
    item.fields.subject = "Caf\xE9 " + std::to_string(m);
    item.fields.area = "General       ";
    item.fields.dateTime = "12/16/26 19:30";
    item.source.bbsName = "Bench BBS";
    for (int l = 0; l < 40; ++l) {
      item.text += "Line " + std::to_string(l) +
                   " of a message: caf\x82, na\xA7ve \xC9\xCD\xCD\xBB and some more words to "
                   "fill it\xE3";
    }
    items.push_back(std::move(item));
  }
  return items;
}

void BM_Print100MessagesToPdf(benchmark::State& state) {
  App();
  const std::vector<PrintItem> items = Messages(100);
  QTemporaryDir dir;
  int pages = 0;
  for (auto _ : state) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    pages = PaintPages(printer, items, {}).pages;
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_Print100MessagesToPdf)->Unit(benchmark::kMillisecond);

void BM_PrintLines100Messages(benchmark::State& state) {
  const std::vector<PrintItem> items = Messages(100);
  for (auto _ : state) benchmark::DoNotOptimize(PrintLines(items));
}
BENCHMARK(BM_PrintLines100Messages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
