// A spelling dictionary: the word list, its sampled index, the user's added
// words and the affix rules, with the word check and its suggestions.
//
// Files of a dictionary with base name B (up to 4 characters), all in one
// directory (the program's directory in the reader), or, for a reader
// installed where the user cannot write, shipped in the program's directory
// with the user's own files in the user's data directory (see below):
//   B.DCT  the word list: one word a line (at most 30 characters), lines ended
//          by CR LF, Windows character set, sorted by DictCompare
//   B.IDX  the sampled index, rebuilt whenever it does not match B.DCT
//   B.INI  [new]   words=n, 1..n = the user's added words, in the order added
//          [Rules] NRULES=n, 1..n = the affix rules (spell/affix.h)
//
// B.IDX, little-endian:
//   OFFSET  SIZE    DESCRIPTION
//   0       4       modification time of B.DCT (seconds, 32 bits)
//   4       4       number of entries N = length of B.DCT / 64, within 16..1024
//   8       4       width of an entry's word field: 8
//   12      N * 12  entries: word field (the first 7 characters of a word,
//                   zero-padded to 8 bytes), offset of its line in B.DCT (4)
// Entry 0 is the first word at offset 0; the others sample the list evenly.
//
// Where the user's files go. With no user directory every file is read from
// and written to the dictionary directory. With one (the program directory is
// not the user's to write), the user's copy of a file in the user directory
// is read when it exists, else the shipped file: B.INI's added words are
// written to the user's copy (made from the shipped B.INI at the first added
// word, so the rules come along), a built B.IDX goes to the user directory,
// and a word list the update rewrote is the user's B.DCT. The shipped files
// are never written.
//
// Use: DictionaryOpen; around every check run LookupBegin ... LookupEnd, with
// CheckWord for each word of the text; DictionaryClose.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/prompter.h"
#include "spell/affix.h"
#include "spell/word_list.h"

namespace tazlon::spell {

inline constexpr std::size_t kMaxDictionaryWord = 30;
inline constexpr std::size_t kIndexPrefix = 7;
inline constexpr std::uint32_t kIndexWordWidth = 8;
inline constexpr std::uint32_t kMinIndexEntries = 16;
inline constexpr std::uint32_t kMaxIndexEntries = 1024;
inline constexpr std::uint32_t kBytesPerIndexEntry = 64;
inline constexpr std::size_t kLookupChunk = 256;
inline constexpr int kUserWordsTooMany = 170;  // a third of the user-word slots
inline constexpr std::size_t kMaxSuggestions = 11;
inline constexpr std::size_t kMaxSuggestionLength = 31;

// String-table texts of the spell checker.
enum class SpellText : int {
  kNoMemory = 7,             // "Not enough memory "
  kSortError = 118,          // "Dictionary sort error\nResort -> "
  kIndexDuplicate = 119,     // "Index with duplicated entry\n -> "
  kRuleError = 120,          // "Spell Ruler Error at"
  kCannotCreateIndex = 121,  // "Spell - Can't create index file"
  kUserWordsTooBig = 122,    // "List of user's words  too big\nUpdate dictionary "
  kCreatingIndex = 123,      // "Creating  dictionary index..."
  kSortingNewWords = 124,    // "Sorting new words..."
  kInsertingWords = 125,     // "Inserting %u words  into dictionary..."
  kCannotUse = 126,          // "Can't use dictionary\n->"
  kDuplicateWord = 127,      // "Dictionary with duplicated word\n-> "
};

// The modeless wait box with one line of text. Showing a second text while it
// is shown only changes the text.
class WaitBox {
 public:
  virtual ~WaitBox() = default;
  virtual void ShowWait(std::string_view text) = 0;
  virtual void CloseWait() = 0;
};

struct IndexEntry {
  std::array<char, kIndexWordWidth> word{};  // zero-padded
  std::uint32_t offset = 0;
  std::string_view Word() const;
};

// The length of B.DCT -> the number of index entries.
std::uint32_t IndexEntryCount(std::uint64_t wordListLength);

// The modification time of a file as B.IDX records it (0 when it has none).
std::uint32_t FileTime32(const std::filesystem::path& path);

// The user directory for dictionaries shipped in `programDir`: empty when the
// user may write there (everything stays beside the program), else the
// user's data directory ($XDG_DATA_HOME/tazlon), as for the program's other
// files.
std::filesystem::path DictionaryUserDir(const std::filesystem::path& programDir);

class SpellDictionary {
 public:
  // `dir` holds the dictionary files. `waitBox` may be null.
  SpellDictionary(Prompter& prompter, std::filesystem::path dir, WaitBox* waitBox = nullptr);
  // The shipped files in `dir`, the user's in `userDir` (empty: in `dir`).
  SpellDictionary(Prompter& prompter, std::filesystem::path dir, std::filesystem::path userDir,
                  WaitBox* waitBox);
  ~SpellDictionary();
  SpellDictionary(const SpellDictionary&) = delete;
  SpellDictionary& operator=(const SpellDictionary&) = delete;

