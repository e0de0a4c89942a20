// tazlon-tool spell DICT [WORD...]   checks the words (none: the text on stdin)
// tazlon-tool spell-update DICT      merges the dictionary's added words
//
// DICT is a dictionary's base name (ENGL), looked up in the program's
// directory, or the path of its word list (/some/where/ENGL.DCT).
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "core/console_prompter.h"
#include "core/cp1252.h"
#include "core/paths.h"
#include "spell/dictionary.h"
#include "spell/spell_run.h"
#include "spell/update.h"
#include "tool/command.h"

#if __has_include("spell/built_dictionaries.h")
#include "spell/built_dictionaries.h"
#endif

namespace tazlon::tool {
namespace {

namespace fs = std::filesystem;
using namespace tazlon::spell;

// Boxes on stderr; the closing "Done !" of an update says nothing there.
ConsolePrompter SpellPrompter() {
  ConsolePrompter prompter(ConsolePrompter::Form::kText);
  prompter.unprinted = "Done !";
  return prompter;
}

class StderrWaitBox : public WaitBox {
 public:
  void ShowWait(std::string_view text) override {
    std::fprintf(stderr, "%s\n", WindowsToUtf8(text).c_str());
  }
  void CloseWait() override {}
};

// Where the dictionary's files are, and its base name.
bool Locate(const std::string& arg, fs::path& dir, std::string& base) {
  const fs::path p(arg);
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(c | 0x20);
  if (arg.find('/') != std::string::npos || ext == ".dct") {
    dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    base = ext == ".dct" ? p.stem().string() : p.filename().string();
    return true;
  }
  base = arg;
  dir = ProgramDir();
  std::error_code ec;
#ifdef TAZLON_SPELL_DICT_DIR
  if (!fs::exists(dir / (base + ".DCT"), ec)) dir = TAZLON_SPELL_DICT_DIR;
#endif
  return true;
}

// The run's editor: the text itself; every rejected word is printed once.
class PrintingEditor : public SpellEditor {
 public:
  PrintingEditor(SpellDictionary& dict, std::string text) : m_dict(dict), m_text(std::move(text)) {}
  std::string Text() override { return m_text; }
  void Select(std::size_t, std::size_t) override {}
  void ReplaceSelection(std::string_view) override {}
  SpellAnswer RunSpellDialog(std::string& word) override {
    std::string line = WindowsToUtf8(word) + ":";
    for (const std::string& s : m_dict.SuggestionList()) line += " " + WindowsToUtf8(s);
    std::cout << line << "\n";
    ++m_rejected;
    SpellSkip(m_dict, word);  // once is enough
    return SpellAnswer::kKeep;
  }
  void FocusEditor() override {}
  int rejected() const { return m_rejected; }

 private:
  SpellDictionary& m_dict;
  std::string m_text;
  int m_rejected = 0;
};

int Spell(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << "usage: tazlon-tool spell DICT [WORD...]\n";
    return 2;
  }
  fs::path dir;
  std::string base;
  Locate(args[0], dir, base);
  ConsolePrompter prompter = SpellPrompter();
  StderrWaitBox wait;
  SpellDictionary dict(prompter, dir, &wait);
  if (!dict.DictionaryOpen(base)) {
    std::cerr << "Can't use dictionary -> " << (dir / (base + ".DCT")).string() << "\n";
    return 2;
  }
  std::string text;
  if (args.size() > 1) {
    for (std::size_t i = 1; i < args.size(); ++i) text += args[i] + "\n";
  } else {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  PrintingEditor editor(dict, Utf8ToWindows(text));
  if (!SpellCheckText(dict, editor, prompter, 0, std::string::npos, 2)) {
    std::cerr << "Can't read " << dict.DctPath().string() << "\n";
    return 2;
  }
  return editor.rejected() == 0 ? 0 : 1;
}

int SpellUpdate(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "usage: tazlon-tool spell-update DICT\n";
    return 2;
  }
  fs::path dir;
  std::string base;
  Locate(args[0], dir, base);
  ConsolePrompter prompter = SpellPrompter();
  StderrWaitBox wait;
  SpellDictionary dict(prompter, dir, &wait);
  const UpdateOutcome out = UpdateDictionary(dict, prompter, &wait, base, base);
  switch (out.result) {
    case UpdateResult::kNothingToDo:
      std::cout << base << ": no added words\n";
      return 0;
    case UpdateResult::kMerged:
      std::cout << base << ": " << out.wordsInserted << " words inserted into "
                << dict.DctPath().string() << "\n";
      return dict.IsOpen() ? 0 : 1;
    default:
      return 1;
  }
}

const ToolCommand kSpell("spell", "spell DICT [WORD...]   check words (none: text on stdin)",
                         Spell);
const ToolCommand kSpellUpdate("spell-update",
                               "spell-update DICT      merge the added words of DICT", SpellUpdate);

}  // namespace
}  // namespace tazlon::tool
