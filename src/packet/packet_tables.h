// The tables of an open packet, built by ReadPacket (packet/packet_reader.h).
//
// Everything the reader knows about the packet lives in one PacketTables: the
// board facts from CONTROL.DAT and DOOR.ID, the areas (conferences plus the
// pseudo-area "Selected Msgs"), the messages with their offsets into
// MESSAGES.DAT as it is held in memory, the selected list, the reading order
// and the read bitmap. Texts in the tables are in the board's code page unless a
// field says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_util.h"
#include "core/limits.h"
#include "packet/board_extensions.h"
#include "packet/qwk_header.h"

namespace tazlon {

inline constexpr const char* kSelectedAreaName = "Selected Msgs";
inline constexpr const char* kUnknownAreaName = "* unknow *";
inline constexpr std::size_t kAreaNameWidth = 15;      // names kept from CONTROL.DAT
inline constexpr std::size_t kAreaListTextWidth = 21;  // name, TAB, 4 digits (with padding)
inline constexpr int kMaxConferences = kMaxAreas - 1;  // the last slot is "Selected Msgs"
inline constexpr int kMaxViewFiles = 10;               // "newfiles.dat" + 9 text files
inline constexpr std::size_t kViewFileNameWidth = 13;
inline constexpr std::size_t kReadBitmapSize = kMaxMessages / 8 + 1;  // 256 + overflow byte

// Message flags.
inline constexpr std::uint8_t kMessageRead = 0x01;
inline constexpr std::uint8_t kMessageReplied = 0x02;

struct AreaEntry {
  std::uint16_t conference = 0;  // none for the pseudo-area (0)
  std::uint16_t count = 0;       // messages of the area
  // The name as CONTROL.DAT gives it (board code page, at most 15 bytes): the
  // key of the area in the board's profile.
  std::string name;
  // The whole name of CONTROL.DAT's line (board code page); current boards
  // send names of 30 characters and more.
  std::string longName;
  // The whole name in the Windows character set, padded to 15, then "\t%04u"
  // with the count.
  std::string listText;
  // The area's current sort order (positions in file order), filled by the
  // message list when the user sorts; empty means file order.
  std::vector<std::uint16_t> sortOrder;
};

struct MessageEntry {
  std::uint32_t offset = 0;         // header block, from the start of block 1
  std::uint32_t size = 0;           // bytes, header included (never more than the data holds)
  std::uint16_t area = 0;           // area index
  std::uint16_t keywordOffset = 0;  // from the start of the header block; 0 = no keyword match
  std::uint16_t keywordLength = 0;
  std::uint8_t flags = 0;  // kMessageRead, kMessageReplied
};

// What a current board says of a message beyond its 128-byte header
// (HEADERS.DAT, QWKE lines, VOTING.DAT). Names are UTF-8 when `utf8`, else in
// the board's code page; empty means the header's own field.
struct MessageExtra {
  std::string subject, to, from;
  bool utf8 = false;       // names and text are UTF-8
  std::uint32_t skip = 0;  // bytes of QWKE lines at the start of the text
  std::int32_t poll = -1;  // index into PacketTables::polls
};

using AreaTable = std::vector<AreaEntry>;         // at most kMaxAreas
using MessageTable = std::vector<MessageEntry>;   // at most kMaxMessages
using SelectedList = std::vector<std::uint16_t>;  // message indexes, file order
using DisplayOrder = std::vector<std::uint16_t>;  // message indexes, reading order
using ReadBitmap = std::array<std::uint8_t, kReadBitmapSize>;
// Slot 0 "newfiles.dat", slots 1..9 the extra text files, each "\NAME".
using ViewFiles = std::vector<std::string>;

// One item the View menu gains after ReadPacket: command 31.. and its file.
struct ViewMenuItem {
  int command = 0;   // 31..39
  std::string name;  // file name as shown (and found) in the work directory, UTF-8
  std::filesystem::path path;
};

// The board facts (CONTROL.DAT, DOOR.ID), in the board's code page.
struct PacketFacts {
  std::string bbsName;         // 46
  std::string city;            // 24
  std::string phone;           // 24
  std::string sysop;           // 24
  std::string bbsId;           // at most 8
  std::string userName;        // 25, trailing blanks and high bytes removed
  int userNameLength = 0;      // at least 1
  std::string packetDate;      // "mm-dd-yy,hh:mm:ss" (a year not in 19xx keeps 4 digits)
  std::string comparableDate;  // "yy/mm/dd hh:mm" (14 characters)
  std::string displayDate;     // date part in the user's order and separator
  std::string doorName;        // at most 9, folded to upper case
  bool newPacket = false;      // newer than the board's "LastUp" (or no "LastUp")
  bool boardKnown = false;     // bbsId longer than one character
  bool newFilesPresent = false;
};

struct PacketTables {
  std::filesystem::path workDir;
  int codePage = 2;  // the packet (reply) code page used while reading
  PacketFacts facts;
  AreaTable areas;  // conferences, then "Selected Msgs"; size = area count
  std::uint16_t conferenceMask = 0;
  int privateArea = -1;  // first area named "priv..." or -1
  MessageTable messages;
  SelectedList selected;
  DisplayOrder displayOrder;  // size = the display count
  ReadBitmap readBitmap{};
  ViewFiles viewFiles;
  std::vector<ViewMenuItem> viewMenu;  // items appended after "Newfiles"
  // Parallel to `messages` (empty when the board sent nothing beyond QWK).
  std::vector<MessageExtra> extras;
  std::vector<Poll> polls;
  int ballots = 0;  // vote messages left out of the areas
  // MESSAGES.DAT from block 1 on, mapped once and kept while the packet is
  // open: only the part its stored messages use (and never more than the
  // file's first 2048 messages reach).
  MappedFile data;

