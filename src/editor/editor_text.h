// The internal editor's text rules, free of any window: where lines wrap,
// how wrapped lines are handed out, what Enter types, how many columns and
// lines the window shows, how much may be typed, and how a file to include
// becomes editor text.
//
// The editor keeps a reply as paragraphs (hard line ends) and wraps each one
// itself, only at spaces: a line that overflows breaks after the last space
// that still fits; a word longer than a whole line is broken where the line
// is full. Spaces at the overflow point stay on their line (they show
// nothing), so the next line starts with a letter. The wrapped text is handed
// out with every soft break written CR CR LF and every hard one CR LF, so a
// reader of the stored reply sees the lines the writer saw.
//
// Texts are bytes in the Windows character set unless a template takes
// another character type (the window works on UTF-16 units).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon {

// Typing stops here: an edit that would make the text longer than this many
// characters is refused. Text loaded longer (edited and forwarded replies
// reach 44018 bytes) is never cut; it only cannot grow.
inline constexpr std::size_t kEditTypingLimit = 27762;
// Room an included file may take: this less what the text keeps.
inline constexpr std::size_t kIncludeLimit = 27506;
// A line count past which the editor warns once (`MaxLine` less one).
inline constexpr std::string_view kSoftBreak = "\r\r\n";
inline constexpr std::string_view kHardBreak = "\r\n";

// --- Word breaks -----------------------------------------------------------------
// The word-break callback of the editor, over a line of n characters and a
// position p in it. step = 4 when n - p <= 2, else 2.
//   Left:        the start of the word left of p: from p - step (never below
//                0) move left while the character is not a space and the
//                position is above 0; the answer is that position + 1, at
//                most p (0 when it stopped on a letter at 0).
//   Right:       from p to the first space, or n.
//   IsDelimiter: false when step is 4, else whether the character at p is a
//                space.
enum class WordBreakAction { Left, Right, IsDelimiter };

template <typename CharT>
int WordBreak(std::basic_string_view<CharT> line, int p, WordBreakAction action) {
  const int n = static_cast<int>(line.size());
  if (p < 0) p = 0;
  if (p > n) p = n;
  const int step = n - p <= 2 ? 4 : 2;
  const auto isSpace = [&](int i) { return line[static_cast<std::size_t>(i)] == CharT(' '); };
  switch (action) {
    case WordBreakAction::Left: {
      // A word at the very start must not send the scan before the text.
      int i = p - step;
      if (i <= 0) return 0;
      if (i >= n) i = n - 1;
      while (i > 0 && !isSpace(i)) --i;
      if (i == 0 && !isSpace(0)) return 0;
      return i + 1 < p ? i + 1 : p;
    }
    case WordBreakAction::Right: {
      int i = p;
      while (i < n && !isSpace(i)) ++i;
      return i;
    }
    case WordBreakAction::IsDelimiter:
      return step == 4 || p >= n ? 0 : static_cast<int>(isSpace(p));
  }
  return 0;
}

// Tab stops every this many columns.
inline constexpr long kTabColumns = 8;

// The positions where the wrapped lines of `paragraph` start, after the first
// (empty when the paragraph fits one line). `advance(c, used)` is the width of
// character c where the line has `used` of its `width` taken (a tab reaches
// the next stop); a fixed-pitch editor counts columns. Every line holds at
// least one character.
template <typename CharT, typename Advance>
std::vector<std::size_t> WrapBreaks(std::basic_string_view<CharT> paragraph, Advance advance,
                                    long width) {
  std::vector<std::size_t> breaks;
  const std::size_t n = paragraph.size();
  std::size_t start = 0;
  while (start < n) {
    long used = 0;
    std::size_t end = start;
    while (end < n) {
      const long w = advance(paragraph[end], used);
      if (used + w > width && end > start) break;
      used += w;
      ++end;
    }
    if (end >= n) break;
    std::size_t next = end;
    if (paragraph[end] == CharT(' ')) {
      // The spaces hang at the end of the line.
      while (next < n && paragraph[next] == CharT(' ')) ++next;
      if (next >= n) break;
    } else {
      std::size_t word = end;
      while (word > start && paragraph[word - 1] != CharT(' ')) --word;
      if (word > start) next = word;  // else: a word longer than the line
    }
    breaks.push_back(next);
    start = next;
  }
  return breaks;
}

// Fixed pitch: `columns` characters a line.
template <typename CharT>
std::vector<std::size_t> WrapBreaks(std::basic_string_view<CharT> paragraph, int columns) {
  return WrapBreaks(
      paragraph,
      [](CharT c, long used) { return c == CharT('\t') ? kTabColumns - used % kTabColumns : 1L; },
      columns < 1 ? 1 : columns);
}

// `text` (LF or CR LF line ends) with each paragraph wrapped at `columns`:
// soft breaks CR CR LF, hard line ends CR LF.
std::string WrapForStore(std::string_view text, int columns);

// --- Loading -----------------------------------------------------------------------
// Line ends as the editor keeps them: CR LF, CR CR LF (a soft break of an
// earlier edit) and a lone CR or LF all become LF. Nothing else changes.
std::string EditorLines(std::string_view text);

// --- Enter and the margins -----------------------------------------------------------
// What Enter types: a line end and `margem` spaces (0 to 40).
std::string EnterText(int margem);

// --- Window measures -----------------------------------------------------------------
// Whole characters of `charWidth` pixels in `pixels`.
int ColumnsIn(int pixels, int charWidth);
// The text width the window gives `rmargem` columns: one character less a
// pixel each for a variable-pitch font (its average width overstates).
int TextWidthFor(int rmargem, int charWidth, bool fixedPitch);
// Whole lines of `lineHeight` in `pixels` (at least 1).
int LinesIn(int pixels, int lineHeight);

// --- Limits --------------------------------------------------------------------------
// Whether an edit that takes `removed` characters out of a text of `length`
// and puts `added` in may go ahead: it may when the text does not grow or
// stays within kEditTypingLimit.
bool EditAllowed(std::size_t length, std::size_t removed, std::size_t added);

// --- Include file --------------------------------------------------------------------
// Room for an included file in a text of `length` characters whose selection
// of `selected` characters the file replaces.
std::size_t IncludeRoom(std::size_t length, std::size_t selected);

struct IncludeText {
  std::string text;      // Windows set, LF line ends
  bool cut = false;      // the file held more than the room
  bool filled = false;   // the text takes the whole room
  bool fromDos = false;  // taken as the reply code page and converted
  bool fromUtf8 = false;
};

// A file's bytes made editor text: NUL bytes become spaces (a NUL would end
// the text); UTF-8 (with at least one character beyond ASCII) is converted to
// the Windows set; otherwise a text with a byte 0x81..0xA4, or with more
// box-drawing bytes (0xB0..0xDF) than Windows-set small letters (0xE0..0xFF),
// is taken to be in `replyCodePage` and converted; anything else is taken
// as it is. Line ends become LF. Then it is cut to `room` characters.
IncludeText PrepareInclude(std::string_view bytes, std::size_t room, int replyCodePage);

// --- Attach file ---------------------------------------------------------------------
// The attachment line the editor puts at the start of the text for `fileName`
// of `length` bytes: the marker cut after its 71st character, and two line
// ends (LF).
std::string AttachLine(std::string_view fileName, std::uint64_t length);

}  // namespace tazlon
