#include "search/packet_search.h"

#include <algorithm>

#include "core/codepage.h"
#include "core/cp1252.h"
#include "core/limits.h"
#include "packet/packet_tables.h"
#include "search/folder_search.h"
#include "view/layout.h"

namespace tazlon {

namespace {

bool IsWindowsLetter(unsigned char w) {
  if ((w >= '0' && w <= '9') || (w >= 'A' && w <= 'Z') || (w >= 'a' && w <= 'z')) return true;
  if (w == 0x8A || w == 0x8C || w == 0x8E || w == 0x9A || w == 0x9C || w == 0x9E || w == 0x9F)
    return true;
  return w >= 0xC0 && w != 0xD7 && w != 0xF7;
}

// The code page's folding as classes of bytes that match each other. The
// fold tables map some letters both ways (0x81 <-> 0x9A in CP 437), so
// folding both sides alone would never match "ü" with "Ü": every byte gets
// the smallest byte it is joined to by folding.
std::array<unsigned char, 256> FoldClasses(int codePage) {
  std::array<unsigned char, 256> root{};
  for (int b = 0; b < 256; ++b) root[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
  auto find = [&root](unsigned char b) {
    while (root[b] != b) b = root[b];
    return b;
  };
  for (int b = 0; b < 256; ++b) {
    const unsigned char x = find(static_cast<unsigned char>(b));
    const unsigned char y = find(FoldByte(static_cast<unsigned char>(b), codePage));
    if (x != y) root[std::max(x, y)] = std::min(x, y);
  }
  for (int b = 0; b < 256; ++b)
    root[static_cast<std::size_t>(b)] = find(static_cast<unsigned char>(b));
  return root;
}

}  // namespace

SearchPattern::SearchPattern(std::string_view windowsText, int codePage,
                             const SearchOptions& options)
    : m_options(options) {
  windowsText = windowsText.substr(0, std::min(windowsText.size(), kSearchTextLength));
  const std::array<unsigned char, 256> classes =
      FoldClasses(options.ignoreAccents ? kCpWindows : codePage);
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    if (options.ignoreAccents) byte = StripAccent(PacketByteToWindows(byte, codePage));
    if (!options.matchCase) byte = classes[byte];
    m_table[static_cast<std::size_t>(b)] = byte;
  }
  if (options.ignoreAccents) {
    for (char c : windowsText) {
      unsigned char byte = StripAccent(static_cast<unsigned char>(c));
      if (!options.matchCase) byte = classes[byte];
      m_key.push_back(static_cast<char>(byte));
    }
  } else {
    for (char c : WindowsToPacket(windowsText, codePage))
      m_key.push_back(static_cast<char>(m_table[static_cast<unsigned char>(c)]));
  }
  // Which packet bytes are letters, for whole words (by their Windows form).
  for (int b = 0; b < 256; ++b) {
    if (IsWindowsLetter(PacketByteToWindows(static_cast<unsigned char>(b), codePage)))
      m_word[static_cast<std::size_t>(b)] = true;
  }
  // UTF-8 texts compare letters in their Windows form.
  const std::array<unsigned char, 256> windowsClasses = FoldClasses(kCpWindows);
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    if (options.ignoreAccents) byte = StripAccent(byte);
    if (!options.matchCase) byte = windowsClasses[byte];
    m_windows[static_cast<std::size_t>(b)] = byte;
  }
  for (char c : windowsText)
    m_windowsKey.push_back(static_cast<char>(m_windows[static_cast<unsigned char>(c)]));
}

namespace {

// A letter's byte in the Windows set, or -1 when the set lacks it.
int WindowsByteOf(char32_t letter) {
  static const std::array<char32_t, 256> set = [] {
    std::array<char32_t, 256> s{};
    for (int b = 0; b < 256; ++b) {
      const std::string u = WindowsToUtf8(std::string(1, static_cast<char>(b)));
      char32_t cp = 0;
      s[static_cast<std::size_t>(b)] = DecodeUtf8(u, 0, cp) ? cp : 0xFFFD;
    }
    return s;
  }();
  if (letter < 0x80) return static_cast<int>(letter);
  for (int b = 0x80; b < 256; ++b)
    if (set[static_cast<std::size_t>(b)] == letter) return b;
  return -1;
}

// The letter at `i` of a UTF-8 text and its length (a stray byte is one).
std::size_t LetterAt(std::string_view text, std::size_t i, char32_t& letter) {
  const std::size_t n = DecodeUtf8(text, i, letter);
  if (n) return n;
  letter = 0xFFFD;
  return 1;
}

}  // namespace

unsigned SearchPattern::KeyOf(char32_t letter) const {
  const int w = WindowsByteOf(letter);
  return w >= 0 ? m_windows[static_cast<std::size_t>(w)] : 0x100 + letter;
}

bool SearchPattern::IsWordLetter(char32_t letter) const {
  const int w = WindowsByteOf(letter);
  return w >= 0 ? IsWindowsLetter(static_cast<unsigned char>(w)) : letter >= 0x370;
}

long SearchPattern::FindInUtf8(std::string_view text, int& bytes) const {
  if (m_windowsKey.empty()) return -1;
  char32_t before = 0, letter = 0;
  for (std::size_t at = 0; at < text.size(); at += LetterAt(text, at, before)) {
    std::size_t i = at;
    std::size_t k = 0;
    char32_t last = 0;
    for (; k < m_windowsKey.size() && i < text.size(); ++k) {
      const std::size_t n = LetterAt(text, i, letter);
      if (KeyOf(letter) != static_cast<unsigned char>(m_windowsKey[k])) break;
      last = letter;
      i += n;
    }
    if (k < m_windowsKey.size()) continue;
    if (m_options.wholeWord) {
      char32_t first = 0, after = 0;
      LetterAt(text, at, first);
      const bool startsInWord = at > 0 && IsWordLetter(before) && IsWordLetter(first);
      const bool endsInWord =
          i < text.size() && (LetterAt(text, i, after), IsWordLetter(after)) && IsWordLetter(last);
      if (startsInWord || endsInWord) continue;
    }
    bytes = static_cast<int>(i - at);
    return static_cast<long>(at);
  }
  return -1;
}

