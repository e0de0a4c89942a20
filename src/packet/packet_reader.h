// ReadPacket: reads an unpacked QWK packet into its tables.
//
// The work directory holds CONTROL.DAT, MESSAGES.DAT and the optional files
// (DOOR.ID, NEWFILES.DAT, BLT*.*, the text files CONTROL.DAT names); names
// are matched without regard to case. Problems are reported at once through
// the Prompter, with the reader's own texts.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/prompter.h"
#include "packet/packet_tables.h"

namespace tazlon {

// What the board profile knows about a board, asked for once its BBSID is read.
struct BoardSettings {
  std::vector<std::string> keywords;  // as typed, Windows character set (16 characters used)
  std::optional<std::string> lastUp;  // "LastUp" of the board's section; nullopt = none
  int codePage = -1;                  // the board's "ReplyCP", -1 = keep ReadOptions::codePage
};

struct ReadOptions {
  std::filesystem::path workDir;
  int codePage = 2;         // "ReplyCP" in force: the packet's code page
  bool searchCase = false;  // "SearchCase": keywords match case-sensitively
  int dateOrder = 0;        // regional date order: 0 m-d-y, 1 d-m-y, 2 y-m-d
  std::string dateSeparator = "/";
  // Called with the BBSID when the board is known (more than one character);
  // may be empty (no profile: no keywords, no "LastUp").
  std::function<BoardSettings(const std::string& bbsId)> loadBoard;
};

// Reads the packet in options.workDir into `tables` (cleared first). Returns
// 1 on success, 0 on failure (the user has been told through `prompter`).
// Pumps the prompter every 64 messages.
int ReadPacket(PacketTables& tables, const ReadOptions& options, Prompter& prompter);

// --- Pieces of ReadPacket, from bytes (for callers and tests) ---------------

// Longest area name kept from a CONTROL.DAT line.
inline constexpr std::size_t kLongAreaName = 128;

// CONTROL.DAT as read: the facts, the conferences and the extra file names.
struct ControlFile {
  PacketFacts facts;  // bbsName..userNameLength and packetDate/comparableDate
  struct Conference {
    std::uint16_t number = 0;
    std::string name;      // at most 15 bytes, board code page
    std::string longName;  // the whole line (at most kLongAreaName bytes)
  };
  std::vector<Conference> conferences;  // at most 2047
  bool tooManyConferences = false;      // more than 2047 were announced
  std::vector<std::string> textFiles;   // at most 9, each at most 13 bytes, code page 437
};
ControlFile ParseControlFile(std::string_view bytes);

// The door name from a DOOR.ID text, before folding; empty when it has no "DOOR".
std::string DoorNameFromDoorId(std::string_view bytes);
// The door name from the first 64 bytes of MESSAGES.DAT ("...BY xxxxxxxx").
std::string DoorNameFromFirstBlock(std::string_view block);
// Folds a door name with the CP 850 table and cuts it at the first byte
// below "$" or above 0x7F; at most 9 characters.
std::string FinishDoorName(std::string_view name);

// The comparable packet date "yy/mm/dd hh:mm" from "mm-dd-yy,hh:mm..." or
// "mm-dd-yyyy,hh:mm...".
std::string ComparableDate(std::string_view packetDate);

}  // namespace tazlon
