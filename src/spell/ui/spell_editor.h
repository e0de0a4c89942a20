// The spell checker as the internal editor uses it.
//
// SpellService is the reader's one open dictionary: the one `SpellLang`
// names is opened when the main window registers the spell commands
// (RegisterSpellCommands) and closed when the window goes. The editor finds it
// with SpellService::Instance() (null when there is none, e.g. in a test that
// made no service: then the editor grays its Spell menu).
//
// In the editor:
//
//   // Spell menu: "&All text" (132) and "&Selected" (133)
//   spell::SpellCheckEdit(edit, /*selectionOnly=*/command == 133);
//   // the dictionary items (151..155): labels from service->Entries(), the one
//   // in use is service->Current() (1-based, 0 none); choosing one:
//   service->ChooseDictionary(command - 150);
//
//   // underlines as the user types, and the right-click menu:
//   auto* underliner = new spell::SpellHighlighter(edit->document());
//   QTextCursor word = spell::SpellHighlighter::WordAt(edit->cursorForPosition(pos));
//   if (!word.selectedText().isEmpty() && !underliner->IsAccepted(word.selectedText()))
//     for (const QString& s : underliner->Suggestions(word.selectedText())) ...
//       // a chosen suggestion: word.insertText(s) (one undo step)
//
// SpellCheckEdit makes each replacement one undo step of the edit, and keeps
// the next word's selection exact after a longer or shorter replacement.
// Positions are the edit's own (one per UTF-16 unit); characters outside the
// Windows set count as letters the dictionary does not hold.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCursor>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "spell/dictionary.h"
#include "spell/spell_run.h"

class QPlainTextEdit;
class QTextDocument;
class QWidget;

namespace tazlon {
class Prompter;
struct Settings;
}  // namespace tazlon

namespace tazlon::spell {

class QtWaitBox;

class SpellService : public QObject {
  Q_OBJECT
 public:
  // `dir` holds the dictionaries (the program's directory); the user's added
  // words and built indexes go to DictionaryUserDir(dir) when the user may
  // not write in `dir`. `settings` gives
  // `SpellLang`, the `Spell` entries, `SpellMin` and `SCPos`; a change of
  // dictionary is written to the settings file GlobalIni() names.
  SpellService(Prompter& prompter, Settings& settings, std::filesystem::path dir,
               QWidget* dialogParent = nullptr);
  ~SpellService() override;

  // The service of the running reader (the last one made), or null.
  static SpellService* Instance();

  SpellDictionary& Dictionary() { return *m_dict; }
  Prompter& prompter() { return m_prompter; }
  Settings& settings() { return m_settings; }
  QWidget* dialogParent() const { return m_parent; }
  QtWaitBox& waitBox() { return *m_wait; }

  // The `Spell` entries: base name and label, at most five. With none (a
  // reader installed without setup), the dictionaries found in `dir` and the
  // user directory when the service was made (FoundDictionaries).
  const std::vector<std::pair<std::string, std::string>>& Entries() const;
  // The 1-based position of the dictionary in use (`SpellLang`), 0 for none.
  // With found dictionaries, a `SpellLang` that names none of them means the
  // English one, else the first.
  int Current() const;
  // Opens the dictionary `SpellLang` names (when not 0); failure shows
  // "Can't use dictionary\n->" with its label. False when none is open after.
  bool OpenCurrent();
  // The editor's dictionary items: `position` 1..5. Choosing the one in use
  // does nothing. A dictionary that cannot be opened is reported and the one
  // in use before is opened again (`SpellLang` unchanged).
  bool ChooseDictionary(int position);

  // Sets the help topic F1 opens (the main window's); called with 610 before
  // the Spell dialog opens. May be empty.
  std::function<void(int context)> setHelpContext;

  // Tells the views that the accepted words changed (a switch, an update, a
  // word skipped, changed to or added).
  void NotifyChanged() { emit dictionaryChanged(); }

 signals:
  void dictionaryChanged();

 private:
  Prompter& m_prompter;
  Settings& m_settings;
  QPointer<QWidget> m_parent;
  std::unique_ptr<QtWaitBox> m_wait;
  std::unique_ptr<SpellDictionary> m_dict;
  std::vector<std::pair<std::string, std::string>> m_found;
};

// The edit as the check run sees it: its text in the Windows set with one
// byte for each position of the edit, its selection, the replacements (one
// undo step each) and the Spell dialog.
class PlainTextSpellEditor : public SpellEditor {
 public:
  PlainTextSpellEditor(QPlainTextEdit* edit, SpellService& service)
      : m_edit(edit), m_service(service) {}
  std::string Text() override;
  void Select(std::size_t start, std::size_t length) override;
  void ReplaceSelection(std::string_view text) override;
  SpellAnswer RunSpellDialog(std::string& word) override;
  void FocusEditor() override;

 protected:
  QPlainTextEdit* m_edit;
  SpellService& m_service;
};

// Runs the check over `edit`: the whole text, or from the start of the
// selection to its end. Each rejected word is selected and the Spell dialog
// asks what to do with it. With no dictionary open the user is told so.
// Returns false when no check could run.
bool SpellCheckEdit(QPlainTextEdit* edit, bool selectionOnly, SpellService* service = nullptr);
// The same with the edit's side given (a test or a benchmark answers for the
// user there).
bool SpellCheckEdit(PlainTextSpellEditor& editor, QPlainTextEdit* edit, bool selectionOnly,
                    SpellService& service);

// Underlines, as the user types, the words the dictionary rejects (red wavy
// line). Quoted lines (a ">" in their first six characters), addresses
// ("://", "www.", "@") and words with digits are left alone.
class SpellHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit SpellHighlighter(QTextDocument* document, SpellService* service = nullptr);

  // Whether the dictionary takes `word` (true when no dictionary is open).
  bool IsAccepted(const QString& word);
  // The dictionary's suggestions for `word` (empty when it is accepted).
  QStringList Suggestions(const QString& word);
  // The word under `cursor` as the check takes it, selected (no selection
  // when the cursor stands between words).
  static QTextCursor WordAt(QTextCursor cursor);
  // "Skip" from the right-click menu: the word is accepted until the
  // dictionary closes.
  void Skip(const QString& word);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  bool Check(const QString& word, QStringList* suggestions);
  QPointer<SpellService> m_service;
};

}  // namespace tazlon::spell
