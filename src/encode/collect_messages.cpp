/*
 * Gathers a file spread over consecutive messages into one temporary text and hands it to
 * DecodeFile. The subject of the first message picks the mode: with a part counter the numbers
 * steer the collection, without one the user confirms message by message. Messages come through
 * the AreaMessages interface, so the collecting loop knows nothing of packets. The temporary file
 * must be closed before decoding, since DecodeFile opens it again by path.
 */
#include "encode/collect_messages.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "core/c_file.h"
#include "core/codepage.h"
#include "core/limits.h"
#include "core/prompter.h"

namespace tazlon {
namespace {

constexpr std::size_t kPartOffset = 17;
constexpr std::size_t kSlashOffset = 20;
constexpr std::size_t kTotalOffset = 21;
// Upper bound of the loop when there is no counter; a refusal or the end of the area normally
// stops it sooner.
constexpr int kAskingTotal = 998;
constexpr int kMaxTotal = 999;

// Digits from `at` (after leading blanks), at most `width` of them.
int NumberAt(std::string_view s, std::size_t at, std::size_t width) {
  // Stays 0 when no digit follows the blanks, which callers treat as no number.
  int value = 0;
  while (at < s.size() && s[at] == ' ') ++at;
  for (std::size_t i = 0; i < width && at < s.size() && s[at] >= '0' && s[at] <= '9'; ++i, ++at) {
    value = value * 10 + (s[at] - '0');
  }
  return value;
}

std::string Trimmed(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  // The explicit length 2 puts the NUL in the set, so NUL padding is cut as well as blanks.
  const std::size_t e = s.find_last_not_of(" \0", std::string_view::npos, 2);
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

bool PacketAreaMessages::MessageAt(int position, CollectedMessage& message) {
  const int index = tazlon::MessageAt(m_tables, m_area, position);
  if (index < 0) return false;
  QwkHeader header;
  if (FetchMessage(m_tables, index, header, message.text) < 0) return false;
  message.number = Trimmed(header.Number());
  // Kept untrimmed, because the part counter is read at fixed offsets.
  message.subject.assign(header.Subject());
  message.shownSubject = PacketToWindows(Trimmed(header.Subject()), m_tables.codePage);
  return true;
}

PartCounter ReadPartCounter(std::string_view subject) {
  if (subject.size() <= kTotalOffset || subject[kSlashOffset] != '/') return {};
  // The total may run on past three digits; a thousand parts is no counter.
  const int total = NumberAt(subject, kTotalOffset, 9);
  if (total <= 0 || total > kMaxTotal) return {};
  // "002/003" from offset 17 gives part 2, total 3.
  return PartCounter{NumberAt(subject, kPartOffset, 3), total};
}

int DecodeFromMessages(AreaMessages& messages, int shownPosition,
                       const std::filesystem::path& attachDir, DecodeTargetChooser& chooser,
                       Prompter& prompter) {
  CollectedMessage message;
  if (!messages.MessageAt(shownPosition, message)) return 0;
  const PartCounter counter = ReadPartCounter(message.subject);
  const bool asking = counter.total == 0;
  if (asking && prompter.Ask("Not coded by Tazlon\nDecode this message?") != Answer::Yes) {
    return 0;
  }
  const int total = asking ? kAskingTotal : counter.total;

  const std::filesystem::path temp = attachDir / kCollectFileName;
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  {
    CFile out(std::fopen(temp.c_str(), "wb"));
    if (!out) {
      // No attachment directory, or no right to write there: say so rather
      // than do nothing.
      prompter.ErrorBoxPath("Opening File:\n ", temp);
      return 0;
    }
    std::string text;
    for (int i = 0; i < total; ++i) {
      // Message 0 was already fetched above. Running out of messages is no error here: what was
      // gathered still goes to the decoder.
      if (i > 0 && !messages.MessageAt(shownPosition + i, message)) break;
      if (!asking) {
        // Starting on part 2 of 3 fails at once, as 2 is not 0 + 1.
        if (NumberAt(message.subject, kPartOffset, 3) != i + 1) {
          prompter.ErrorBox("Encoded file: lost part...");
          return 0;
        }
      } else if (i > 0) {
        const std::string question = "Number: " + message.number +
                                     "\nSubj: " + message.shownSubject + "\nInclude this message?";
        if (prompter.Ask(question) != Answer::Yes) break;
      }
      text.clear();
      for (const char c : message.text) {
        // Without the cast, a signed char holding 0xE3 would be negative and never match.
        if (static_cast<unsigned char>(c) == kPacketLineEnd) {
          text += "\r\n";
        } else {
          text += c;
        }
      }
      text += "\r\n";
      if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size()) return 0;
    }
    // Buffered data may only be written at the close, so its result counts too; release() prevents
    // a second close.
    if (std::fclose(out.release()) != 0) return 0;
  }
  const int result = DecodeFile(temp, chooser, prompter, messages.codePage());
  // After a failure the text stays until the next collection removes it.
  if (result == 1) std::filesystem::remove(temp, ec);
  return result;
}

}  // namespace tazlon
