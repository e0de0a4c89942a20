// The printed form of messages: the lines a printer gets, as the message view
// lays them out, and how they fall on pages.
//
// A printed message is the header that Append to File and the clipboard use
// (an empty line; the cut line with the board, date and time; From and To;
// Subject and Area; an empty line), then the text up to an embedded voice or
// music part. Every line holds the glyphs of its characters, one a column:
// the text's bytes through the display code page's DOS glyphs (GlyphOf, as
// the view draws them), the header's names in their long forms when the board
// sent them. Lines break at LF and 0xE3 and wrap at the page's width in
// columns (80), so nothing runs off the paper; tabs go to stops of 8; a text
// the view draws as ANSI is run through the same emulator and printed as the
// screen it gives, colours left out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "view/header_fields.h"
#include "view/message_text.h"

namespace tazlon {

inline constexpr int kPrintColumns = 80;

// One message to print.
struct PrintItem {
  HeaderFields fields;     // as the header panel shows them (Windows set; long forms in *Utf8)
  MessageSource source;    // the board's name (board code page) and id
  std::string text;        // the message text in the board's code page (UTF-8 when `utf8`)
  bool utf8 = false;       // a current board's UTF-8 message: one character a column
  int packetCodePage = 2;  // "ReplyCP": the code page of source.bbsName
  int glyphCodePage = 2;   // the display code page whose glyphs draw the text
};

// A printed line: one Unicode code point a column.
using PrintLine = std::u32string;

// The lines of one message, each at most `columns` long (columns >= 1).
// Trailing empty lines are left out.
std::vector<PrintLine> PrintLines(const PrintItem& item, int columns = kPrintColumns);
// The lines of several messages one after another.
std::vector<PrintLine> PrintLines(const std::vector<PrintItem>& items, int columns = kPrintColumns);

// Lines a page holds: the printable height over the line height, less one
// (the last line's room takes the page number). At least 1.
int LinesPerPage(double printableHeight, double lineHeight);

// The pages of `lineCount` lines at `linesPerPage` (>= 1) a page: the first
// line of each page. An empty document still prints one (empty) page.
std::vector<std::size_t> PageStarts(std::size_t lineCount, int linesPerPage);

// The page number line: "Page 2 of 3".
std::string PageFooter(int page, int pages);

// A line in UTF-8, for the tool and tests.
std::string ToUtf8(const PrintLine& line);

}  // namespace tazlon
