// Subjects and addressees longer than the QWK header's 25 characters.
//
// Current boards (Synchronet and other QWKE doors) read "To:" and "Subject:"
// lines at the very start of a reply's text as its whole addressee and
// subject, and the header keeps the first 25 characters for every other
// reader. A reply whose names fit the header goes out as it always did.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tazlon {

struct ReplyHeader;

// Longest subject a reply keeps (what QWKE doors take).
inline constexpr std::size_t kLongSubjectMax = 80;

// `text` (reply code page, 0xE3 line ends) with the lines that carry the
// header's long names put in front: "Subject: " and the whole subject when it
// is longer than 25 characters, "To: " and the whole addressee when that is
// longer and the text does not already begin with an addressee line; then an
// empty line. Names are converted from the Windows set with `replyCodePage`.
std::string WithLongHeaderLines(std::string text, const ReplyHeader& header, int replyCodePage);

// The long subject and addressee read back from the start of a stored reply's
// text, and the text without the lines WithLongHeaderLines put there (names
// in the Windows set; empty when the text has none).
struct LongHeaderRead {
  std::string to, subject;
  std::string text;
};
LongHeaderRead ReadLongHeaderLines(std::string_view text, int replyCodePage);

}  // namespace tazlon
