/*
 * Checks words against a sorted word list on disk, using a small in-memory index so that a lookup
 * reads only a short stretch of the list. Opening loads the user's words, the affix rules and the
 * index, which is rebuilt and saved when the stored one doesn't match the list. A check tries the
 * word as written, then its affix candidates, then its hyphenated parts; each goes through the
 * cache, the user's words and finally the list. Failed tries leave suggestions in one shared
 * vector, which is sorted and filtered at the end. List lookups work only between LookupBegin and
 * LookupEnd.
 */
#include "spell/dictionary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "core/le.h"
#include "core/profile_file.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "spell/dict_order.h"
#include "spell/text_file.h"

namespace tazlon::spell {
namespace fs = std::filesystem;

namespace {

// Copies at most 7 characters into the zeroed 8-byte field, so the last byte stays zero:
// "international" is stored as "interna".
IndexEntry MakeEntry(std::string_view word, std::uint32_t offset) {
  IndexEntry e;
  std::memcpy(e.word.data(), word.data(), std::min(word.size(), kIndexPrefix));
  e.offset = offset;
  return e;
}

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

std::string_view IndexEntry::Word() const {
  // A field without a zero byte yields its full width, so the view never runs past the array.
  const void* zero = std::memchr(word.data(), 0, word.size());
  const std::size_t n =
      zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - word.data()) : word.size();
  return {word.data(), n};
}

// One entry per 64 bytes, clamped at both ends: 6400 bytes give 100 entries, 500 bytes give 16
// instead of 7, and 100000 bytes give 1024 instead of 1562.
std::uint32_t IndexEntryCount(std::uint64_t wordListLength) {
  const std::uint64_t n = wordListLength / kBytesPerIndexEntry;
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(n, kMinIndexEntries, kMaxIndexEntries));
}

std::uint32_t FileTime32(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::uint32_t>(st.st_mtime);
}

fs::path DictionaryUserDir(const fs::path& programDir) {
  fs::path dir = SeedDirectory(programDir);
  // SeedDirectory answering with the program directory itself means no separate user directory;
  // the empty path stands for that throughout the class.
  if (dir == programDir) return {};
  return dir;
}

SpellDictionary::SpellDictionary(Prompter& prompter, fs::path dir, WaitBox* waitBox)
    : m_prompter(prompter), m_dir(std::move(dir)), m_waitBox(waitBox) {}

SpellDictionary::SpellDictionary(Prompter& prompter, fs::path dir, fs::path userDir,
                                 WaitBox* waitBox)
    : m_prompter(prompter),
      m_dir(std::move(dir)),
      m_userDir(std::move(userDir)),
      m_waitBox(waitBox) {}

SpellDictionary::~SpellDictionary() {
  DictionaryClose();
}

namespace {

// The user's copy of `name` when there is one, else the shipped file.
fs::path ReadPath(const fs::path& dir, const fs::path& userDir, const std::string& name) {
  if (!userDir.empty()) {
    // With an error code, a failing existence test doesn't throw; it falls through to the shipped
    // file. The choice is made per file, so a user's .INI can be paired with a shipped .DCT.
    std::error_code ec;
    fs::path mine = userDir / name;
    if (fs::exists(mine, ec)) return mine;
  }
  return dir / name;
}

}  // namespace

fs::path SpellDictionary::DctPath(std::string_view base) const {
  return ReadPath(m_dir, m_userDir, std::string(base) + ".DCT");
}
fs::path SpellDictionary::IniPath(std::string_view base) const {
  return ReadPath(m_dir, m_userDir, std::string(base) + ".INI");
}
// Names the write location only, whether or not a file exists there. DictionaryOpen tries a
// shipped index separately.
fs::path SpellDictionary::IdxPath() const {
  return WriteDir() / (m_base + ".IDX");
}
fs::path SpellDictionary::AddedWordsPath() const {
  return WriteDir() / (m_base + ".INI");
}

