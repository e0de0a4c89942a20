// Builds QWK packets for tests: CONTROL.DAT, MESSAGES.DAT, DOOR.ID and any
// other file of an unpacked packet, from a short description.
//
//   QwkPacketSpec p;
//   p.conferences = {{0, "Main"}, {1, "Private"}};
//   p.messages = {{.conference = 1, .to = "JOHN DOE", .text = "Hi\xE3"}};
//   p.WriteTo(dir.path());
//
// Every field has a sound default; tests change only what they look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "packet/qwk_header.h"

namespace tazlon::test {

// One message of MESSAGES.DAT.
struct QwkMessageSpec {
  std::uint16_t conference = 0;
  std::string number = "1";
  char status = ' ';
  std::string date = "01-15-26";
  std::string time = "12:00";
  std::string to = "ALL";
  std::string from = "SYSOP";
  std::string subject = "Test message";
  std::string text = "Hello\xE3";  // body in the board's code page, 0xE3 line ends
  // The block-count field as written; default: the true count, right-aligned.
  std::optional<std::string> blocksField;
  unsigned char activeFlag = qwk::kActive;
  // Its HEADERS.DAT section ("key", "value" lines); none when empty.
  std::vector<std::pair<std::string, std::string>> headers;
};

// The header of `m` for a message of `blocks` blocks (blocksField wins when set).
QwkHeader MakeHeader(const QwkMessageSpec& m, std::uint32_t blocks);
// Blocks a text needs: ceil(text / 128), plus the header.
std::uint32_t BlocksFor(std::size_t textLength);
// Header and text, the text padded with spaces to whole blocks.
std::string MessageBytes(const QwkMessageSpec& m);

struct QwkPacketSpec {
  std::string bbsName = "Test BBS";
  std::string city = "Springfield, USA";
  std::string phone = "555-1212";
  std::string sysop = "Sam Sysop";
  std::string bbsIdLine = "0,TESTBBS";       // line 5
  std::string date = "01-15-2026,12:30:00";  // line 6
  std::string userName = "JOHN DOE";         // line 7
  std::vector<std::pair<std::uint16_t, std::string>> conferences{{0, "Main Board"}};
  std::vector<std::string> textFiles;  // names after the conference pairs
  std::string lineEnd = "\r\n";
  std::vector<QwkMessageSpec> messages;
  std::string block0 = "Produced by TESTDOOR";  // padded with spaces to 128
  std::optional<std::string> doorId;            // DOOR.ID text; none when unset
  std::map<std::string, std::string> files;     // any other file: name -> bytes
  // Replaces the MESSAGES.DAT built from `messages` (damaged packets).
  std::optional<std::string> messagesDat;

  std::string ControlDat() const;
  std::string MessagesDat() const;
  // The sections of the messages that have `headers`, each named by the
  // offset of its header in MESSAGES.DAT in hexadecimal, "key: value" lines;
  // written as HEADERS.DAT when not empty (and no "HEADERS.DAT" in `files`).
  std::string HeadersDat() const;
  // Writes the packet's files into `dir` (which must exist).
  void WriteTo(const std::filesystem::path& dir) const;
};

}  // namespace tazlon::test
