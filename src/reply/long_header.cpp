#include "reply/long_header.h"

#include "core/codepage.h"
#include "core/limits.h"
#include "core/no_case.h"
#include "packet/board_extensions.h"
#include "packet/qwk_header.h"
#include "reply/reply_header.h"

namespace tazlon {

std::string WithLongHeaderLines(std::string text, const ReplyHeader& header, int replyCodePage) {
  const char end = static_cast<char>(kPacketLineEnd);
  std::string lines;
  const bool addresseeLine = StartsWithNoCase(text, "To:");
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
