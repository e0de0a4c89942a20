// The folder record: one 125-byte record per archived message.
//
//   OFFSET  SIZE  TYPE                 INDEX      CONTENT
//   0       4     int32                ptr.ndx*   offset of the message in the .TZQ
//   4       12    text, A-Z folded     keyw.ndx   keyword
//   16      25    text, A-Z folded     subj.ndx   subject (QWK header bytes 71-95)
//   41      25    text, A-Z folded     from.ndx   sender (bytes 46-70)
//   66      25    text, A-Z folded     to.ndx     addressee (bytes 21-45)
//   91      6     text                 date.ndx   "YYMMDD"
//   97      8     text, A-Z folded     bbs.ndx    BBS identifier
//   105     16    text                 -          area (conference) name
//   121     2     uint16               -          length in the .TZQ, header block included
//   123     2     uint16               -          status flags
//   (* unique)
//
// Status flags: the low byte holds the message's own flags as the packet
// had them (1 read, 2 replied, 4 archived; a reply is 5). The high byte is
// never filled from a message; its bit 0x0100 says the message's text (and
// the names in its header) is UTF-8, as a current board sent it. A record
// without that bit holds text in the board's code page, as every folder
// written before it did; readers that look only at the low byte see the
// same flags either way.
//
// Text fields hold the source up to its end or the field length, the rest
// zero; a field filled to its length has no terminating zero.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "folder/folder_base.h"

namespace tazlon::folder {

inline constexpr uint16_t kFolderRecordSize = 125;
inline constexpr int kFolderFieldCount = 10;

// Key (field) numbers.
enum FolderField : int {
  kFieldPtr = 0,
  kFieldKeyword = 1,
  kFieldSubject = 2,
  kFieldFrom = 3,
  kFieldTo = 4,
  kFieldDate = 5,
  kFieldBbs = 6,
  kFieldArea = 7,
  kFieldLength = 8,
  kFieldStatus = 9,
};
inline constexpr int kFolderKeyCount = 7;

// Status bit: the message's text is UTF-8.
inline constexpr uint16_t kUtf8TextFlag = 0x0100;

extern const FieldDef kFolderFields[kFolderFieldCount];

struct FolderRecord {
  std::array<uint8_t, kFolderRecordSize> bytes{};

  int32_t ptr() const;
  void setPtr(int32_t v);
  uint16_t length() const;
  void setLength(uint16_t v);
  uint16_t status() const;
  void setStatus(uint16_t v);
  // The status bit kUtf8TextFlag.
  bool utf8Text() const { return (status() & kUtf8TextFlag) != 0; }
  void setUtf8Text(bool on);
  // The text of a text field, up to its first zero byte.
  std::string text(int field) const;
  // Bounded copy into a text field, zero-filled.
  void setText(int field, std::string_view value);
};

// Paths of the folder kept in directory `dir`: dir/<name>/<name>.TAZ style,
// i.e. the record file is dir + "/" + last component of dir + ".TAZ".
std::string FolderRecordPath(const std::string& dir);

}  // namespace tazlon::folder