  int AreaCount() const { return static_cast<int>(areas.size()); }
  int MessageCount() const { return static_cast<int>(messages.size()); }
  int DisplayCount() const { return static_cast<int>(displayOrder.size()); }
  // Index of the pseudo-area "Selected Msgs" (the last area), -1 before reading.
  int SelectedArea() const { return AreaCount() - 1; }
  // The size of the message data as the file holds it: MESSAGES.DAT less its
  // first block, whatever part of it is held.
  std::uint64_t MessageDataSize() const {
    return data.fileSize() > kQwkBlockSize ? data.fileSize() - kQwkBlockSize : 0;
  }
  // First position of area `area` in the DisplayOrder.
  int FirstPosition(int area) const;
  // Empties everything (the packet is closed).
  void Clear();
};

// --- Lookups --------------------------------------------------------------
// Area index of a conference number; 0 when no area has that number.
int AreaIndexOf(const PacketTables& t, std::uint16_t conference);
// The area's name (the first 14 characters of its list text), or "* unknow *".
std::string AreaNameOf(const PacketTables& t, std::uint16_t conference);
// The area's whole name in the Windows character set, or "* unknow *".
std::string AreaLongNameOf(const PacketTables& t, std::uint16_t conference);

// --- Long names -------------------------------------------------------------
// The sender, addressee and subject of a message as the board meant them:
// the long forms where the board sent them, else the header's fields without
// their padding. UTF-8 when `utf8`, else the board's code page.
struct MessageNames {
  std::string from, to, subject;
  bool utf8 = false;
};
MessageNames NamesOf(const PacketTables& t, int index, const QwkHeader& header);
// The extra facts of message `index`, or null.
const MessageExtra* ExtraOf(const PacketTables& t, int index);
// A name of NamesOf in the Windows character set (letters it lacks become "?").
std::string NameToWindows(const std::string& name, bool utf8, int codePage);
// A name of NamesOf in UTF-8 (board code page letters through Windows set, as
// the dialogs show them).
std::string NameToUtf8(const std::string& name, bool utf8, int codePage);
// A message text (UTF-8 when `utf8`) in the board's code page: every letter
// the code page has becomes its byte, the others "?"; LF line ends become
// 0xE3. Texts that are not UTF-8 come back unchanged.
std::string TextToCodePage(std::string_view text, bool utf8, int codePage);

// Message index at `position` of area `area`, through the area's sort order
// when it has one. -1 when the position lies outside the area.
int MessageAt(const PacketTables& t, int area, int position);
// Bit 0 of the flags of the message at (area, position).
bool IsRead(const PacketTables& t, int area, int position);

// Copies message `index`: its header into `header`, its text (size - 128
// bytes, at most 44018) into `text`. Returns the text length, -1 for an index
// out of range. (std::string keeps a zero byte behind the text.) The QWKE
// lines at the text's start are left out, and a poll gives its question and
// answers as its text; a UTF-8 message (ExtraOf(...)->utf8) comes in the
// board's code page (TextToCodePage), or as UTF-8 when `keepUtf8` (for the
// view, which shows its letters; never cut inside a letter). The raw bytes:
// MessageTextPointer.
int FetchMessage(const PacketTables& t, int index, QwkHeader& header, std::string& text,
                 bool keepUtf8 = false);
// True when message `index` is shown as UTF-8 (its text, or its poll).
bool IsUtf8Message(const PacketTables& t, int index);
// The message's header inside the held MESSAGES.DAT data, followed by its
// `messages[index].size - 128` text bytes. Null for an index out of range.
const std::uint8_t* MessageTextPointer(const PacketTables& t, int index);

// Message `index` as it goes into a folder: its header and text as the packet
// holds them, with "To: ", "From: " and "Subject: " lines in front of the
// text for the names HEADERS.DAT gave longer than the header's 25 characters
// (QWKE lines, as a board writes them; LF line ends in a UTF-8 message),
// padded to whole blocks and the header's block count set to match. Empty
// for an index out of range.
std::string MessageWithLongNames(const PacketTables& t, int index);

// --- Read bitmap ----------------------------------------------------------
bool BitmapTest(const ReadBitmap& bitmap, int message);
void BitmapSet(ReadBitmap& bitmap, int message);

// --- Dates ----------------------------------------------------------------
// A date "mm-dd-yy" (or "mm-dd-yyyy") in the user's order: dateOrder 0
// month-day-year, 1 day-month-year, 2 year-month-day; `separator` between
// the parts. Text that is not of that shape comes back unchanged.
std::string DisplayDate(std::string_view mmddyy, int dateOrder, std::string_view separator);

}  // namespace tazlon
