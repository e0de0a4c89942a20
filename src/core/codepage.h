// Code pages: the board's DOS (or Macintosh) character set and the Windows set.
//
// Message texts stay in the board's code page exactly as they came. Text is
// converted only where it crosses into or out of the Windows character set
// (dialogs, the header panel, clipboard, printing, the editor) and back
// (replies, keywords, search strings). The message body itself is drawn
// unconverted, with the glyphs of the display code page (GlyphOf).
//
// Code-page index (the same numbering for "ReplyCP" and "ViewCP"):
//   0 CP 860, 1 CP 850, 2 CP 437, 3 Macintosh, 4 Windows, 5 7-bit ASCII.
// Indexes outside 0..5 translate nothing and fold like the Windows set.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tazlon {

enum CodePageIndex : int {
  kCp860 = 0,
  kCp850 = 1,
  kCp437 = 2,
  kCpMac = 3,
  kCpWindows = 4,
  kCpAscii = 5,
};
inline constexpr int kCodePageCount = 6;

// --- Translation (in place) -------------------------------------------------
// Index 0..3 and length > 0: every byte >= 0x80 goes through the index's
// packet->Windows (or Windows->packet) table; bytes below 0x80 never change.
// Any other index or a length <= 0 leaves the buffer as it is. The two tables
// of an index are not inverses of each other; each is applied as it stands.
void ToWindowsCharset(char* buffer, long length, int codePage);
void ToPacketCharset(char* buffer, long length, int codePage);
void ToWindowsCharset(std::string& text, int codePage);
void ToPacketCharset(std::string& text, int codePage);
// Copying forms.
std::string PacketToWindows(std::string_view packetText, int codePage);
std::string WindowsToPacket(std::string_view windowsText, int codePage);

// The single-byte tables (identity below 0x80), for callers that map byte by byte.
unsigned char PacketByteToWindows(unsigned char byte, int codePage);
unsigned char WindowsByteToPacket(unsigned char byte, int codePage);

// --- Case folding ----------------------------------------------------------
// In-place upper-casing for comparisons. Index 0 or 2: fold table A; index 1:
// fold table B (both applied exactly as given, including the entries that
// are not upper-case pairs, e.g. A maps 0x81 to 0x9A and 0x9A to 0x81);
// index 3: only "a".."z"; indexes 4, 5 (and any other): the Windows set's
// upper-casing. A length <= 0 does nothing.
void FoldCase(char* buffer, long length, int codePage);
void FoldCase(std::string& text, int codePage);
unsigned char FoldByte(unsigned char byte, int codePage);
// Fold table B whatever the code page (door names are folded this way).
unsigned char FoldByteTableB(unsigned char byte);

// --- Search ----------------------------------------------------------------
// Prepares `text` in place and finds `pattern` in it:
//  - caseSensitive: zero bytes among the first 128 bytes of the text become LF;
//  - otherwise every byte is folded as FoldCase(codePage) does, zero bytes
//    become 0xFF.
// Returns the offset of the first occurrence, or 0 when there is none (an
// occurrence at offset 0 also gives 0). A pattern length of 0 only prepares
// the text. The caller prepares the pattern (ToPacketCharset, then FoldCase
// unless case sensitive). Unlike a C-string search, a zero byte left in the
// text does not end it early, and no spare byte behind the buffers is needed.
long FindFolded(char* text, long textLength, const char* pattern, long patternLength, int codePage,
                bool caseSensitive);
long FindFolded(std::string& text, std::string_view pattern, int codePage, bool caseSensitive);

// --- Accent stripping --------------------------------------------------------
// Windows-set byte -> the same byte with its accent removed, for 0xC0..0xFF
// (0xC1 -> 'A', 0xE7 -> 'c'); letters without a plain base (Æ, Ð, Ø, ß, þ...)
// and every byte outside 0xC0..0xFF map to themselves.
unsigned char StripAccent(unsigned char windowsByte);
extern const std::array<unsigned char, 64> kAccentStripTable;  // for 0xC0..0xFF

// --- Display font ----------------------------------------------------------
// The face that draws a display code page.
struct DisplayFace {
  const char* name;   // "BCWTRM6", "BCWTRM5", "BCWTRM4", "BCWMAC"; "" for the Windows set
  int glyphCodePage;  // the code page whose glyphs the face carries (GlyphOf)
  bool oem;           // OEM screen face (indexes 0..3)
  bool bold;          // the Windows set is drawn bold
};

// The face of a display code page ("ViewCP" 0..4; others fall back to CP 437).
DisplayFace DisplayFaceOf(int codePage);
// Makes `codePage` the display code page of the message view and returns its
// face. CurrentDisplayFace() gives the face last selected (CP 437's until then).
DisplayFace SelectDisplayFont(int codePage);
DisplayFace CurrentDisplayFace();
int CurrentDisplayCodePage();

// The file that carries the four DOS faces, in the program's directory.
inline constexpr const char* kDisplayFontFile = "ZIZEVIR.ERA";

// --- Glyphs --------------------------------------------------------------------
// The Unicode code point of the glyph that a DOS screen shows for `byte` in
// display code page 0..3: the graphic glyphs for 0x01..0x1F (smileys, card
// suits, arrows...), a blank for 0x00, a house for 0x7F, and the code page's
// letters, box-drawing and block characters above. Index 4 (and 5) gives the
// Windows set, with blanks for its control bytes.
char32_t GlyphOf(int codePage, unsigned char byte);
const std::array<char32_t, 256>& GlyphMap(int codePage);
// A packet text as the screen shows it, in UTF-8 (for the tool and tests).
std::string GlyphsToUtf8(std::string_view bytes, int codePage);
// A file name written in `codePage`, in UTF-8: bytes below 0x80 as they are
// (separators and dots stay what they were), the others the code page's letters.
std::string NameBytesToUtf8(std::string_view bytes, int codePage);

}  // namespace tazlon
