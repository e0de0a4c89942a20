#include "reply/long_header.h"

#include "core/codepage.h"
#include "core/limits.h"
#include "core/no_case.h"
#include "packet/board_extensions.h"
#include "packet/qwk_header.h"
#include "reply/reply_header.h"

namespace tazlon {

namespace {

// Width an addressee line is padded to (the board's "To" prefix and the
// address), as replies and forwards write it.
constexpr std::size_t kAddresseeLinePadding = 67;

// True when `text` begins with an addressee line: "To:" and the address, or,
// whatever prefix the board's "To" setting gives, a first line padded to 67
// characters and followed by an empty line.
bool StartsWithAddresseeLine(std::string_view text) {
  if (StartsWithNoCase(text, "To:")) return true;
  const char e3 = static_cast<char>(kPacketLineEnd);
  const std::size_t end = text.find_first_of(std::string_view("\r\n\xE3", 3));
  if (end == std::string_view::npos || end < kAddresseeLinePadding) return false;
  const std::string_view rest = text.substr(end);
  return rest.starts_with(std::string{e3, e3}) || rest.starts_with("\r\n\r\n");
}

}  // namespace

std::string WithLongHeaderLines(std::string text, const ReplyHeader& header, int replyCodePage) {
  const char end = static_cast<char>(kPacketLineEnd);
  std::string lines;
  const bool addresseeLine = StartsWithAddresseeLine(text);
  if (header.to.size() > qwk::kNameWidth && !addresseeLine)
    lines += "To: " + WindowsToPacket(header.to, replyCodePage) + end;
  if (header.subject.size() > qwk::kNameWidth) {
    lines += "Subject: " +
             WindowsToPacket(std::string_view(header.subject).substr(0, kLongSubjectMax),
                             replyCodePage) +
             end;
  }
  if (lines.empty()) return text;
  // An addressee line already ends with its empty line: the subject joins it.
  if (!addresseeLine) lines += end;
  return lines + text;
}

LongHeaderRead ReadLongHeaderLines(std::string_view text, int replyCodePage) {
  LongHeaderRead r;
  const QwkeLines lines = ParseQwkeLines(text, false);
  // Only the subject line is ours to take away: an addressee line is part of
  // the text the user wrote (the board's address prefix).
  if (lines.subject.empty() || !lines.from.empty()) {
    r.text = std::string(text);
    return r;
  }
  r.subject = PacketToWindows(lines.subject, replyCodePage);
  if (!lines.to.empty() && StartsWithNoCase(text, "To:")) {
    // "To:" then "Subject:": both came from WithLongHeaderLines.
    r.to = PacketToWindows(lines.to, replyCodePage);
    r.text = std::string(text.substr(lines.length));
    return r;
  }
  // "Subject:" first: only its line goes (an addressee line may follow, the
  // user's own); what follows it stays as it was written.
  std::size_t end = text.find(static_cast<char>(kPacketLineEnd));
  std::size_t cut = end == std::string_view::npos ? text.size() : end + 1;
  // Its own empty line went with it unless an addressee line follows.
  if (cut < text.size() && static_cast<unsigned char>(text[cut]) == kPacketLineEnd) ++cut;
  r.text = std::string(text.substr(cut));
  return r;
}

}  // namespace tazlon