bool SearchPattern::IsWordByte(unsigned char byte) const {
  return m_word[byte];
}

long SearchPattern::FindIn(std::string_view text, std::size_t from) const {
  const std::size_t n = m_key.size();
  if (n == 0 || text.size() < n) return -1;
  const auto first = static_cast<unsigned char>(m_key[0]);
  for (std::size_t at = from; at + n <= text.size(); ++at) {
    if (m_table[static_cast<unsigned char>(text[at])] != first) continue;
    std::size_t i = 1;
    while (i < n && m_table[static_cast<unsigned char>(text[at + i])] ==
                        static_cast<unsigned char>(m_key[i]))
      ++i;
    if (i < n) continue;
    if (m_options.wholeWord) {
      const bool startsInWord = at > 0 && IsWordByte(static_cast<unsigned char>(text[at - 1])) &&
                                IsWordByte(static_cast<unsigned char>(text[at]));
      const bool endsInWord = at + n < text.size() &&
                              IsWordByte(static_cast<unsigned char>(text[at + n])) &&
                              IsWordByte(static_cast<unsigned char>(text[at + n - 1]));
      if (startsInWord || endsInWord) continue;
    }
    return static_cast<long>(at);
  }
  return -1;
}

int SearchProgress(int done, int total) {
  if (total <= 0) return 100;
  return static_cast<int>(static_cast<long long>(done) * 99 / total) + 1;
}

namespace {

// The message as the packet holds it, header included, as far as a text
// buffer reaches.
std::string_view StoredMessage(const PacketTables& t, int message) {
  const std::uint8_t* p = MessageTextPointer(t, message);
  if (!p) return {};
  const std::size_t size = std::min<std::size_t>(t.messages[static_cast<std::size_t>(message)].size,
                                                 kQwkBlockSize + kTextBufferSize);
  return SearchableMessage(std::string_view(reinterpret_cast<const char*>(p), size));
}

// Display positions searched: the packet's messages once each (the
// pseudo-area's entries repeat them).
int SearchedPositions(const PacketTables& t) {
  return std::min(t.MessageCount(), t.DisplayCount());
}

}  // namespace

namespace {

// The first match in message `m`: in the message as stored (a UTF-8 message
// letter by letter), else in the whole names a current board sent beside
// the header, reported at the header field they stand for.
std::optional<SearchHit> FindInMessage(const SearchPattern& pattern, const PacketTables& t, int d,
                                       int m) {
  const bool utf8 = IsUtf8Message(t, m);
  int length = pattern.length();
  const std::string_view stored = StoredMessage(t, m);
  long at = utf8 ? pattern.FindInUtf8(stored, length) : pattern.FindIn(stored);
  if (at >= 0) return SearchHit{d, m, at, length};
  const MessageExtra* e = ExtraOf(t, m);
  if (!e) return std::nullopt;
  const std::pair<const std::string*, std::size_t> names[] = {
      {&e->to, qwk::kToOffset}, {&e->from, qwk::kFromOffset}, {&e->subject, qwk::kSubjectOffset}};
  for (const auto& [name, field] : names) {
    if (name->empty()) continue;
    at = e->utf8 ? pattern.FindInUtf8(*name, length) : pattern.FindIn(*name);
    if (at >= 0) return SearchHit{d, m, static_cast<long>(field), pattern.length()};
  }
  return std::nullopt;
}

}  // namespace

std::optional<SearchHit> PacketSearch::FindNext(const PacketTables& tables,
                                                std::string_view windowsText,
                                                const SearchOptions& options,
                                                const std::function<void(int)>& progress) {
  if (windowsText != m_text || !(options == m_options)) {
    m_text = std::string(windowsText);
    m_options = options;
    m_next = 0;
    if (progress) progress(0);
  }
  const SearchPattern pattern(windowsText, tables.codePage, options);
  const int total = SearchedPositions(tables);
  if (pattern.empty()) return std::nullopt;
  for (int d = m_next; d < total; ++d) {
    if (progress && d % 8 == 0) progress(SearchProgress(d, total));
    const int m = tables.displayOrder[static_cast<std::size_t>(d)];
    const std::optional<SearchHit> hit = FindInMessage(pattern, tables, d, m);
    if (!hit) continue;
    if (progress) progress(SearchProgress(d, total));
    m_next = d + 1;
    return hit;
  }
  if (progress) progress(100);
  m_next = 0;
  return std::nullopt;
}

void PacketSearch::Forget() {
  m_text.clear();
  m_options = {};
  m_next = 0;
}

std::vector<SearchHit> FindAll(const PacketTables& tables, std::string_view windowsText,
                               const SearchOptions& options) {
  std::vector<SearchHit> hits;
  const SearchPattern pattern(windowsText, tables.codePage, options);
  if (pattern.empty()) return hits;
  const int total = SearchedPositions(tables);
  for (int d = 0; d < total; ++d) {
    const int m = tables.displayOrder[static_cast<std::size_t>(d)];
    if (auto hit = FindInMessage(pattern, tables, d, m)) hits.push_back(*hit);
  }
  return hits;
}

}  // namespace tazlon
