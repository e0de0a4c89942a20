// The shown message as text for the clipboard, a file or the printer; the
// clipboard operations of the message view; clipboard files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "view/header_fields.h"

namespace tazlon {

class ProfileFile;
class Prompter;

// What the header of a copied message names besides the header panel's fields.
struct MessageSource {
  std::string bbsName;  // board code page; BbsId is used when it is empty
  std::string bbsId;
};

// The whole shown message as text: a separator line, the board, date and
// addresses, subject and area (these header lines in the packet code page),
// then the text up to an embedded voice or music part with every 0xE3 turned
// into CR LF, and a final CR LF. `lineCount` (optional) receives the number
// of lines plus 4, for printing. At most 44018 bytes.
std::string MessageAsText(const HeaderFields& fields, const MessageSource& source,
                          std::string_view messageText, int codePage, int* lineCount = nullptr);

// The header that goes before marked text appended to the clipboard (the
// first three steps of MessageAsText: no subject line), packet code page.
std::string AppendedBlockHeader(const HeaderFields& fields, const MessageSource& source,
                                int codePage);

// The clipboard kinds of the message view.
enum class ClipKind : int {
  CopyMarked = 0,
  MarkedAsTagline = 1,
  AppendMarked = 2,
  CopyMessage = 3,
  AppendMessage = 4,
};

struct ClipboardAction {
  bool replace = false;     // kinds 0 and 3: the clipboard gets `text`
  bool append = false;      // kinds 2 and 4: `text` goes after the clipboard's text
  bool tagline = false;     // kind 1: `text` is a new tagline (board code page)
  std::string text;         // Windows set (clipboard) or board code page (tagline)
  bool readerText = false;  // the clipboard now holds text collected by the reader
};

// What a clipboard command does. `marked` is the marked text read from the
// screen (kinds 0..2, board code page), `messageText` the shown message.
ClipboardAction CopyToClipboard(ClipKind kind, std::string_view marked, const HeaderFields& fields,
                                const MessageSource& source, std::string_view messageText,
                                int codePage);

// Adds `text` (at most 64 characters, board code page) as the next tagline of
// the tag file: "Tags" in section "Tazlon" grows by one and the text is stored
// under the new count. Line ends inside become spaces (an INI value is one line).
bool AddTagline(ProfileFile& tagFile, std::string_view text);
inline constexpr std::size_t kTaglineWidth = 64;

// A Windows clipboard file holding one text item: a 93-byte header (file id
// 50000, count 1, one entry: format 1, the text length, the data offset 93
// and a 79-byte empty name) followed by the text.
//
//   OFFSET SIZE DESCRIPTION
//        0    2 file id 50000 (0xC350), little-endian
//        2    2 number of formats: 1
//        4    2 format: 1 (text)
//        6    4 length of the data
//       10    4 offset of the data: 93
//       14   79 format name (zero bytes)
//       93    n the text
std::string BuildClipboardFile(std::string_view text);
inline constexpr std::size_t kClipboardFileHeader = 93;

// Save Clipboard as text: `windowsText` converted to the packet code page and
// appended to `path` (created when missing). False when it cannot be written.
bool AppendClipboardText(const std::filesystem::path& path, std::string_view windowsText,
                         int codePage);
// Save Clipboard as .CLP: `path` is replaced. False when it cannot be written.
bool WriteClipboardFile(const std::filesystem::path& path, std::string_view text);

// A text file of the packet shown from the View menu (new-files list,
// bulletins): at most 44018 bytes. A missing file: "Opening File:\n " with the
// path, and false. A larger file: "File too big,truncated " with the path, and
// its first 44018 bytes.
bool ReadViewFile(const std::filesystem::path& path, std::string& text, Prompter& prompter);

}  // namespace tazlon
