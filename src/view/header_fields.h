// The fields of the header panel, the status label with its marks, the
// number field, and the text of a forwarded message.
//
// Every field is kept as the panel shows it: From, To and Subject in the
// Windows character set (converted with the packet code page).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tazlon {

inline constexpr std::size_t kHeaderNameWidth = 25;  // From, To, Subject
inline constexpr std::size_t kHeaderAreaWidth = 14;
inline constexpr std::size_t kHeaderArchiveSourceWidth = 25;
inline constexpr std::size_t kStatusWidth = 10;
// The number field of a message reached through search: blank.
inline constexpr std::string_view kBlankNumberField = "                     ";  // 21

// Per-message flags (one byte a message).
inline constexpr std::uint8_t kFlagRead = 0x01;
inline constexpr std::uint8_t kFlagReplied = 0x02;
inline constexpr std::uint8_t kFlagArchived = 0x04;

struct HeaderFields {
  std::string area;     // area name, or the folder's source text for an archived message
  std::string number;   // number field
  std::string from;     // Windows set
  std::string to;       // Windows set
  std::string subject;  // Windows set
  // The same three in UTF-8, whole (the long forms a current board sends, and
  // the letters of a UTF-8 message that the Windows set lacks); empty: none.
  std::string fromUtf8, toUtf8, subjectUtf8;
  std::string dateTime;  // date in the user's order, a space, hh:mm
  std::string lines;     // "%i   "
  std::string status;    // 10 characters, marks included
  bool privateMessage = false;
  bool archived = false;  // shown from the folder archive
};

// The 10-character label with its ninth character "#" when the message was
// read before (flag bit 0) and its tenth "R" when it was replied to (bit 1),
// spaces otherwise.
std::string StatusLabelWithMarks(std::string_view label, std::uint8_t flags);

// Number fields: a packet message ("   1234- %3u of %3u"), a stored reply
// ("Reply %3u of %3u   "), an archived message (the number alone).
// `number7` is the header's 7-character field; string ends become spaces.
std::string PacketNumberField(std::string_view number7, int position, int count);
std::string ReplyNumberField(int index, int count);
std::string ArchivedNumberField(std::string_view number7);

// True when the first `userNameLength` characters of `to` equal the user's
// name, letters compared without regard to case.
bool IsPersonal(std::string_view to, std::string_view userName, int userNameLength);

// The text of a forwarded message: the shown message's header lines, a rule
// and its text, in the packet code page. `addressee` comes from the forward
// dialog (Windows set); `toPrefix` is the board's address prefix (setting
// "To", "~" already turned into spaces). `newTo` receives the new message's
// To (the first 25 characters of the addressee, Windows set).
std::string ForwardText(const HeaderFields& shown, std::string_view messageText,
                        std::string_view addressee, std::string_view toPrefix, int codePage,
                        std::string* newTo = nullptr);

}  // namespace tazlon
