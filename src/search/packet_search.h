// Finding a text in the messages of the open packet: the header and the body
// of each message as the packet holds them, in reading order, continuing
// after the last match on the next "Find Next".
//
// The pattern is typed in the Windows set. It is compared byte for byte with
// the message through one 256-entry key table, so a match's offset is an
// offset in the message as stored (the view highlights it there):
//  - plain: the pattern in the packet's code page, folded unless the case
//    must match;
//  - ignoring accents: both sides in the Windows set without their accents
//    ("é" finds "e" and "É"), folded unless the case must match.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon {

struct PacketTables;

struct SearchOptions {
  bool matchCase = false;
  bool wholeWord = false;      // the match neither starts nor ends inside a word
  bool ignoreAccents = false;  // letters match with or without their accents

  bool operator==(const SearchOptions&) const = default;
};

// A pattern ready to compare with texts of one code page.
class SearchPattern {
 public:
  // `windowsText` in the Windows set (what the user typed); at most
  // kSearchTextLength bytes are used.
  SearchPattern(std::string_view windowsText, int codePage, const SearchOptions& options);

  bool empty() const { return m_key.empty(); }
  int length() const { return static_cast<int>(m_key.size()); }
  // The first match in `text` (bytes of the packet's code page) at or after
  // `from`, or -1.
  long FindIn(std::string_view text, std::size_t from = 0) const;
  // The same in a UTF-8 text (a current board's message), letter by letter:
  // "é" finds "é" whatever bytes hold it. `bytes` receives the match's length.
  long FindInUtf8(std::string_view text, int& bytes) const;

 private:
  bool IsWordByte(unsigned char byte) const;
  unsigned KeyOf(char32_t letter) const;
  bool IsWordLetter(char32_t letter) const;

  std::array<unsigned char, 256> m_table{};    // packet byte -> comparison key
  std::string m_key;                           // the pattern's keys
  std::array<bool, 256> m_word{};              // packet bytes that are letters or digits
  std::array<unsigned char, 256> m_windows{};  // Windows byte -> key (UTF-8 texts)
  std::string m_windowsKey;                    // the pattern's keys for UTF-8 texts
  SearchOptions m_options;
};

inline constexpr std::size_t kSearchTextLength = 63;

struct SearchHit {
  int displayPosition = -1;  // in the packet's reading order
  int message = -1;          // message index
  long offset = -1;          // from the start of the message's header block
  int length = 0;
  // The match lies in the message's text, not in its header fields.
  bool inText() const { return offset >= 128; }
};

// The continuation of "Find Next" over one packet.
class PacketSearch {
 public:
  // Searches from the position after the last match (or from the first
  // message when the text or the options changed since). `progress` gets
  // 1..100 now and then. No match: nullopt, and the next search starts
  // over.
  std::optional<SearchHit> FindNext(const PacketTables& tables, std::string_view windowsText,
                                    const SearchOptions& options,
                                    const std::function<void(int percent)>& progress = {});
  // The dialog closed: the next search starts from the first message.
  void Forget();
  int nextPosition() const { return m_next; }

 private:
  std::string m_text;
  SearchOptions m_options;
  int m_next = 0;
};

// Every match of one search over the whole packet (the command line's
// search), at most one per message.
std::vector<SearchHit> FindAll(const PacketTables& tables, std::string_view windowsText,
                               const SearchOptions& options);

// The progress shown after display position `done` of `total`: d x 99 / n + 1.
int SearchProgress(int done, int total);

}  // namespace tazlon
