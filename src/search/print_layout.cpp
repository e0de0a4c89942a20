#include "search/print_layout.h"

#include <algorithm>
#include <cmath>

#include "core/codepage.h"
#include "core/cp1252.h"
#include "core/limits.h"
#include "packet/board_extensions.h"
#include "packet/packet_tables.h"
#include "view/layout.h"
#include "view/screen.h"

namespace tazlon {
namespace {

constexpr int kTabStop = 8;
// Rows of the emulator's screen for an ANSI text: more than any ANSI art a
// message carries, and a bounded amount of memory.
constexpr int kMaxAnsiRows = 2048;

// Appends a Windows-set field; control bytes print as blanks.
void AppendWindows(PrintLine& line, std::string_view windows) {
  for (char c : windows) {
    const auto b = static_cast<unsigned char>(c);
    line += b < 0x20 ? U' ' : WindowsToUnicode(b);
  }
}

// Appends a UTF-8 text; a byte that starts no character prints as U+FFFD.
void AppendUtf8Text(PrintLine& line, std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    std::size_t n = DecodeUtf8(utf8, i, cp);
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    line += cp < 0x20 ? U' ' : cp;
    i += n;
  }
}

// A name of the header: the long form when the board sent one, padded to the
// 25 columns of the header's field as the panel shows it.
PrintLine Name(const std::string& windows, const std::string& utf8) {
  PrintLine s;
  if (!utf8.empty()) {
    AppendUtf8Text(s, utf8);
  } else {
    AppendWindows(s, windows);
  }
  if (s.size() < kHeaderNameWidth) s.resize(kHeaderNameWidth, U' ');
  return s;
}

PrintLine Ascii(std::string_view s) {
  return PrintLine(s.begin(), s.end());
}

// The header lines of Append to File and the clipboard, with the long names.
std::vector<PrintLine> HeaderLines(const PrintItem& item) {
  const HeaderFields& f = item.fields;
  PrintLine cut = Ascii(std::string(24, '-') + ">8" + std::string(12, '=') + " ");
  if (!item.source.bbsName.empty()) {
    for (char c : item.source.bbsName) {
      const unsigned char w =
          PacketByteToWindows(static_cast<unsigned char>(c), item.packetCodePage);
      cut += w < 0x20 ? U' ' : WindowsToUnicode(w);
    }
  } else {
    AppendWindows(cut, item.source.bbsId);
  }
  cut += U" - ";
  AppendWindows(cut, f.dateTime);

  PrintLine names = U" From: " + Name(f.from, f.fromUtf8) + U"  To: " + Name(f.to, f.toUtf8);
  PrintLine subject = U" Subj: " + Name(f.subject, f.subjectUtf8) + U"  Area: ";
  AppendWindows(subject, f.area);
  return {PrintLine(), cut, names, subject, PrintLine()};
}

// Breaks `line` into pieces of at most `columns` and appends them.
void AppendWrapped(std::vector<PrintLine>& out, const PrintLine& line, std::size_t columns) {
  if (line.empty()) {
    out.emplace_back();
    return;
  }
  for (std::size_t at = 0; at < line.size(); at += columns) out.push_back(line.substr(at, columns));
}

// Where an embedded voice or music part begins, or the end of the text.
std::size_t SoundPartStart(std::string_view text) {
  for (std::size_t p = text.find('['); p != std::string_view::npos; p = text.find('[', p + 1)) {
    if (SoundMarkerAt(text, p) != SoundPart::None) return p;
  }
  return text.size();
}

// A plain text: lines end at LF and 0xE3 (in a UTF-8 text, at a 0xE3 that
// starts no letter), CR is dropped, tabs go to stops of 8, and a line wraps
// when it reaches `columns`. A line end right after a wrap ends nothing more:
// a line of exactly the page's width leaves no empty line behind it.
void TextLines(std::vector<PrintLine>& out, const PrintItem& item, std::size_t columns) {
  const std::string_view text = std::string_view(item.text).substr(0, SoundPartStart(item.text));
  const auto& glyphs = GlyphMap(item.glyphCodePage);
  PrintLine line;
  bool wrapped = false;
  auto put = [&](char32_t cp) {
    line += cp;
    wrapped = false;
    if (line.size() >= columns) {
      out.push_back(std::move(line));
      line.clear();
      wrapped = true;
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r') {
      ++i;
      continue;
    }
    if (b == '\n' || (b == kPacketLineEnd && !(item.utf8 && Utf8SequenceAt(text, i)))) {
      if (!wrapped) out.push_back(std::move(line));
      line.clear();
      wrapped = false;
      ++i;
      continue;
    }
    if (b == '\t') {
      do put(U' ');
      while (line.size() % kTabStop != 0);
      ++i;
      continue;
    }
    if (item.utf8 && b >= 0x80) {
      char32_t cp = 0;
      std::size_t n = DecodeUtf8(text, i, cp);
      if (n == 0) {
        cp = 0xFFFD;
        n = 1;
      }
      put(cp);
      i += n;
      continue;
    }
    put(glyphs[b]);
    ++i;
  }
  if (!line.empty()) out.push_back(std::move(line));
}

// A text the view draws as ANSI: the screen the emulator leaves, row by row.
void AnsiLines(std::vector<PrintLine>& out, const PrintItem& item, const TextLayout& layout,
               std::string_view text, int columns) {
  const int lineEnds = static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return c == '\n' || static_cast<unsigned char>(c) == kPacketLineEnd;
  }));
  Screen screen(columns, std::min(lineEnds + 2, kMaxAnsiRows));
  const Screen::FeedResult fed = screen.RunAnsi(text, 0, layout.textEnd, layout.escape);
  const auto& glyphs = GlyphMap(item.glyphCodePage);
  for (int r = 0; r <= fed.lastRow && r < screen.rows(); ++r) {
    std::string row = screen.RowText(r);
    row.erase(row.find_last_not_of(' ') + 1);
    PrintLine line;
    for (char c : row) line += glyphs[static_cast<unsigned char>(c)];
    out.push_back(std::move(line));
  }
}

}  // namespace

