// What current boards send beside the classic QWK files: HEADERS.DAT, the
// QWKE lines at the start of a message text, and the polls of VOTING.DAT.
//
// HEADERS.DAT is an INI-like text with one section per message, named by the
// offset of the message's header in MESSAGES.DAT in hexadecimal ("[80]" is
// the first message, right after the 128-byte block 0). Its lines are
// "key: value" (some boards write "key = value"); the keys read here:
//
//   KEY          MEANING
//   Utf8         "true": the names, subject and text are UTF-8, not CP 437
//   Subject      the whole subject (the header holds 25 characters)
//   To           the whole addressee
//   Sender       the whole sender ("From" is taken when there is no Sender)
//   Message-ID   the message's identifier (a poll is found by it)
//   PollAnswer   one answer of a poll (the key repeats, one line per answer)
//
// QWKE lines: "To: ", "From: " and "Subject: " lines at the very start of a
// text give the long forms; they are not part of the text the user reads.
//
// VOTING.DAT: each entry is two sections, an empty "[hex offset]" naming the
// header of its message in MESSAGES.DAT (status 'V', header only), then the
// entry itself: "[poll:ID]" (Subject the question, Sender the one who asked,
// Comment0, Comment1... lines shown before the answers, PollAnswer0,
// PollAnswer1... the answers, numbered from 0), "[vote:ID]" or "[close:ID]"
// (ballots and closings, not shown). A 'V' message with a poll at its offset
// is the poll; every other 'V' message is a ballot, left out of the areas.
//
// Everything here is parsed from bytes that come from the board: any
// length, any order, any garbage gives a result and never more than the
// input holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon {

// Longest value kept of a HEADERS.DAT or VOTING.DAT line.
inline constexpr std::size_t kLongFieldLimit = 1024;
// Most answers a poll keeps.
inline constexpr std::size_t kMaxPollAnswers = 64;

// One section of HEADERS.DAT. Texts as the board wrote them (UTF-8 when
// `utf8`, else the board's code page).
struct HeaderSection {
  std::uint32_t offset = 0;  // of the header in MESSAGES.DAT, block 0 included
  bool utf8 = false;
  std::string subject, to, from, messageId;
  std::vector<std::string> pollAnswers;
};

// The sections in offset order (the first of two with one offset wins).
std::vector<HeaderSection> ParseHeadersDat(std::string_view bytes);
// The section for a header at `offset`, or null.
const HeaderSection* FindSection(const std::vector<HeaderSection>& sections, std::uint32_t offset);

// The QWKE lines at the start of a text.
struct QwkeLines {
  std::string to, from, subject;  // empty when not given
  std::size_t length = 0;         // bytes they take, their line ends included
};
// Reads "To:", "From:" and "Subject:" lines (any order, letters of the key
// in any case) from the start of `text`; a line ends at 0xE3, LF or CR LF.
// One empty line right after them belongs to them. `utf8`: a 0xE3 that
// starts a UTF-8 character does not end a line.
QwkeLines ParseQwkeLines(std::string_view text, bool utf8);

// A poll of VOTING.DAT (or of a header's own section).
struct Poll {
  std::string id;
  std::string question;
  std::string sender;
  bool utf8 = false;
  std::uint32_t offset = 0;  // of its 'V' header in MESSAGES.DAT; 0: not named
  std::vector<std::string> comments;
  std::vector<std::string> answers;
};
std::vector<Poll> ParseVotingDat(std::string_view bytes);
// The poll whose 'V' header is at `offset` of MESSAGES.DAT, or null.
const Poll* PollAtOffset(const std::vector<Poll>& polls, std::uint32_t offset);

// The text a poll shows: the question, an empty line, the comment lines and
// an empty line after them when there are any, the answers numbered from 1;
// lines ending in 0xE3 (or LF for a UTF-8 poll).
std::string PollText(const Poll& poll);

// True when `b` at `i` of a UTF-8 text starts a well-formed character of
// three bytes (0xE3 is such a lead byte: there it does not end a line).
bool Utf8SequenceAt(std::string_view text, std::size_t i);

}  // namespace tazlon
