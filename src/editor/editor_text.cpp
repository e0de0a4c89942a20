#include "editor/editor_text.h"

#include <algorithm>

#include "core/codepage.h"
#include "core/cp1252.h"
#include "reply/reply_header.h"

namespace tazlon {

namespace {
constexpr int kMaxMargem = 40;
constexpr std::size_t kAttachLineCut = kAttachMarkerPad + 1;  // through the "N"
}  // namespace

std::string WrapForStore(std::string_view text, int columns) {
  const std::string lines = EditorLines(text);
  std::string out;
  out.reserve(lines.size() + lines.size() / 16);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(lines.find('\n', start), lines.size());
    const std::string_view para(lines.data() + start, end - start);
    std::size_t from = 0;
    for (const std::size_t at : WrapBreaks(para, columns)) {
      out.append(para.substr(from, at - from));
      out.append(kSoftBreak);
      from = at;
    }
    out.append(para.substr(from));
    if (end >= lines.size()) break;
    out.append(kHardBreak);
    start = end + 1;
  }
  return out;
}

std::string EditorLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r') {
      out.push_back(c);
      continue;
    }
    // CR LF and CR CR LF end one line; a lone CR ends one too.
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
    if (j < text.size() && text[j] == '\n') i = j;
    out.push_back('\n');
  }
  return out;
}

std::string EnterText(int margem) {
  return "\n" + std::string(static_cast<std::size_t>(std::clamp(margem, 0, kMaxMargem)), ' ');
}

int ColumnsIn(int pixels, int charWidth) {
  if (charWidth <= 0 || pixels <= 0) return 0;
  return pixels / charWidth;
}

int TextWidthFor(int rmargem, int charWidth, bool fixedPitch) {
  const int c = fixedPitch ? charWidth : std::max(1, charWidth - 1);
  return std::max(1, rmargem) * c;
}

int LinesIn(int pixels, int lineHeight) {
  if (lineHeight <= 0) return 1;
  return std::max(1, pixels / lineHeight);
}

bool EditAllowed(std::size_t length, std::size_t removed, std::size_t added) {
  if (added <= removed) return true;
  const std::size_t after = length - std::min(length, removed) + added;
  return after <= kEditTypingLimit;
}

std::size_t IncludeRoom(std::size_t length, std::size_t selected) {
  const std::size_t kept = length - std::min(length, selected);
  return kept >= kIncludeLimit ? 0 : kIncludeLimit - kept;
}

IncludeText PrepareInclude(std::string_view bytes, std::size_t room, int replyCodePage) {
  IncludeText r;
  std::string text(bytes);
  std::replace(text.begin(), text.end(), '\0', ' ');
  const bool high = std::any_of(text.begin(), text.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (high && IsUtf8(text)) {
    text = Utf8ToWindows(text);
    r.fromUtf8 = true;
  } else if (high) {
    std::size_t dosLetters = 0, boxes = 0, smallLetters = 0;
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 0x81 && c <= 0xA4) ++dosLetters;
      if (c >= 0xB0 && c <= 0xDF) ++boxes;
      if (c >= 0xE0) ++smallLetters;
    }
    if (dosLetters > 0 || boxes > smallLetters) {
      ToWindowsCharset(text, replyCodePage);
      r.fromDos = true;
    }
  }
  text = EditorLines(text);
  if (text.size() > room) {
    text.resize(room);
    r.cut = true;
  }
  r.filled = text.size() == room;
  r.text = std::move(text);
  return r;
}

std::string AttachLine(std::string_view fileName, std::uint64_t length) {
  std::string line = AttachMarker(fileName, length);
  if (line.size() > kAttachLineCut) line.resize(kAttachLineCut);
  return line + "\n\n";
}

}  // namespace tazlon