std::vector<PrintLine> PrintLines(const PrintItem& item, int columns) {
  const auto width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<PrintLine> out;
  for (const PrintLine& h : HeaderLines(item)) AppendWrapped(out, h, width);

  const TextLayout layout = LayoutText(item.text, std::max(columns, 1));
  if (layout.ansi) {
    // The emulator reads bytes of the board's code page.
    const std::string bytes =
        item.utf8 ? TextToCodePage(item.text, true, item.packetCodePage) : item.text;
    const TextLayout byteLayout = item.utf8 ? LayoutText(bytes, std::max(columns, 1)) : layout;
    AnsiLines(out, item, byteLayout, bytes, std::max(columns, 1));
  } else {
    TextLines(out, item, width);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::vector<PrintLine> PrintLines(const std::vector<PrintItem>& items, int columns) {
  std::vector<PrintLine> out;
  for (const PrintItem& item : items) {
    std::vector<PrintLine> lines = PrintLines(item, columns);
    out.insert(out.end(), std::make_move_iterator(lines.begin()),
               std::make_move_iterator(lines.end()));
  }
  return out;
}

int LinesPerPage(double printableHeight, double lineHeight) {
  if (!(lineHeight > 0) || !(printableHeight > 0)) return 1;
  const double fit = std::floor(printableHeight / lineHeight) - 1;
  return fit < 1 ? 1 : static_cast<int>(std::min(fit, 100000.0));
}

std::vector<std::size_t> PageStarts(std::size_t lineCount, int linesPerPage) {
  const auto per = static_cast<std::size_t>(std::max(linesPerPage, 1));
  std::vector<std::size_t> starts{0};
  for (std::size_t at = per; at < lineCount; at += per) starts.push_back(at);
  return starts;
}

std::string PageFooter(int page, int pages) {
  return "Page " + std::to_string(page) + " of " + std::to_string(pages);
}

std::string ToUtf8(const PrintLine& line) {
  std::string s;
  for (char32_t cp : line) AppendUtf8(s, cp);
  return s;
}

}  // namespace tazlon