// Drops everything loaded but keeps m_base, which only DictionaryClose clears.
void SpellDictionary::Reset() {
  LookupEnd();
  m_open = false;
  m_index.clear();
  m_index.shrink_to_fit();
  m_userWords.clear();
  m_cache.clear();
  m_rules = {};
  m_suggestions.clear();
  m_addedWords = 0;
}

void SpellDictionary::DictionaryClose() {
  Reset();
  m_base.clear();
}

// Any open dictionary is closed first, so a failed open leaves none open. `baseName` must not view
// the string behind BaseName(), because closing clears it before the name is copied.
bool SpellDictionary::DictionaryOpen(std::string_view baseName) {
  DictionaryClose();
  // The base name comes from the settings; it names files in one directory only.
  if (baseName.empty() || baseName.find_first_of("/\\") != std::string_view::npos ||
      baseName == "." || baseName == "..") {
    return false;
  }
  // Set before any file is touched, since the path methods without an argument build their names
  // from m_base.
  m_base = std::string(baseName);
  try {
    // Reserves the largest index up front, so running out of memory for it is reported here; later
    // fills stay within 1024 entries and don't reallocate.
    m_index.reserve(kMaxIndexEntries);
  } catch (const std::bad_alloc&) {
    m_prompter.ErrorBoxStr(static_cast<int>(SpellText::kNoMemory), "Spell1");
    DictionaryClose();
    return false;
  }

  // The user's added words, the last added ending in front.
  const ProfileFile ini(IniPath());
  std::map<int, std::string> added;
  for (auto& [key, value] : ini.ReadSection("new")) {
    char* end = nullptr;
    const long k = std::strtol(key.c_str(), &end, 10);
    // Only keys that are whole numbers within the slot range count, which also passes over
    // "words". If a number occurs twice, try_emplace keeps the first.
    if (end && *end == '\0' && k >= 1 && k <= static_cast<long>(kWordListSlots)) {
      added.try_emplace(static_cast<int>(k), value.substr(0, 63));
    }
  }
  const int n = ini.GetInt("new", "words", 0);
  // Keeps the full count from the file even when it exceeds the slots loaded below, because
  // AddToDictionary numbers the next word from it.
  m_addedWords = std::max(n, 0);
  if (n > kUserWordsTooMany) {
    m_prompter.Notice(LoadStr(static_cast<int>(SpellText::kUserWordsTooBig)));
  }
  for (int i = 1; i <= std::min<int>(n, kWordListSlots); ++i) {
    if (auto it = added.find(i); it != added.end()) m_userWords.Add(it->second);
  }

  std::error_code ec;
  const fs::path dct = DctPath();
  const auto length = fs::file_size(dct, ec);
  // An empty list is refused here, which also keeps RebuildIndex from dividing by a zero length.
  if (ec || length == 0 || !fs::is_regular_file(dct, ec)) {
    DictionaryClose();
    return false;
  }
  // A file can have a size and still not be readable, so it is opened once as a test before any
  // index work.
  File probe(std::fopen(dct.c_str(), "rb"));
  if (!probe) {
    DictionaryClose();
    return false;
  }
  probe.reset();
  const std::uint32_t entries = IndexEntryCount(length);

  LoadAffixRules(IniPath());

  // The user's index first; a shipped word list may come with a shipped index
  // that still fits it.
  const std::uint32_t mtime = FileTime32(dct);
  bool indexed = ReadIndex(IdxPath(), mtime, entries);
  // The shipped index is tried only if the list in use is the shipped one; a user's own list needs
  // an index built from it.
  if (!indexed && !m_userDir.empty() && dct == m_dir / (m_base + ".DCT")) {
    indexed = ReadIndex(m_dir / (m_base + ".IDX"), mtime, entries);
  }
  if (!indexed) {
    RebuildIndex(entries, length);
    // A failed write is reported but doesn't fail the open: the index in memory is complete, and
    // the next open has to build it again unless a matching file turns up.
    if (!WriteIndex(mtime)) {
      m_prompter.ErrorBoxPath(LoadStr(static_cast<int>(SpellText::kCannotCreateIndex)) + "\n ",
                              IdxPath());
    }
  }
  m_open = true;
  return true;
}

