// The check run over the editor's text, behind a small port that the editor
// implements (its edit control and the Spell dialog), and the engine side of
// the Spell dialog's buttons.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/prompter.h"
#include "spell/dictionary.h"

namespace tazlon::spell {

// How the Spell dialog ended for one rejected word.
enum class SpellAnswer {
  kKeep = 0,     // "&Skip": the word stays
  kReplace = 1,  // "&Change" or "&Add to Dic": the word under review replaces it
  kDone = 3,     // "&Done" or the dialog closed: the word stays and the run stops
};

class SpellEditor {
 public:
  virtual ~SpellEditor() = default;
  // A copy of the edit control's text (Windows character set).
  virtual std::string Text() = 0;
  // Selects `length` characters from `start` (positions in the control).
  virtual void Select(std::size_t start, std::size_t length) = 0;
  // Replaces the selection with `text`.
  virtual void ReplaceSelection(std::string_view text) = 0;
  // Runs the Spell dialog on the word under review; a dialog that answers
  // kReplace leaves the replacement in `word` (up to 63 characters).
  virtual SpellAnswer RunSpellDialog(std::string& word) = 0;
  // Gives the focus back to the edit control.
  virtual void FocusEditor() = 0;
};

// The characters that end a word. The apostrophe and the hyphen do not.
bool IsWordSeparator(char c);

// Checks the words of the editor's text from `start` up to `end` (npos: the
// whole text), stopping at each word of at least `spellMin` characters that
// CheckWord rejects. A word whose first byte has a code from 124 to 191 ("|",
// "}", "~", the Windows set's punctuation and quotation marks) is checked
// without it. Shows "Done !" when the run reached the end. Returns false when
// the run could not start (no word list open), else true.
bool SpellCheckText(SpellDictionary& dict, SpellEditor& editor, Prompter& prompter,
                    std::size_t start, std::size_t end, int spellMin);

// The engine side of the Spell dialog's buttons.
// "&Change": true when `text` may replace the word (it holds a blank or passes
// CheckWord); the text is then accepted until the dictionary closes.
bool SpellChangeAccepted(SpellDictionary& dict, std::string_view text);
// "&Skip": the word is accepted until the dictionary closes.
void SpellSkip(SpellDictionary& dict, std::string_view word);
// "&Add to Dic": the text goes into section [new] of the dictionary's .INI.
// False for an empty text, a text longer than 30 characters (a word list
// holds no longer word), or when the .INI cannot be written (the text is then
// accepted until the dictionary closes; AddedWordsPath() names the file).
bool SpellAddToDictionary(SpellDictionary& dict, std::string_view text);

}  // namespace tazlon::spell
