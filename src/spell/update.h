// The dictionary update: merges the user's added words (section [new] of
// B.INI) into the word list B.DCT for good.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/prompter.h"
#include "spell/dictionary.h"

namespace tazlon::spell {

enum class UpdateResult {
  kNothingToDo,  // no added words: nothing changed, the open dictionary stays
  kMerged,       // B.DCT holds the words, [new] is gone
  kNoMemory,     // the sort memory was refused; nothing changed
  kFailed,       // B.DCT could not be read or the new list not written: every
                 // file is as it was (the message was shown) and the
                 // dictionary open before is open again
};

struct UpdateOutcome {
  UpdateResult result = UpdateResult::kNothingToDo;
  unsigned wordsInserted = 0;  // added words kept after dropping repeats
};

// Merges the added words of dictionary `baseName` (files in dict.Dir()) into
// its word list. `waitBox` may be null. Words equal by CaseFoldCompare count
// once; accent variants are words of their own. Afterwards (whatever the
// result) `reopen` is the dictionary open in `dict` (empty: none), or when not
// given the one that was open before. dict.IsOpen() tells whether it opened.
UpdateOutcome UpdateDictionary(SpellDictionary& dict, Prompter& prompter, WaitBox* waitBox,
                               std::string_view baseName,
                               const std::optional<std::string>& reopen = std::nullopt);

// The word lists of `dir` (files named *.dct in any case), as file names, sorted.
std::vector<std::string> ListDictionaries(const std::filesystem::path& dir);
// The word lists of the program directory and of the user directory (may be
// empty) together, each name once.
std::vector<std::string> ListDictionaries(const std::filesystem::path& dir,
                                          const std::filesystem::path& userDir);

// A dictionary as the editor's Spell menu offers it: base name and label.
using DictionaryEntry = std::pair<std::string, std::string>;
inline constexpr std::size_t kMaxMenuDictionaries = 5;

// The dictionaries to offer when the settings name none (no entries in the
// `Spell` section, as for a reader installed without setup): the word lists
// B.DCT of `dir` and of `userDir` (may be empty) that the reader can open,
// each base name once, in the order of their names, at most five. The
// languages setup installs carry its labels ("Engl" is "English"), any other
// dictionary its base name.
std::vector<DictionaryEntry> FoundDictionaries(const std::filesystem::path& dir,
                                               const std::filesystem::path& userDir);
// The 1-based position of the English dictionary ("Engl", in any case) among
// `entries`, else 1; 0 when there is none.
int DefaultDictionary(const std::vector<DictionaryEntry>& entries);

}  // namespace tazlon::spell
