#include "reply/reply_header.h"

#include <cstdio>

#include "core/codepage.h"
#include "core/limits.h"
#include "reply/long_header.h"

namespace tazlon {

namespace {

std::string Fit(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

}  // namespace

std::string ReplyEntryText(std::string_view to, std::string_view subject, bool isPrivate) {
  std::string entry = Fit(to, qwk::kNameWidth) + '\t' + Fit(subject, qwk::kNameWidth) + '\t';
  if (isPrivate) entry += "PV\t";
  return entry;
}

StoredReply PadToBlock(std::string text, const ReplyHeader& in, int replyCodePage,
                       const std::tm& when) {
  StoredReply r;
  // A subject or addressee the header cannot hold goes in front of the text.
  text = WithLongHeaderLines(std::move(text), in, replyCodePage);
  const std::size_t padded = (text.size() + kQwkBlockSize - 1) / kQwkBlockSize * kQwkBlockSize;
  text.resize(padded, ' ');
  r.text = std::move(text);
  r.entry = ReplyEntryText(in.to, in.subject, in.isPrivate);

  QwkHeader& h = r.header;
  h = QwkHeader::Blank();
  h.SetStatus(in.isPrivate ? '*' : ' ');
  h.SetNumberField(qwk::kNumberOffset, qwk::kNumberWidth, in.conference);
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", (when.tm_mon + 1) % 100, when.tm_mday % 100,
                when.tm_year % 100);
  h.SetField(qwk::kDateOffset, qwk::kDateWidth, date);
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d", when.tm_hour % 100, when.tm_min % 100);
  h.SetField(qwk::kTimeOffset, qwk::kTimeWidth, time);
  // Names go into the board's code page first and are upper-cased there, so
  // that accented letters take that code page's capitals.
  std::string to = WindowsToPacket(Fit(in.to, qwk::kNameWidth), replyCodePage);
  FoldCase(to, replyCodePage);
  h.SetField(qwk::kToOffset, qwk::kNameWidth, to);
  h.SetField(qwk::kFromOffset, qwk::kNameWidth, WindowsToPacket(in.from, replyCodePage));
  h.SetField(qwk::kSubjectOffset, qwk::kNameWidth, WindowsToPacket(in.subject, replyCodePage));
  if (!in.reference.empty()) {
    h.SetField(qwk::kReferenceOffset, qwk::kReferenceWidth,
               Fit(in.reference, qwk::kNumberWidth) + ' ');
  }
  h.SetBlockCount(static_cast<std::uint32_t>(padded / kQwkBlockSize + 1));
  h.SetActiveFlag(qwk::kActive);
  h.SetConference(in.conference);
  h.BlankZeros();
  return r;
}

std::string AttachMarker(std::string_view fileName, std::uint64_t length) {
  std::string line(kAttachMarkerStart);
  line += fileName;
  line += " (" + std::to_string(length) + ") ";
  line += fileName;
  if (line.size() < kAttachMarkerPad) line.resize(kAttachMarkerPad, ' ');
  line += 'N';
  return line;
}

std::optional<std::string> AttachMarkerName(std::string_view text) {
  for (std::size_t at = text.find(kAttachMarkerStart); at != std::string_view::npos;
       at = text.find(kAttachMarkerStart, at + 1)) {
    if (at > 0) {
      const auto before = static_cast<unsigned char>(text[at - 1]);
      if (before != kPacketLineEnd && before != '\n' && before != '\r') continue;
    }
    std::size_t start = at + kAttachMarkerStart.size();
    std::size_t end = start;
    while (end < text.size() && text[end] != ' ' &&
           static_cast<unsigned char>(text[end]) != kPacketLineEnd && text[end] != '\n' &&
           text[end] != '\r')
      ++end;
    return std::string(text.substr(start, end - start));
  }
  return std::nullopt;
}

std::string AttachedReplyText(std::string_view marker) {
  std::string text(marker);
  text += static_cast<char>(kPacketLineEnd);
  text += static_cast<char>(kPacketLineEnd);
  return text;
}

}  // namespace tazlon
