// Spell checking speed on real English text (the licence texts every Debian
// system carries, about 5,800 lines), side by side with `hunspell -d en_US -l`
// on the same text in the same run. Rates are words of the text per second
// (the words of two letters or more, as the check run takes them).
//
//   BM_CheckRun           our whole check run over the text (LookupBegin, the
//                         word walk, CheckWord for every word, LookupEnd); the
//                         word list is in the page cache, every run starts with
//                         an empty found-word cache
//   BM_HunspellList       the hunspell process listing the misspelt words
//   BM_HunspellListNet    the same less hunspell's start (loading en_US,
//                         measured on an empty text): its checking alone
//   BM_Reply40kEngine     the check run over a 40 KB reply (the first 40 KB of
//                         the text) with the engine's own editor port
//   BM_Reply40kEditor     the same reply in a QPlainTextEdit through the
//                         editor's adapter (its text copy, a selection for each
//                         rejected word, offscreen); target: within 2x of the
//                         engine's own run
//   BM_Update170          the dictionary update merging 170 added words into
//                         the English word list (sorting, the merge, the new
//                         index), on a fresh copy each time
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/cp1252.h"
#include "core/profile_file.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/ui/qt_text.h"
#include "quiet_prompter.h"
#include "spell/dictionary.h"
#include "spell/spell_run.h"
#include "spell/ui/spell_editor.h"
#include "spell/update.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace tazlon;
using namespace tazlon::spell;

using bench::QuietPrompter;

// The editor of the run: every rejected word is kept, as `hunspell -l` lists
// every one.
class CountingEditor : public SpellEditor {
 public:
  explicit CountingEditor(const std::string& text) : m_text(text) {}
  std::string Text() override { return m_text; }
  void Select(std::size_t, std::size_t) override {}
  void ReplaceSelection(std::string_view) override {}
  SpellAnswer RunSpellDialog(std::string&) override {
    ++rejected;
    return SpellAnswer::kKeep;
  }
  void FocusEditor() override {}
  long rejected = 0;

 private:
  const std::string& m_text;
};

struct Corpus {
  std::string utf8;
  std::string windows;
  long words = 0;
  fs::path file;  // the UTF-8 text, for hunspell
  fs::path empty;
};

const Corpus& Text() {
  static const Corpus corpus = [] {
    Corpus c;
    std::set<std::string> seen;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/share/common-licenses", ec)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      if (seen.insert(ss.str()).second) c.utf8 += ss.str();
    }
    c.windows = Utf8ToWindows(c.utf8);
    for (std::size_t i = 0; i < c.windows.size();) {
      while (i < c.windows.size() && IsWordSeparator(c.windows[i])) ++i;
      std::size_t j = i;
      while (j < c.windows.size() && !IsWordSeparator(c.windows[j])) ++j;
      std::size_t pos = i;
      if (pos < j && static_cast<unsigned char>(c.windows[pos]) >= 124 &&
          static_cast<unsigned char>(c.windows[pos]) <= 191)
        ++pos;
      if (j - pos >= 2) ++c.words;
      i = j;
    }
    static test::TempDir dir;
    c.file = dir / "text.txt";
    c.empty = dir / "empty.txt";
    test::WriteFileBytes(c.file, c.utf8);
    test::WriteFileBytes(c.empty, "");
    return c;
  }();
  return corpus;
}

