// Archiving packet messages into a folder: the record filled from a message's
// QWK header, the message-text file's leading block and append offset, and a
// whole-packet run (what "archive all messages" does, and `tazlon-tool folder add`).
//
// Message-text file (.TZQ):
//   OFFSET  SIZE  DESCRIPTION
//   0       4     time the block was written, seconds since 1970-01-01 (LE)
//   4       124   zeros
//   128     ...   messages one after another: the 128-byte QWK header, then
//                 the text exactly as MESSAGES.DAT held it
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/prompter.h"
#include "folder/folder_base.h"
#include "folder/folder_ops.h"
#include "folder/folder_record.h"
#include "packet/packet_tables.h"
#include "packet/qwk_header.h"

namespace tazlon::folder {

inline constexpr uint16_t kArchivedFlag = 4;
inline constexpr uint32_t kLeadingBlockSize = 128;

// Date ("MM-DD-YY" to "YYMMDD"), from, to and subject (25 bytes each, blanks
// kept) from the header, and the area name (at most 14 characters).
void FillRecordFromHeader(FolderRecord& record, const QwkHeader& header, std::string_view areaName);

// Where the next message goes. A folder with records: the current length of
// the .TZQ, and the cursor moves to the last record by `browseKey` so the new
// record is linked after it. An empty folder: the leading block is written at
// the start and the answer is 128 -- unless the .TZQ already holds messages
// (left from a lost record file), which are kept: then the end of the file.
// -1 with EngineError (a system code) when the file cannot be written.
int FolderAppendOffset(FolderBase* h, int browseKey, uint32_t* offset);

struct ArchiveRun {
  int archived = 0;
  int failed = 0;
};

// The messages of the packet in the message list's order.
std::vector<int> PacketOrder(const PacketTables& tables);

// Archives the messages `order` of `tables` into the open folder `h`: each
// text appended to the .TZQ, then its record, with `keyword` (first 12
// characters), the packet's BBS identifier and status = the message's flags
// with the archived flag set (or `status` when it is not -1), and the
// UTF-8 bit (kUtf8TextFlag) for a message whose text is UTF-8. Only then is
// the message marked archived in `tables`. A failed insert is shown and the
// run goes on; a failed write is shown and ends it. Messages over 44,018
// bytes are cut to whole blocks. The pump runs after every eighth message.
ArchiveRun ArchiveMessages(FolderHandle& h, PacketTables& tables, const std::vector<int>& order,
                           std::string_view keyword, Prompter& prompter, int status = -1);

// Every message of the packet, in the message list's order.
ArchiveRun ArchivePacket(FolderHandle& h, PacketTables& tables, std::string_view keyword,
                         Prompter& prompter);

// --- Automatic archiving ----------------------------------------------------------
inline constexpr const char* kReplyFolder = "reply";
inline constexpr const char* kForMeFolder = "for_me";
inline constexpr uint16_t kReplyStatus = 5;

// A personal message of a new packet into the folder "for_me" under
// `saveDir` (created without asking): keyword and BBS identifier = the
// packet's BBS identifier, status 4 (and the UTF-8 bit for a UTF-8 text);
// the message is marked archived once it is in. Nothing while a folder is
// open. True when it went in.
bool ArchivePersonalMessage(const std::filesystem::path& saveDir, PacketTables& tables, int message,
                            Prompter& prompter);

// A reply just stored (its 128-byte header block and its text, as the reply
// store holds them) into the folder "reply" under `saveDir` (created without
// asking): date, sender, addressee and subject from its header, area =
// `areaName`, BBS identifier `bbsId`, keyword `keyword`, status 5. Nothing
// while a long operation runs or two folders are open. True when it went in.
bool ArchiveReply(const std::filesystem::path& saveDir, std::string_view reply,
                  std::string_view bbsId, std::string_view keyword, std::string_view areaName,
                  Prompter& prompter);

}  // namespace tazlon::folder
