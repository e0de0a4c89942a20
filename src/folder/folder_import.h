// Filling a folder from a file instead of the open packet.
//
// Message files: a reply packet (a ZIP archive; its <BBSID>.MSG is unpacked
// and read), a bare reply file, or a folder's own .TZQ (which recovers a
// folder whose record file is lost). Either is a run of 128-byte blocks:
//
//   OFFSET  SIZE      DESCRIPTION
//   0       128       block 0: the packet's (or the folder's leading) block, skipped
//   128     128 * n   a message: QWK header (bytes 116-121: n as decimal text,
//                     header included), then n - 1 text blocks
//   ...               the next message
//
// Every message goes in as archiving puts one in; nothing in the file is
// trusted: a block count that is not a number ends the import, a count over
// 343 is cut to whole blocks, a last message that the file cuts short goes
// in with the blocks that are there. A one-block message (a header alone)
// is a message.
//
// OLX saved-message files (.SAV): groups of text lines, each opened by a line
// beginning "BBS:", turned into QWK messages (SavMessage below).
//
// Both end with a summary: how many messages went in, how many were left out
// or cut, and why.
//
// Neither file says in which character set a text is. A message whose text
// reads as UTF-8 (LooksLikeUtf8Text) goes in with the record's UTF-8 bit, so
// a folder recovered from its own .TZQ reads its UTF-8 messages as before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/prompter.h"
#include "folder/folder_ops.h"
#include "packet/packet_tables.h"

namespace tazlon::folder {

struct ImportSummary {
  int imported = 0;
  int skipped = 0;               // messages left out
  std::vector<std::string> why;  // one line per message left out or cut
  bool failed = false;           // the import could not start or stopped on an error
  // "N messages imported, M skipped" and the reasons (at most 10 of them).
  std::string Text() const;
};

struct ImportContext {
  std::string keyword;                   // first 12 characters go into the records
  std::string bbsId;                     // the records' BBS identifier
  const PacketTables* tables = nullptr;  // area names of the open packet, when one is
};

// True when `text` (a message's text, after its header block) holds at
// least one UTF-8 letter of two bytes or more and nothing that is not
// UTF-8, but for 0xE3 line ends (an 0xE3 that starts no letter), the blanks
// and zeros that pad it to whole blocks, and a last letter the block cut
// short. Text in a DOS code page practically never passes: its accented
// letters (0x80-0xA5) cannot stand alone in UTF-8.
bool LooksLikeUtf8Text(std::string_view text);

// True when `file` is the text file of the open folder `h` (importing it
// into itself would read what it writes).
bool IsFolderTextFile(const FolderHandle& h, const std::filesystem::path& file);

// Imports a message file (a bare reply file or a .TZQ) into `h`.
ImportSummary ImportMessageFile(FolderHandle& h, const std::filesystem::path& file,
                                const ImportContext& context, Prompter& prompter);

// Imports a reply packet (ZIP: its .MSG member is unpacked into a temporary
// directory, read and removed) or, when `file` is no ZIP archive, a bare
// message file. With an empty context.bbsId the reply file's name gives it.
ImportSummary ImportReplies(FolderHandle& h, const std::filesystem::path& file,
                            ImportContext context, Prompter& prompter);

// --- OLX .SAV ------------------------------------------------------------------
// One message of a .SAV file, as read.
struct SavMessage {
  std::string bbsId;  // blanks trimmed, at most 8 characters
  std::uint16_t conference = 0;
  std::string areaName;
  std::string header;  // the QWK header built from the lines (128 bytes)
  std::string text;    // lines joined by 0xE3, padded with blanks to whole blocks
  bool cut = false;    // text lines beyond 343 blocks were dropped
};

// Splits `bytes` (a whole .SAV file) into its messages. Lines are read whole
// (whatever their length), line ends are LF or CR LF, and zero bytes never
// reach a header: they become blanks.
std::vector<SavMessage> ParseSav(std::string_view bytes);

ImportSummary ImportSav(FolderHandle& h, const std::filesystem::path& file,
                        const ImportContext& context, Prompter& prompter);

}  // namespace tazlon::folder