bool SpellDictionary::ReadIndex(const fs::path& idx, std::uint32_t mtime, std::uint32_t n) {
  File f(std::fopen(idx.c_str(), "rb"));
  if (!f) return false;
  unsigned char head[12];
  if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) return false;
  // Time, entry count and field width must all match; any difference makes the caller rebuild.
  if (GetU32(head) != mtime || GetU32(head + 4) != n || GetU32(head + 8) != kIndexWordWidth) {
    return false;
  }
  std::vector<unsigned char> raw(static_cast<std::size_t>(n) * 12);
  if (std::fread(raw.data(), 1, raw.size(), f.get()) != raw.size()) return false;
  std::error_code ec;
  const auto length = fs::file_size(DctPath(), ec);
  m_index.clear();
  for (std::uint32_t i = 0; i < n; ++i) {
    IndexEntry e;
    std::memcpy(e.word.data(), &raw[i * 12], kIndexWordWidth);
    // Forces the closing zero, so Word() returns at most 7 characters whatever the file holds in
    // the eighth byte.
    e.word[kIndexWordWidth - 1] = 0;
    e.offset = GetU32(&raw[i * 12 + 8]);
    if (ec || e.offset >= length) {  // not an index of this list
      m_index.clear();
      return false;
    }
    m_index.push_back(e);
  }
  return true;
}

// Samples the list in one pass. `length` must be nonzero. Sort errors and duplicates are reported,
// but the pass goes on and still yields an index.
void SpellDictionary::RebuildIndex(std::uint32_t n, std::uint64_t length) {
  if (m_waitBox) m_waitBox->ShowWait(LoadStr(static_cast<int>(SpellText::kCreatingIndex)));
  m_index.assign(1, IndexEntry{});
  File f(std::fopen(DctPath().c_str(), "rb"));
  std::string line;
  std::string prev;
  bool first = true;
  std::uint32_t k = 1;
  while (f) {
    // Taken before the read, so it is the offset of the line's start, which is where a lookup
    // begins scanning.
    const long p = std::ftell(f.get());
    if (!ReadLine(f.get(), line)) break;
    if (line.empty()) continue;  // a blank line holds no word; lookups skip it too
    const std::string_view word = std::string_view(line).substr(0, kMaxDictionaryWord);
    if (first) {
      m_index[0] = MakeEntry(word, static_cast<std::uint32_t>(p));
      prev = word;
      first = false;
      continue;
    }
    // DictCompare can return 0 for words that aren't spelled alike, so only an exact repeat is
    // reported as a duplicate.
    const int c = DictCompare(word, prev);
    if (c < 0) {
      m_prompter.ErrorBoxStr(static_cast<int>(SpellText::kSortError), word);
    } else if (c == 0 && word == prev) {
      m_prompter.ErrorBoxStr(static_cast<int>(SpellText::kDuplicateWord), word);
    }
    // 64-bit product: word lists beyond 4 MB would overflow 32 bits.
    if (static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(p) / length > k) {
      m_index.push_back(MakeEntry(word, static_cast<std::uint32_t>(p)));
      // Neighbouring entries such as "internal" and "international" share the stored "interna".
      // This is only reported; LookupWord copes by starting ahead of all equal entries.
      if (m_index[k].word == m_index[k - 1].word) {
        m_prompter.ErrorBoxStr(static_cast<int>(SpellText::kIndexDuplicate), word);
      }
      ++k;
      m_prompter.pump();
    }
    prev = word;
  }
  // Long lines or a short list leave fewer than n entries. Repeating the last one fills up to the
  // count the header check expects and keeps the order the binary search needs.
  const IndexEntry last = m_index[k - 1];
  m_index.resize(n, last);
  if (m_waitBox) m_waitBox->CloseWait();
}

