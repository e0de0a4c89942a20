// Reading a message aloud: the text is cut into chunks that the speech server
// speaks one at a time, each after the server acknowledged the last one.
//
// The speech cursor is 0 while nothing is read, else 1 + the index of the
// next line to read. A right click starts (or stops) the reading with the
// message's header; every second tick of the main window the next chunk of
// lines goes out, once the server has acknowledged the previous one.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon {

class ConversationClient;

// The speech server: service and topic of its conversation.
inline constexpr const char* kSpeechService = "MONOLOG";
inline constexpr const char* kSpeechTopic = "TALK";
// What a right click says when no message is shown.
inline constexpr const char* kSpeechNoMessage = "this is the best off line mail reader";
// A chunk is sent once it reaches this many characters.
inline constexpr std::size_t kSpeechChunk = 384;
// Characters of a line that count.
inline constexpr std::size_t kSpeechLineWidth = 127;
// Lines at the top where "name: value" lines are header lines, not text.
inline constexpr int kSpeechHeaderLines = 18;

// The shown message as speech needs it, all in the Windows character set.
struct SpeechMessage {
  std::string from;  // the Reply-To name when the message carries one
  std::string to;
  std::string subject;
  std::vector<std::string> lines;  // the view's lines
};

// "from <from>; to <to>; about <subject>" in lower case.
std::string SpeechHeaderChunk(const SpeechMessage& message);

// The next chunk of lines from `cursor` (1 + line index), moving the cursor.
// Nothing (and the cursor 0) when the reading has ended.
std::optional<std::string> NextSpeechChunk(const std::vector<std::string>& lines, int& cursor);

// The reader's side of speech: the cursor, the chunks and the conversation
// with the speech server. Text goes to the server in UTF-8.
class SpeechReader {
 public:
  // `client` may be unconnected: then nothing is heard and nothing is told.
  explicit SpeechReader(ConversationClient& client,
                        std::chrono::milliseconds ackTimeout = std::chrono::seconds(30))
      : m_client(client), m_timeout(ackTimeout) {}

  // A right click: starts reading `shown` (null: no message is shown), or
  // stops the reading when it runs.
  void Click(const SpeechMessage* shown);
  // A tick of the main window: the next chunk when the server is ready. A
  // server that has not acknowledged within the time-out is given up on: the
  // reading stops and the next click starts afresh.
  void Tick(const SpeechMessage* shown);
  // Another message is shown: the reading of the old one stops.
  void MessageChanged() { m_cursor = 0; }

  int cursor() const { return m_cursor; }
  bool speaking() const { return m_cursor != 0; }
  // Chunks sent so far (UTF-8), for tests.
  const std::vector<std::string>& sent() const { return m_sent; }

 private:
  void Send(const std::string& windowsText);

  ConversationClient& m_client;
  std::chrono::milliseconds m_timeout;
  int m_cursor = 0;
  std::vector<std::string> m_sent;
};

}  // namespace tazlon
