#include "view/layout.h"

#include <algorithm>
#include <cstdio>

#include "core/cp1252.h"
#include "core/prompter.h"

namespace tazlon {

SoundPart SoundMarkerAt(std::string_view text, std::size_t offset) {
  if (offset >= text.size() || text.size() - offset < kSoundMarkerLength) return SoundPart::None;
  const std::string_view here = text.substr(offset, kSoundMarkerLength);
  if (here == kTalkMarker) return SoundPart::Talk;
  if (here == kMidiMarker) return SoundPart::Midi;
  return SoundPart::None;
}

std::size_t Utf8CharAt(std::string_view text, std::size_t i, char32_t& codePoint) {
  const std::size_t n = DecodeUtf8(text, i, codePoint);
  if (n != 0) return n;
  codePoint = 0xFFFD;
  return 1;
}

TextLayout LayoutText(std::string_view text, int wrapColumns, long highlightOffset,
                      int highlightLength, bool askBeforeAnsi, Prompter* prompter, bool utf8) {
  TextLayout out;
  out.utf8 = utf8;
  out.highlightLength = highlightLength > 0 ? highlightLength : 0;
  if (utf8 && out.highlightLength > 0 && highlightOffset >= 0 &&
      static_cast<std::size_t>(highlightOffset) < text.size()) {
    // The match is given in bytes; the screen counts characters.
    const std::size_t end =
        std::min(text.size(), static_cast<std::size_t>(highlightOffset) + out.highlightLength);
    int chars = 0;
    char32_t cp = 0;
    for (std::size_t i = static_cast<std::size_t>(highlightOffset); i < end; ++chars)
      i += Utf8CharAt(text, i, cp);
    out.highlightLength = chars;
  }
  out.textEnd = text.size();
  if (wrapColumns < 1) wrapColumns = 1;
  out.lines.reserve(64);

  const bool wantHighlight = highlightOffset >= 0 && highlightLength > 0;
  LayoutLine line;
  int column = 0;
  int brackets = 0;
  unsigned char remembered = 0;
  bool substituteTested = false;

  auto endLine = [&](std::size_t next) {
    out.lines.push_back(line);
    line = LayoutLine{};
    line.start = static_cast<std::uint32_t>(next);
    column = 0;
    return static_cast<int>(out.lines.size()) < kMaxDisplayLines;
  };

  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The bytes of this character: more than one only for a UTF-8 letter.
    std::size_t width = 1;
    bool lineEnd = b == '\n' || b == kPacketLineEnd;
    if (utf8 && b >= 0x80) {
      char32_t cp = 0;
      width = DecodeUtf8(text, i, cp);
      lineEnd = width == 0 && b == kPacketLineEnd;
      if (width == 0) width = 1;
    }
    const bool quoteMark = b == '>' || b == '|' || (!utf8 && b >= 0xAF && b <= 0xBA);
    if (column < 4 && quoteMark) line.flags |= 1;
    if (wantHighlight && static_cast<long>(i) <= highlightOffset &&
        highlightOffset < static_cast<long>(i + width)) {
      line.flags += static_cast<std::uint32_t>(column + 1) * 2;
    }
    if (b == '\r') continue;
    if (lineEnd) {
      line.length = static_cast<std::uint32_t>(i - line.start);
      if (!endLine(i + 1)) {
        ++i;
        break;
      }
      continue;
    }
    if (b == 0x1B && static_cast<int>(out.lines.size()) < kAnsiDetectLines) {
      out.ansi = true;
      out.escape = 0x1B;
    }
    if (b == '[') {
      const SoundPart part = SoundMarkerAt(text, i);
      if (part != SoundPart::None) {
        out.sound = part;
        out.soundOffset = i;
        out.textEnd = i;
        break;
      }
      if (!out.ansi && !substituteTested) {
        ++brackets;
        const unsigned char before = i > 0 ? static_cast<unsigned char>(text[i - 1]) : 0;
        if (brackets == 3) remembered = before;
        if (brackets == 5) {
          substituteTested = true;
          if (before == remembered && before >= 0x5E && (!utf8 || before < 0x80)) {
            bool use = true;
            if (askBeforeAnsi && prompter) {
              char question[64];
              std::snprintf(question, sizeof question, kSubstituteEscapeQuestion, before);
              use = prompter->Ask(question, Buttons::YesNo) == Answer::Yes;
            }
            if (use) {
              out.ansi = true;
              out.escape = before;
            }
          }
        }
      }
    }
    ++column;
    i += width - 1;
    if (column >= wrapColumns && !out.ansi) {
      line.length = static_cast<std::uint32_t>(i + 1 - line.start);
      if (!endLine(i + 1)) {
        ++i;
        break;
      }
    }
  }
  const std::size_t stop = out.sound != SoundPart::None ? out.soundOffset : i;
  if (static_cast<int>(out.lines.size()) < kMaxDisplayLines) {
    if (stop > line.start) {
      line.length = static_cast<std::uint32_t>(stop - line.start);
      out.lines.push_back(line);
    }
  } else if (stop < text.size() && out.sound == SoundPart::None) {
    out.truncated = true;
    out.textEnd = stop;
  }
  return out;
}

}  // namespace tazlon