bool SpellDictionary::WriteIndex(std::uint32_t mtime) const {
  std::vector<unsigned char> bytes(12 + m_index.size() * 12);
  PutU32(&bytes[0], mtime);
  PutU32(&bytes[4], static_cast<std::uint32_t>(m_index.size()));
  PutU32(&bytes[8], kIndexWordWidth);
  for (std::size_t i = 0; i < m_index.size(); ++i) {
    std::memcpy(&bytes[12 + i * 12], m_index[i].word.data(), kIndexWordWidth);
    PutU32(&bytes[12 + i * 12 + 8], m_index[i].offset);
  }
  std::error_code ec;
  if (!m_userDir.empty()) fs::create_directories(m_userDir, ec);
  File f(std::fopen(IdxPath().c_str(), "wb"));
  if (!f) return false;
  // Buffered bytes may reach the disk only at fclose, so its result counts as well. release()
  // hands the file over so that it isn't closed twice, and fclose stands first so that it also
  // runs after a short write.
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  return std::fclose(f.release()) == 0 && ok;
}

void SpellDictionary::LoadAffixRules(const fs::path& iniPath) {
  m_rules = {};
  const ProfileFile ini(iniPath);
  const ProfileEntries section = ini.ReadSection("Rules");
  auto value = [&](std::string_view key) -> const std::string* {
    for (const auto& [k, v] : section) {
      if (SameName(k, key)) return &v;
    }
    return nullptr;
  };
  int n = 0;
  // A missing or non-numeric NRULES gives 0, hence no rules.
  if (const std::string* v = value("NRULES")) n = std::atoi(v->c_str());
  for (int i = 1; i <= n; ++i) {
    const std::string* text = value(std::to_string(i));
    auto rule = text ? ParseAffixRule(std::string_view(*text).substr(0, 63)) : std::nullopt;
    // A missing number is treated like a malformed rule: it is reported with its number and the
    // remaining rules are still read.
    if (!rule) {
      char detail[32];
      std::snprintf(detail, sizeof detail, " line %d", i);
      m_prompter.ErrorBoxStr(static_cast<int>(SpellText::kRuleError), detail);
      continue;
    }
    // Skips instead of stopping, so errors in rules beyond the limit are still reported.
    if (m_rules.size() >= kMaxRules) continue;
    (rule->kind == AffixRule::Kind::Prefix ? m_rules.prefix : m_rules.suffix)
        .push_back(std::move(*rule));
  }
}

bool SpellDictionary::LookupBegin() {
  if (!m_open) return false;
  // Closes a descriptor left from an earlier begin, so repeated calls don't leak one.
  LookupEnd();
  m_fd = ::open(DctPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) return false;
  m_cache.clear();
  return true;
}

void SpellDictionary::LookupEnd() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_cache.clear();
  // The block belongs to the descriptor just closed; keeping it could answer the next run with
  // bytes from an older list.
  m_block.clear();
  m_blockStart = 0;
  m_blockAtEnd = false;
}

// Returns fewer than `size` bytes only at the end of the list, and 0 when `offset` is the end.
long SpellDictionary::ReadList(char* out, std::size_t size, std::uint64_t offset) {
  constexpr std::size_t kBlock = 4096;
  const std::uint64_t end = m_blockStart + m_block.size();
  // The request must lie wholly inside the block unless the block reaches the end of the list.
  // With a block over 0..4095, 256 bytes at 3900 would end at 4156, so a new block is read
  // starting at 3900.
  const bool inBlock =
      offset >= m_blockStart && (offset + size <= end || (m_blockAtEnd && offset <= end));
  if (!inBlock) {
    m_block.resize(kBlock);
    const ssize_t got = ::pread(m_fd, m_block.data(), kBlock, static_cast<off_t>(offset));
    if (got < 0) {
      m_block.clear();
      return -1;
    }
    m_block.resize(static_cast<std::size_t>(got));
    m_blockStart = offset;
    m_blockAtEnd = static_cast<std::size_t>(got) < kBlock;
  }
  const std::uint64_t from = offset - m_blockStart;
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, m_block.size() - from));
  std::memcpy(out, m_block.data() + from, n);
  return static_cast<long>(n);
}

