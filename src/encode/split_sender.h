// Sending a text file as one or more replies, each of at most MaxLine lines.
//
// A part holds, line by line (0xE3 line ends):
//   the addressee line and an empty line   when the reply has a long addressee
//   ">>> Part 002 of 003"                  when there is more than one part
//   the file's lines                       every part after the first begins
//                                          with the line end the previous cut at
//   ">>> continue..."                      when more parts follow
// Parts of a file sent in pieces carry " 002/003 " in subject characters 16
// to 24, so that the receiving side can put them together again.
//
// Each part reads at most 32000 bytes of the file; a part ends at MaxLine
// lines or at that read, whichever comes first. The number of parts is what
// the parts really hold, so files of long lines are sent whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon {

class Prompter;

inline constexpr std::size_t kSplitReadSize = 32000;
inline constexpr std::size_t kSingleReplyBytes = 30000;
inline constexpr std::size_t kCounterOffset = 16;  // " 001/003 " in the subject
inline constexpr std::size_t kSubjectWidth = 25;

// The reply that carries the file, as the header dialog left it.
struct OutgoingReply {
  std::string subject;
  // The addressee line of a long or e-mail addressee; empty when there is none.
  std::string addresseeLine;
  bool isPrivate = false;
};

// Where the parts go: the reply store in the reader, a list in tests and tools.
class ReplyPartSink {
 public:
  virtual ~ReplyPartSink() = default;
  // Stores one part as a reply: `subject` at most 25 characters, `text` with
  // 0xE3 line ends, not yet padded to a block. Returns false when the reply
  // could not be stored (the sink has told the user); sending then stops.
  virtual bool StorePart(const OutgoingReply& reply, std::string_view subject,
                         std::string_view text) = 0;
  // After the last part: the reader refreshes its reply list and toolbar.
  virtual void PartsStored() {}
};

// One part as it will be stored.
struct SplitPart {
  std::string subject;
  std::string text;
};

// The parts of `fileText` for `reply`, without storing them. `maxLine` below
// what a part needs to make progress is raised to that.
std::vector<SplitPart> SplitIntoParts(std::string_view fileText, const OutgoingReply& reply,
                                      int maxLine);

// Stores the file at `path` as replies through `sink`. Returns the number of
// parts stored, -1 when the file cannot be read ("Opening File:\n " with the path).
int SplitSender(const std::filesystem::path& path, const OutgoingReply& reply, int maxLine,
                ReplyPartSink& sink, Prompter& prompter);

// A sink that keeps the parts (tests, tazlon-tool).
class PartList : public ReplyPartSink {
 public:
  bool StorePart(const OutgoingReply&, std::string_view subject, std::string_view text) override {
    parts.push_back(SplitPart{std::string(subject), std::string(text)});
    return true;
  }
  std::vector<SplitPart> parts;
};

}  // namespace tazlon
