// Line layout of a shown message or text file.
//
// The text is walked once when it is shown: lines break at LF and 0xE3 and,
// unless the text is drawn as ANSI, at the window's width; quoted lines and
// the keyword match are noted; an ESC near the top (or a substitute escape
// character that a mail gateway put in its place) switches the view to its
// ANSI emulator; an embedded voice or music part ends the visible text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/limits.h"

namespace tazlon {

class Prompter;

// One line of the layout. `length` counts the bytes of the line without its
// terminator (CR bytes inside are kept here and skipped when drawn). In a
// UTF-8 text a line never ends inside a character.
struct LayoutLine {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  std::uint32_t flags = 0;  // bit 0 quoted; bits 1.. highlight column + 1 (0 = none)

  bool quoted() const { return (flags & 1) != 0; }
  // Column where the keyword match starts, or -1.
  int highlightColumn() const { return static_cast<int>(flags >> 1) - 1; }
};

enum class SoundPart { None, Talk, Midi };

// The marker of an embedded part: "[TALK]" or "[MIDI]" followed by ESC "[8m".
inline constexpr std::string_view kTalkMarker = "[TALK]\x1B[8m";
inline constexpr std::string_view kMidiMarker = "[MIDI]\x1B[8m";
inline constexpr std::size_t kSoundMarkerLength = 10;
// The marker that starts at `offset`, if any.
SoundPart SoundMarkerAt(std::string_view text, std::size_t offset);

// Lines in which an ESC still turns the ANSI emulator on.
inline constexpr int kAnsiDetectLines = 24;

struct TextLayout {
  std::vector<LayoutLine> lines;  // at most kMaxDisplayLines
  int highlightLength = 0;        // of the keyword match, for every line that has one
  bool ansi = false;              // draw through the ANSI emulator
  unsigned char escape = 0x1B;    // the escape character (ESC or its substitute)
  bool truncated = false;         // more than kMaxDisplayLines lines: the rest is not shown
  std::size_t textEnd = 0;        // where the shown text ends (sound part or end of text)
  SoundPart sound = SoundPart::None;
  std::size_t soundOffset = 0;  // start of the marker when `sound` is set
  // The text is UTF-8 (a current board's message): columns count characters,
  // one cell each (wide East Asian letters too), and the highlight length
  // counts characters; lines end at LF, and at a 0xE3 that starts no letter.
  bool utf8 = false;
};

// The question asked before a substitute escape character is honoured ("%X"
// is the byte in hexadecimal).
inline constexpr const char* kSubstituteEscapeQuestion = "Use of %Xh as ESC\nDisplay as ANSI ?";

// Lays `text` out for a window `wrapColumns` wide (at least 1).
// `highlightOffset` is the offset of the keyword match in `text` (or -1) and
// `highlightLength` its length (0 for none). When a substitute escape character
// is found and `askBeforeAnsi` ("DispAnsi") is set, `prompter` is asked
// whether to honour it; without a prompter the answer is taken as Yes.
// `utf8`: the text is UTF-8, not bytes of a DOS code page (the offsets and
// the highlight length stay in bytes).
TextLayout LayoutText(std::string_view text, int wrapColumns, long highlightOffset = -1,
                      int highlightLength = 0, bool askBeforeAnsi = false,
                      Prompter* prompter = nullptr, bool utf8 = false);

// The bytes the character at `i` of a UTF-8 text takes (1 for a byte that
// starts no character) and its code point (U+FFFD for such a byte).
std::size_t Utf8CharAt(std::string_view text, std::size_t i, char32_t& codePoint);

}  // namespace tazlon
