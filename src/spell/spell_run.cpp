#include "spell/spell_run.h"

#include <cstring>

namespace tazlon::spell {

bool IsWordSeparator(char c) {
  static constexpr char kSeparators[] = " \n\r\f\t@,.()?!:;_#$%^&*<>~`\"|/\\{}[]+";
  return c != '\0' && std::memchr(kSeparators, c, sizeof kSeparators - 1) != nullptr;
}

bool SpellCheckText(SpellDictionary& dict, SpellEditor& editor, Prompter& prompter,
                    std::size_t start, std::size_t end, int spellMin) {
  if (!dict.IsOpen() || !dict.LookupBegin()) return false;
  const std::string text = editor.Text();
  end = std::min(end, text.size());
  // Characters added minus removed by the replacements so far: positions in
  // the copy plus this are positions in the control.
  long long difference = 0;
  bool stopped = false;
  std::size_t i = std::min(start, end);
  while (i < end && !stopped) {
    while (i < end && IsWordSeparator(text[i])) ++i;
    std::size_t j = i;
    while (j < end && !IsWordSeparator(text[j])) ++j;
    std::size_t pos = i;
    const std::size_t wordEnd = j;
    i = j;
    if (pos == wordEnd) continue;
    const auto first = static_cast<unsigned char>(text[pos]);
    if (first >= 124 && first <= 191) ++pos;
    const std::size_t length = wordEnd - pos;
    if (length == 0 || static_cast<long long>(length) < spellMin) continue;
    const std::string_view word(text.data() + pos, length);
    if (dict.CheckWord(word)) continue;

    std::string underReview(word);
    const std::size_t at = static_cast<std::size_t>(static_cast<long long>(pos) + difference);
    editor.Select(at, length);
    switch (editor.RunSpellDialog(underReview)) {
      case SpellAnswer::kReplace:
        editor.ReplaceSelection(underReview);
        difference += static_cast<long long>(underReview.size()) - static_cast<long long>(length);
        break;
      case SpellAnswer::kDone:
        stopped = true;
        [[fallthrough]];
      case SpellAnswer::kKeep:
        editor.Select(at + length, 0);
        break;
    }
  }
  dict.LookupEnd();
  if (!stopped) prompter.Notice("Done !");
  editor.FocusEditor();
  return true;
}

bool SpellChangeAccepted(SpellDictionary& dict, std::string_view text) {
  text = text.substr(0, 63);
  if (text.find(' ') == std::string_view::npos && !dict.CheckWord(text)) return false;
  dict.UserWordAdd(text);
  return true;
}

void SpellSkip(SpellDictionary& dict, std::string_view word) {
  dict.UserWordAdd(word);
}

bool SpellAddToDictionary(SpellDictionary& dict, std::string_view text) {
  // An emptied edit adds nothing; a word longer than a line of the word list
  // holds is refused here rather than cut short by the update.
  if (text.empty() || text.size() > kMaxDictionaryWord) return false;
  return dict.AddToDictionary(text);
}

}  // namespace tazlon::spell
