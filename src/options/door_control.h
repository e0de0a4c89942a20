// Commands to the board's mail door: a private message to the door with the
// subject "CONFIG", one command a line (each ended by 0xE3):
//
//   ADD <conference>[ YOURS]      take the conference (only personal mail)
//   DROP <conference>             leave it
//   RESET <conference> <number>   the last message received there
//   MAXSIZE <kilobytes>           packet size, at most 4 digits
//   MAXNUMBER <messages>          messages a conference, at most 4 digits
//   PROTOCOL <letter>             download protocol, one letter A to Z
//
// Each field is checked against what the door takes before a line is made,
// so a line the door would misread is never sent. The message is an ordinary
// reply: its header is filled by PadToBlock and it is stored with the store's
// AppendReply.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/profile_file.h"
#include "core/prompter.h"
#include "reply/reply_file.h"
#include "reply/reply_header.h"

namespace tazlon {

inline constexpr const char* kDoorSubject = "CONFIG";
inline constexpr const char* kPointerSection = "PTR";
inline constexpr std::size_t kDoorMessageDigits = 7;  // message numbers (header field)
inline constexpr std::size_t kDoorLimitDigits = 4;    // MAXSIZE, MAXNUMBER

enum class DoorField { MessageNumber, MaxSize, MaxNumber, Protocol };

// What is wrong with `text` in `field` for the door, or "" when it takes it.
// MessageNumber must hold 1 to 7 digits; MaxSize and MaxNumber 1 to 4 digits
// (empty: no line); Protocol one letter A to Z, either case (empty: no line).
std::string CheckDoorField(DoorField field, std::string_view text);

std::string DoorAddLine(int conference, bool personalOnly);
std::string DoorDropLine(int conference);
// REQUIRES: CheckDoorField(MessageNumber, number) is "".
std::string DoorResetLine(int conference, std::string_view number);

// One RESET line for each entry of the profile's PTR section (conference =
// last message received), in file order; entries that are not numbers are
// left out.
std::vector<std::string> PointerResetLines(const ProfileFile& profile);

// The packet limits of the dialog's last three fields, as typed.
struct DoorLimits {
  std::string maxSize, maxNumber, protocol;
};

// The message text: every command line followed by 0xE3, then the MAXSIZE,
// MAXNUMBER and PROTOCOL lines of the fields that are not empty (the letter
// in upper case). "" when there is nothing to send.
// REQUIRES: every non-empty limit passed CheckDoorField.
std::string DoorControlText(const std::vector<std::string>& lines, const DoorLimits& limits);

// The header of the control message: to the door, from the user, "CONFIG",
// private, in `conference`, no reference.
ReplyHeader DoorControlHeader(std::string_view doorName, std::string_view userName,
                              std::uint16_t conference);

enum class DoorStore { Stored, Nothing, Refused };

// Stores the control message: nothing when `text` is empty; refused with
// "Maximum replies exceeded (256)" when the store is full (before anything
// is written) and when AppendReply fails (it has told the user).
DoorStore StoreDoorControl(ReplyFile& store, const std::string& text, const ReplyHeader& header,
                           int replyCodePage, const std::tm& when, Prompter& prompter);

}  // namespace tazlon