void BM_CheckRun(benchmark::State& state) {
  const Corpus& text = Text();
  if (text.words == 0) return state.SkipWithError("no text in /usr/share/common-licenses");
  QuietPrompter prompter;
  SpellDictionary dict(prompter, TAZLON_BINARY_DIR "/src/shell/ui");
  if (!dict.DictionaryOpen("ENGL")) return state.SkipWithError("ENGL is not built");
  CountingEditor editor(text.windows);
  for (auto _ : state) {
    SpellCheckText(dict, editor, prompter, 0, std::string::npos, 2);
  }
  state.counters["words"] = static_cast<double>(text.words);
  state.counters["rejected"] = static_cast<double>(editor.rejected / state.iterations());
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(text.words),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

bool HaveHunspell() {
  return std::system("command -v hunspell >/dev/null && test -f /usr/share/hunspell/en_US.dic") ==
         0;
}

double RunHunspell(const fs::path& input) {
  const std::string cmd =
      "hunspell -d en_US -i utf-8 -l < '" + input.string() + "' > /dev/null 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const auto t1 = std::chrono::steady_clock::now();
  return rc == 0 ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

void BM_HunspellList(benchmark::State& state) {
  const Corpus& text = Text();
  if (!HaveHunspell()) return state.SkipWithError("hunspell with en_US is not installed");
  for (auto _ : state) {
    if (RunHunspell(text.file) < 0) return state.SkipWithError("hunspell failed");
  }
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(text.words),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_HunspellListNet(benchmark::State& state) {
  const Corpus& text = Text();
  if (!HaveHunspell()) return state.SkipWithError("hunspell with en_US is not installed");
  double start = 1e9;
  for (int i = 0; i < 5; ++i) start = std::min(start, RunHunspell(text.empty));
  for (auto _ : state) {
    const double t = RunHunspell(text.file);
    if (t < 0) return state.SkipWithError("hunspell failed");
    state.SetIterationTime(std::max(t - start, 1e-6));
  }
  state.counters["start_ms"] = start * 1000;
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(text.words),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

const fs::path kDictDir = TAZLON_BINARY_DIR "/src/shell/ui";

// The first 40 KB of the text, cut at a line end: a long reply.
const std::string& Reply40k() {
  static const std::string reply = [] {
    const std::string& t = Text().windows;
    std::size_t cut = std::min<std::size_t>(t.size(), 40 * 1024);
    while (cut > 0 && t[cut - 1] != '\n') --cut;
    return t.substr(0, cut);
  }();
  return reply;
}

void BM_Reply40kEngine(benchmark::State& state) {
  if (Reply40k().empty()) return state.SkipWithError("no text in /usr/share/common-licenses");
  QuietPrompter prompter;
  SpellDictionary dict(prompter, kDictDir);
  if (!dict.DictionaryOpen("ENGL")) return state.SkipWithError("ENGL is not built");
  CountingEditor editor(Reply40k());
  for (auto _ : state) SpellCheckText(dict, editor, prompter, 0, std::string::npos, 2);
  state.counters["rejected"] = static_cast<double>(editor.rejected / state.iterations());
}

// The editor's adapter with the user keeping every rejected word.
class KeepingEditor : public PlainTextSpellEditor {
 public:
  using PlainTextSpellEditor::PlainTextSpellEditor;
  SpellAnswer RunSpellDialog(std::string&) override {
    ++rejected;
    return SpellAnswer::kKeep;
  }
  long rejected = 0;
};

void BM_Reply40kEditor(benchmark::State& state) {
  if (Reply40k().empty()) return state.SkipWithError("no text in /usr/share/common-licenses");
  QuietPrompter prompter;
  Settings settings;
  settings.spellDicts = {{"ENGL", "English"}};
  settings.spellLang = 1;
  SpellService service(prompter, settings, kDictDir);
  if (!service.OpenCurrent()) return state.SkipWithError("ENGL is not built");
  QPlainTextEdit edit;
  edit.resize(640, 480);
  edit.setPlainText(FromWindows(Reply40k()));
  KeepingEditor editor(&edit, service);
  for (auto _ : state) SpellCheckEdit(editor, &edit, false, service);
  state.counters["rejected"] = static_cast<double>(editor.rejected / state.iterations());
}

void BM_Update170(benchmark::State& state) {
  QuietPrompter prompter;
  if (!fs::exists(kDictDir / "ENGL.DCT")) return state.SkipWithError("ENGL is not built");
  test::TempDir dir;
  ProfileEntries added{{"words", "170"}};
  for (int i = 1; i <= 170; ++i) {
    // Made-up words spread over the alphabet, and a few the list holds.
    std::string w(1, static_cast<char>('a' + i % 26));
    w += i % 10 == 0 ? "pple" : "zqx" + std::to_string(i * 7919 % 1000);
    for (char& c : w)
      if (c >= '0' && c <= '9') c = static_cast<char>('a' + (c - '0'));
    added.emplace_back(std::to_string(i), w);
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* f : {"ENGL.DCT", "ENGL.INI"})
      fs::copy_file(kDictDir / f, dir / f, fs::copy_options::overwrite_existing);
    fs::remove(dir / "ENGL.IDX");
    ProfileFile(dir / "ENGL.INI").WriteSection("new", added);
    SpellDictionary dict(prompter, dir.path());
    state.ResumeTiming();
    const UpdateOutcome out = UpdateDictionary(dict, prompter, nullptr, "ENGL", "ENGL");
    if (out.result != UpdateResult::kMerged) return state.SkipWithError("the update failed");
    state.counters["inserted"] = out.wordsInserted;
  }
}

BENCHMARK(BM_CheckRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reply40kEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reply40kEditor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Update170)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HunspellList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HunspellListNet)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

// The editor's adapter needs a QApplication; no display is needed.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