  // Loads the user's words, the rules and the index of dictionary `baseName`,
  // rebuilding the index when it does not match the word list. False (with no
  // message of its own) when the word list is missing or empty.
  bool DictionaryOpen(std::string_view baseName);
  void DictionaryClose();
  bool IsOpen() const { return m_open; }
  const std::string& BaseName() const { return m_base; }
  const std::filesystem::path& Dir() const { return m_dir; }
  const std::filesystem::path& UserDir() const { return m_userDir; }
  // Where the user's files of a dictionary are written: UserDir(), or Dir()
  // when there is none.
  const std::filesystem::path& WriteDir() const { return m_userDir.empty() ? m_dir : m_userDir; }
  // The files of the open dictionary (or of `base`) as they are read: the
  // user's copy when there is one, else the shipped file.
  std::filesystem::path DctPath() const { return DctPath(m_base); }
  std::filesystem::path IniPath() const { return IniPath(m_base); }
  std::filesystem::path DctPath(std::string_view base) const;
  std::filesystem::path IniPath(std::string_view base) const;
  // Where the index is written, and the added words.
  std::filesystem::path IdxPath() const;
  std::filesystem::path AddedWordsPath() const;

  // REQUIRES: IsOpen(). Opens the word list for reading and empties the cache.
  bool LookupBegin();
  void LookupEnd();
  bool InLookup() const { return m_fd >= 0; }

  // Finds `word` in the word list (between LookupBegin and LookupEnd); on the
  // way, the words around the place where it would stand and the words that
  // differ from it only in accents go to the suggestions.
  bool LookupWord(std::string_view word, std::string& stored);

  void UserWordAdd(std::string_view word) { m_userWords.Add(word); }
  bool UserWordFind(std::string_view word, std::string& stored) {
    return m_userWords.Find(word, stored);
  }
  void CacheAdd(std::string_view word) { m_cache.Add(word); }
  bool CacheFind(std::string_view word, std::string& stored) { return m_cache.Find(word, stored); }
  const MruWordList& UserWords() const { return m_userWords; }
  const MruWordList& FoundWords() const { return m_cache; }

  // Reads section [Rules] of `ini` (called by DictionaryOpen).
  void LoadAffixRules(const std::filesystem::path& ini);
  const AffixRules& Rules() const { return m_rules; }

  // The word checks; CheckWord is the whole of it. On false, SuggestionList()
  // holds the suggestions for `word`.
  bool CheckStoredForm(std::string_view word);
  bool CheckWordOnce(std::string_view word);
  bool CheckWord(std::string_view word);
  void SuggestionAdd(std::string_view word);
  const std::vector<std::string>& SuggestionList() const { return m_suggestions; }

  // The count of added words in section [new] of B.INI.
  int AddedWordCount() const { return m_addedWords; }
  // Appends `word` to section [new] of B.INI (AddedWordsPath()) under the
  // next key and raises the count. The word is accepted from now on, also
  // when the file cannot be written: then the answer is false (the caller
  // reports AddedWordsPath()) and the word lasts while the dictionary is open.
  bool AddToDictionary(std::string_view word);

  const std::vector<IndexEntry>& Index() const { return m_index; }

 private:
  bool ReadIndex(const std::filesystem::path& idx, std::uint32_t mtime, std::uint32_t n);
  void RebuildIndex(std::uint32_t n, std::uint64_t length);
  bool WriteIndex(std::uint32_t mtime) const;
  void Reset();

  Prompter& m_prompter;
  std::filesystem::path m_dir;
  std::filesystem::path m_userDir;
  WaitBox* m_waitBox;
  bool m_open = false;
  std::string m_base;
  std::vector<IndexEntry> m_index;
  MruWordList m_userWords;
  MruWordList m_cache;
  AffixRules m_rules;
  std::vector<std::string> m_suggestions;
  int m_addedWords = 0;
  int m_fd = -1;
  // The part of the word list read last: a lookup takes its 256-byte chunks
  // from here, so that one read serves the few chunks of a region.
  std::vector<char> m_block;
  std::uint64_t m_blockStart = 0;
  bool m_blockAtEnd = false;  // the block reaches the end of the list
  // Copies up to `size` bytes of the list from `offset` into `out`, as pread
  // would; -1 on a read error.
  long ReadList(char* out, std::size_t size, std::uint64_t offset);
};

}  // namespace tazlon::spell