bool SpellDictionary::LookupWord(std::string_view word, std::string& stored) {
  if (m_fd < 0 || m_index.empty()) return false;

  // The last entry that comes before the word, so that the scan starts ahead of
  // every line the word could stand on (entries that share their first seven
  // characters included).
  std::size_t lo = 0, hi = m_index.size();
  // Entry lo sorts before the word, or is entry 0; entry hi doesn't, or is past the end. Equality
  // moves hi: for "international", all entries "interna" end up at or above hi, and the scan
  // starts one entry earlier.
  while (hi - lo >= 2) {
    const std::size_t mid = (lo + hi) / 2;
    if (DictComparePrefix(m_index[mid].Word(), word, kIndexPrefix) < 0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  std::uint64_t offset = m_index[lo].offset;

  char buf[kLookupChunk];
  // Each line needs a character and a line end, so 256 bytes hold at most 128 lines.
  std::string_view lines[kLookupChunk / 2 + 1];
  for (;;) {
    const long got = ReadList(buf, sizeof buf, offset);
    if (got <= 0) return false;  // the end of the list: not there
    std::size_t used = static_cast<std::size_t>(got);
    // A full chunk may end inside a word. If its last line end is at byte 251, only 252 bytes are
    // used and the next chunk rereads the partial word whole. A shorter chunk is the tail of the
    // list and is used entirely, even without a final line end.
    if (used == sizeof buf) {
      // Cut after the last line end; the next chunk starts behind it.
      std::size_t cut = used;
      while (cut > 0 && !IsLineEnd(buf[cut - 1])) --cut;
      if (cut > 0) used = cut;  // else a line longer than a chunk: skip over it
    }
    offset += used;

    std::size_t count = 0;
    for (std::size_t i = 0; i < used;) {
      while (i < used && IsLineEnd(buf[i])) ++i;
      std::size_t j = i;
      while (j < used && !IsLineEnd(buf[j])) ++j;
      if (j > i) lines[count++] = std::string_view(buf + i, j - i);
      i = j;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view d = lines[i];
      const int c = DictCompare(d, word);
      // The list is sorted, so the first greater word proves the absence. Up to two words before
      // it, the word itself and the one after it are suggested, but only from the current chunk.
      if (c > 0) {
        if (i >= 1) SuggestionAdd(lines[i - 1]);
        if (i >= 2) SuggestionAdd(lines[i - 2]);
        SuggestionAdd(d);
        if (i + 1 < count) SuggestionAdd(lines[i + 1]);
        return false;
      }
      if (c == 0) {
        // `stored` receives the list's own spelling, whose capitals CheckStoredForm needs.
        if (CaseFoldCompare(d, word) == 0) {
          stored.assign(d);
          return true;
        }
        SuggestionAdd(d);  // differs in accents only
      }
    }
  }
}

void SpellDictionary::SuggestionAdd(std::string_view word) {
  // Once 11 are held, later ones are dropped. Repeats count towards the limit, as they are removed
  // only at the end of CheckWord.
  if (m_suggestions.size() >= kMaxSuggestions) return;
  m_suggestions.emplace_back(word.substr(0, kMaxSuggestionLength));
}

bool SpellDictionary::CheckStoredForm(std::string_view word) {
  std::string stored;
  // Cheapest sources first; only a hit in the word list is cached.
  if (!CacheFind(word, stored) && !UserWordFind(word, stored)) {
    if (!LookupWord(word, stored)) return false;
    CacheAdd(stored);
  }
  if (stored == word) return true;
  for (std::size_t i = 0; i < word.size() && i < stored.size(); ++i) {
    // Capitals in the stored form are binding, extra ones in the text are not: "paris" fails
    // against "Paris", while "House" and "HOUSE" pass against "house".
    if (stored[i] != word[i] && IsCapital(static_cast<unsigned char>(stored[i]))) {
      SuggestionAdd(stored);  // the word lacks a capital the dictionary requires
      return false;
    }
  }
  return true;
}

bool SpellDictionary::CheckWordOnce(std::string_view word) {
  // Accepts without lookup a word whose second to fourth characters are the same, such as "baaa";
  // the next line does so for anything with a digit, such as "B52".
  if (word.size() >= 4 && word[1] == word[2] && word[2] == word[3]) return true;
  if (word.find_first_of("0123456789") != std::string_view::npos) return true;
  if (CheckStoredForm(word)) return true;
  bool overflow = false;
  const std::vector<std::string> candidates =
      AffixCandidates(m_rules, word, kCandidatePoolSize, overflow);
  if (overflow) m_prompter.ErrorBoxStr(static_cast<int>(SpellText::kNoMemory), "Spell3");
  // Candidates that fail may add suggestions of their own. After an overflow, the ones that were
  // returned are still tried.
  for (const std::string& c : candidates) {
    if (CheckStoredForm(c)) return true;
  }
  return false;
}

bool SpellDictionary::CheckWord(std::string_view word) {
  // Cleared only here, so suggestions from the whole word, its candidates and its parts add up.
  // After a true answer the list may still hold leftovers.
  m_suggestions.clear();
  if (CheckWordOnce(word)) return true;
  if (word.find('-') != std::string_view::npos) {
    bool all = true;
    std::size_t i = 0;
    while (i < word.size() && all) {
      while (i < word.size() && word[i] == '-') ++i;
      std::size_t j = i;
      while (j < word.size() && word[j] != '-') ++j;
      // "well-known" passes if "well" and "known" both do. Empty parts are skipped, so a word made
      // only of hyphens passes.
      if (j > i && !CheckWordOnce(word.substr(i, j - i))) all = false;
      i = j;
    }
    if (all) return true;
  }
  if (m_suggestions.empty()) return false;

  std::stable_sort(
      m_suggestions.begin(), m_suggestions.end(),
      [](const std::string& a, const std::string& b) { return CaseFoldCompare(a, b) < 0; });
  std::vector<std::string> kept;
  for (std::string& s : m_suggestions) {
    // Compares only with the last word kept, so it relies on the sort above.
    if (!kept.empty() && kept.back() == s) continue;
    kept.push_back(std::move(s));
  }
  const std::size_t half = word.size() / 2;
  // Keeps suggestions within one character of the word's length that agree with its first half.
  // For "recieve" (half = 3), "receive" and "recipe" stay and "relieve" goes. Suggestions for one
  // part of a hyphenated word are measured against the whole word too, and the list may end up
  // empty.
  std::erase_if(kept, [&](const std::string& s) {
    const std::size_t d = s.size() > word.size() ? s.size() - word.size() : word.size() - s.size();
    return d > 1 || DictComparePrefix(s, word, half) != 0;
  });
  m_suggestions = std::move(kept);
  return false;
}

bool SpellDictionary::AddToDictionary(std::string_view word) {
  if (!m_open) return false;
  // Accepted from now on, whatever becomes of the file.
  UserWordAdd(word);
  const fs::path target = AddedWordsPath();
  if (!m_userDir.empty()) {
    std::error_code ec;
    fs::create_directories(m_userDir, ec);
    // The user's copy carries the shipped rules along; a copy that could not
    // be made must not be replaced by a file that would hide them.
    const std::string name = m_base + ".INI";
    UserCopyOfProgramFile(m_dir, m_userDir, name);
    if (fs::exists(m_dir / name, ec) && !fs::exists(target, ec)) return false;
  }
  const int n = m_addedWords + 1;
  ProfileFile ini(target);
  // The new count and the word go in one call: after 5 words, "words" becomes 6 and key 6 holds
  // the word. m_addedWords rises only on success, so a failed write leaves the number free for the
  // next try.
  if (!ini.PutStrings("new",
                      {{"words", std::to_string(n)}, {std::to_string(n), std::string(word)}})) {
    return false;
  }
  m_addedWords = n;
  return true;
}

}  // namespace tazlon::spell
