/*
 * Checks what is entered for the door and turns it into a control message stored among the
 * replies. CheckDoorField judges single fields, the line functions write one command each, and
 * DoorControlText joins them with the limits into the text that StoreDoorControl appends under the
 * header from DoorControlHeader. The text functions do not check their input, so fields must pass
 * CheckDoorField first.
 */
#include "options/door_control.h"

#include <cctype>

namespace tazlon {

namespace {

// True for an empty text as well, so the two limits may be left empty while the message number
// needs its own test.
bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string CheckDoorField(DoorField field, std::string_view text) {
  switch (field) {
    case DoorField::MessageNumber:
      if (text.empty()) return "to Msg: a message number is needed";
      if (!AllDigits(text) || text.size() > kDoorMessageDigits) return "to Msg: 1 to 7 digits";
      return {};
    case DoorField::MaxSize:
      if (!AllDigits(text) || text.size() > kDoorLimitDigits)
        return "Maximum packet size: 1 to 4 digits";
      return {};
    case DoorField::MaxNumber:
      if (!AllDigits(text) || text.size() > kDoorLimitDigits)
        return "Maximum msg per conf.: 1 to 4 digits";
      return {};
    case DoorField::Protocol:
      if (text.size() > 1 ||
          (text.size() == 1 && !std::isalpha(static_cast<unsigned char>(text[0]))))
        return "Download Protocol: one letter A to Z";
      return {};
  }
  return {};
}

std::string DoorAddLine(int conference, bool personalOnly) {
  return "ADD " + std::to_string(conference) + (personalOnly ? " YOURS" : "");
}

std::string DoorDropLine(int conference) {
  return "DROP " + std::to_string(conference);
}

std::string DoorResetLine(int conference, std::string_view number) {
  return "RESET " + std::to_string(conference) + " " + std::string(number);
}

std::vector<std::string> PointerResetLines(const ProfileFile& profile) {
  std::vector<std::string> lines;
  for (const auto& [key, value] : profile.ReadSection(kPointerSection)) {
    // The length is tested before the conversion, which keeps std::stol within range: "70000" is
    // converted and then skipped as above 65535, a longer key is skipped unconverted.
    if (key.empty() || key.size() > 5 || !AllDigits(key) || std::stol(key) > 65535) continue;
    if (!CheckDoorField(DoorField::MessageNumber, value).empty()) continue;
    lines.push_back(DoorResetLine(std::stoi(key), value));
  }
  return lines;
}

// Each command ends with the byte E3. An empty limit adds no line, so without lines and limits the
// result is empty and StoreDoorControl reports Nothing.
std::string DoorControlText(const std::vector<std::string>& lines, const DoorLimits& limits) {
  std::string text;
  for (const std::string& line : lines) text += line + "\xE3";
  if (!limits.maxSize.empty()) text += "MAXSIZE " + limits.maxSize + "\xE3";
  if (!limits.maxNumber.empty()) text += "MAXNUMBER " + limits.maxNumber + "\xE3";
  if (!limits.protocol.empty()) {
    text += "PROTOCOL ";
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(limits.protocol[0])));
    text += "\xE3";
  }
  return text;
}

ReplyHeader DoorControlHeader(std::string_view doorName, std::string_view userName,
                              std::uint16_t conference) {
  ReplyHeader h;
  h.to = std::string(doorName);
  h.from = std::string(userName);
  h.subject = kDoorSubject;
  h.isPrivate = true;
  h.conference = conference;
  return h;
}

DoorStore StoreDoorControl(ReplyFile& store, const std::string& text, const ReplyHeader& header,
                           int replyCodePage, const std::tm& when, Prompter& prompter) {
  if (text.empty()) return DoorStore::Nothing;
  // Tested before appending so that the user learns the reason; a failed append gives Refused
  // without a message from here.
  if (store.full()) {
    prompter.ErrorBox("Maximum replies exceeded (256)");
    return DoorStore::Refused;
  }
  return store.AppendReply(PadToBlock(text, header, replyCodePage, when)) ? DoorStore::Stored
                                                                          : DoorStore::Refused;
}

}  // namespace tazlon
