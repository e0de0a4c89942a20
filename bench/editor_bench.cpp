// A keystroke in the internal editor on a 44,018-byte wrapped reply, at the
// start, the middle and the end of the text: the key, the rewrap of its
// paragraph and the repaint of the visible lines. The text is loaded at the
// full buffer, past the typing limit, so each keystroke types over one
// selected letter (the text keeps its length). Also: the whole text's wrap
// and the load of the text into the editor.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <memory>
#include <string>

#include "core/limits.h"
#include "editor/editor_text.h"
#include "editor/ui/editor_edit.h"

namespace {

// Paragraphs of 300 to 900 characters (each wraps over several lines), a
// blank line between them, CR LF line ends: 44,018 bytes.
std::string WrappedReply() {
  static const char* const kWords[] = {"the",    "modem",  "answered", "at",
                                       "2400",   "baud,",  "and",      "well-known",
                                       "boards", "e-mail", "QWK",      "packets"};
  std::string s;
  int word = 0;
  for (int para = 0; s.size() < tazlon::kTextBufferSize; ++para) {
    const std::size_t length = 300 + static_cast<std::size_t>(para * 211) % 600;
    const std::size_t start = s.size();
    while (s.size() - start < length) {
      s += kWords[word++ % 12];
      s += ' ';
    }
    s += "\r\n\r\n";
  }
  s.resize(tazlon::kTextBufferSize);
  return s;
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "editor_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

std::unique_ptr<tazlon::EditorEdit> MakeEditor() {
  App();
  auto edit = std::make_unique<tazlon::EditorEdit>();
  QFont f(QStringLiteral("DejaVu Sans Mono"));
  f.setPixelSize(12);
  f.setHintingPreference(QFont::PreferFullHinting);
  edit->setFont(f);
  edit->resize(700, 400);
  edit->show();
  edit->SetEditorText(WrappedReply());
  return edit;
}

// `where`: 0 start, 1 middle, 2 end of the text.
void BM_Keystroke(benchmark::State& state) {
  auto edit = MakeEditor();
  const int length = edit->document()->characterCount() - 1;
  const int at = state.range(0) == 0 ? 3 : state.range(0) == 1 ? length / 2 : length - 40;
  QTextCursor c(edit->document());
  c.setPosition(at);
  c.movePosition(QTextCursor::StartOfWord);
  edit->setTextCursor(c);
  edit->ensureCursorVisible();
  const int word = c.position();
  char letter = 'a';
  for (auto _ : state) {
    QTextCursor sel(edit->document());
    sel.setPosition(word);
    sel.setPosition(word + 1, QTextCursor::KeepAnchor);
    edit->setTextCursor(sel);
    letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A + (letter - 'a'), Qt::NoModifier,
                  QString(QLatin1Char(letter)));
    QCoreApplication::sendEvent(edit.get(), &key);
    edit->viewport()->repaint();
  }
  state.SetLabel(std::to_string(edit->columns()) + " columns, " +
                 std::to_string(edit->shownLines()) + " lines");
}
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A paragraph split in the middle (a line end and an indent over eight
// selected letters), then undone: one step each way.
void BM_SplitAndUndo(benchmark::State& state) {
  auto edit = MakeEditor();
  const int middle = (edit->document()->characterCount() - 1) / 2;
  for (auto _ : state) {
    QTextCursor c(edit->document());
    c.setPosition(middle);
    c.setPosition(middle + 8, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    if (!edit->InsertText(QStringLiteral("\n    "))) state.SkipWithError("refused");
    edit->Undo();
    edit->viewport()->repaint();
  }
}
BENCHMARK(BM_SplitAndUndo)->Unit(benchmark::kMillisecond);

void BM_LoadText(benchmark::State& state) {
  auto edit = MakeEditor();
  const std::string text = WrappedReply();
  for (auto _ : state) {
    edit->SetEditorText(text);
    edit->viewport()->repaint();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);

void BM_WrapForStore(benchmark::State& state) {
  const std::string text = WrappedReply();
  for (auto _ : state) benchmark::DoNotOptimize(tazlon::WrapForStore(text, 80));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WrapForStore);

}  // namespace

BENCHMARK_MAIN();
