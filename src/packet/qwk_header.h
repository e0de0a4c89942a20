// The 128-byte QWK message header.
//
// The same layout heads every message of MESSAGES.DAT and every reply the
// reader writes to <BBSID>.MSG. Character fields are ASCII, left-aligned and
// filled with spaces (never terminated); numbers in them are decimal text.
//
//   OFFSET SIZE DESCRIPTION
//        0    1 status character (" -+*~`%"; see StatusIndex)
//        1    7 message number, ASCII decimal
//        8    8 date, mm-dd-yy
//       16    5 time, hh:mm
//       21   25 To
//       46   25 From
//       71   25 Subject
//       96   12 password (unused)
//      108    8 reference number (the message replied to)
//      116    6 number of 128-byte blocks, this header included, ASCII decimal
//      122    1 active flag: 0xE1 active, 0xE2 killed
//      123    2 conference number, 16-bit little-endian unsigned
//      125    2 logical message number (unused)
//      127    1 network tag (unused)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tazlon {

inline constexpr std::size_t kQwkBlockSize = 128;

namespace qwk {
inline constexpr std::size_t kStatusOffset = 0;
inline constexpr std::size_t kNumberOffset = 1, kNumberWidth = 7;
inline constexpr std::size_t kDateOffset = 8, kDateWidth = 8;
inline constexpr std::size_t kTimeOffset = 16, kTimeWidth = 5;
inline constexpr std::size_t kToOffset = 21;
inline constexpr std::size_t kFromOffset = 46;
inline constexpr std::size_t kSubjectOffset = 71;
inline constexpr std::size_t kNameWidth = 25;  // To, From and Subject
inline constexpr std::size_t kPasswordOffset = 96, kPasswordWidth = 12;
inline constexpr std::size_t kReferenceOffset = 108, kReferenceWidth = 8;
inline constexpr std::size_t kBlocksOffset = 116, kBlocksWidth = 6;
inline constexpr std::size_t kActiveOffset = 122;
inline constexpr std::size_t kConferenceOffset = 123;
inline constexpr std::size_t kLogicalOffset = 125;
inline constexpr std::size_t kNetTagOffset = 127;

inline constexpr unsigned char kActive = 0xE1;
inline constexpr unsigned char kKilled = 0xE2;

// The status characters in label order.
inline constexpr std::string_view kStatusChars = " -+*~`%";
// Width of a status label ("Pub Ur" padded with spaces).
inline constexpr std::size_t kStatusLabelWidth = 10;
}  // namespace qwk

// One header, as raw bytes. Reading never fails: the accessors interpret what
// is there, and BlockCount() tells a damaged count apart.
struct QwkHeader {
  std::array<char, kQwkBlockSize> bytes{};

  // A header copied from the first 128 bytes at `block`.
  static QwkHeader FromBytes(const void* block);
  // A header of 128 spaces (the start of every header the reader writes).
  static QwkHeader Blank();

  // --- Reading -------------------------------------------------------------
  // The raw field (fixed width, padding included).
  std::string_view Field(std::size_t offset, std::size_t width) const {
    return std::string_view(bytes.data() + offset, width);
  }
  // The field without trailing spaces and zero bytes.
  std::string FieldTrimmed(std::size_t offset, std::size_t width) const;

  char Status() const { return bytes[qwk::kStatusOffset]; }
  std::string_view Number() const { return Field(qwk::kNumberOffset, qwk::kNumberWidth); }
  std::string_view Date() const { return Field(qwk::kDateOffset, qwk::kDateWidth); }
  std::string_view Time() const { return Field(qwk::kTimeOffset, qwk::kTimeWidth); }
  std::string_view To() const { return Field(qwk::kToOffset, qwk::kNameWidth); }
  std::string_view From() const { return Field(qwk::kFromOffset, qwk::kNameWidth); }
  std::string_view Subject() const { return Field(qwk::kSubjectOffset, qwk::kNameWidth); }
  std::string_view Reference() const { return Field(qwk::kReferenceOffset, qwk::kReferenceWidth); }
  unsigned char ActiveFlag() const { return static_cast<unsigned char>(bytes[qwk::kActiveOffset]); }
  std::uint16_t Conference() const;

  // The message number as a number (leading blanks skipped, digits read up to
  // the first other byte; 0 when there are none).
  std::uint32_t NumberValue() const;

  // The block count, or -1 when the field is not a plain decimal number
  // (optional blanks, at least one digit, then only blanks or zero bytes).
  // A count of 0 is returned as 0: the caller decides that it is damage.
  std::int32_t BlockCount() const;

  // --- Writing -------------------------------------------------------------
  // Puts `text` left-aligned into a field, cut to its width, padded with spaces.
  void SetField(std::size_t offset, std::size_t width, std::string_view text);
  // Puts `value` as decimal text, left-aligned, into a field.
  void SetNumberField(std::size_t offset, std::size_t width, std::uint32_t value);
  void SetStatus(char status) { bytes[qwk::kStatusOffset] = status; }
  void SetBlockCount(std::uint32_t blocks) {
    SetNumberField(qwk::kBlocksOffset, qwk::kBlocksWidth, blocks);
  }
  void SetActiveFlag(unsigned char flag) { bytes[qwk::kActiveOffset] = static_cast<char>(flag); }
  void SetConference(std::uint16_t conference);
  // Zero bytes among bytes 0..122 become spaces (no string end may stay in a
  // written header).
  void BlankZeros();
};
static_assert(sizeof(QwkHeader) == kQwkBlockSize);

// Position of `status` in " -+*~`%" (0..6), or -1 for any other character.
int StatusIndex(char status);

// The 10-character status label ("Pub Ur    ", "Pub Rd    ", "Prv Ur    ",
// "Prv Rd    ", "Cmt Ur    ", "Cmt Rd    ", "Passwd    "); a status outside
// " -+*~`%" gives 10 blanks.
std::string_view StatusLabel(char status);

// True when a reply to a message of this status is private by default:
// positions 2 and above, and every character outside the table.
bool IsPrivateStatus(char status);

// True when `block` (128 bytes) reads as a message header: an active or
// killed flag and a plain decimal block count of at least 1. `strict` also
// asks for a date field of digits (dd?dd?dd), which a run of text seldom has;
// use it when searching byte by byte for a header after damage.
bool LooksLikeHeader(const void* block, bool strict);

}  // namespace tazlon
