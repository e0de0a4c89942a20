/*
 * Checks how a message is split into spoken chunks and sent to a speech server one at a time.
 * NextSpeechChunk moves a cursor through the lines and gives back the next piece of text.
 * SpeechReader sends the header on a click and a further chunk on a tick, but only once the
 * ConversationClient has no poke pending. FakeServer answers from a thread of its own, so the
 * tests wait for the acknowledgement, or let it time out, before they tick again.
 */
#include "sound/speech.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "core/conversation.h"

namespace tazlon {
namespace {

using Lines = std::vector<std::string>;

// Every chunk of a reading from the first line on.
std::vector<std::string> ReadAll(const Lines& lines) {
  std::vector<std::string> chunks;
  int cursor = 1;
  // The cursor counts lines from 1, and 0 means that nothing is left to read. The bound of 100
  // keeps a cursor that never gets there from hanging the test.
  for (int guard = 0; guard < 100; ++guard) {
    std::optional<std::string> chunk = NextSpeechChunk(lines, cursor);
    if (!chunk) break;
    chunks.push_back(*chunk);
  }
  EXPECT_EQ(cursor, 0);
  return chunks;
}

TEST(SpeechChunks, Cases) {
  const std::string longLine(100, 'w');
  struct Case {
    const char* name;
    Lines lines;
    std::vector<std::string> chunks;
  };
  // A line adds one blank in front of its text, and a skipped line still leaves its blank: two
  // header lines before "Hello there" give three. Size is checked after whole lines: three lines
  // of 100 make 303 characters, below 384, and the fourth brings the chunk to 404 and sends it.
  const Case cases[] = {
      {"header lines among the first 18 are skipped",
       {"Date: 01-01-95", "From: Someone", "Hello there"},
       {"   Hello there"}},
      {"a colon further right is text", {"The time is now: late"}, {" The time is now: late"}},
      {"below line 18 a header-like line is read", Lines(18, "xy") /* short lines: skipped */, {}},
      {"quote prefix dropped, first stop a comma, last stays",
       {"JD> It works. Really well."},
       {"  It works, Really well."}},
      {"decimal point kept", {"It costs 3.5 dollars. Ok"}, {" It costs 3.5 dollars, Ok"}},
      {"short line ends a chunk", {"One line", "", "Two line"}, {" One line ", " Two line"}},
      {"separators end a chunk or are skipped",
       {"=====", "First", "*** note ***", "Second", "and so on..."},
       {"  First ", " Second "}},
      {"tear line ends the reading", {"Text", "---", "Tagline"}, {" Text "}},
      {"tear line with nothing waiting", {"---", "Tagline"}, {}},
      {"a long dashed line only ends a chunk", {"Text", "-----", "More"}, {" Text ", " More"}},
      {"a chunk goes at 384 characters",
       {longLine, longLine, longLine, longLine, "last"},
       {" " + longLine + " " + longLine + " " + longLine + " " + longLine, " last"}},
      {"only 127 characters of a line count",
       {std::string(200, 'a')},
       {" " + std::string(127, 'a')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(c.lines), c.chunks) << c.name;
  }
  // Below the first 18 lines "name: value" is read.
  Lines lines(18, "xy");
  lines.push_back("Note: read me");
  // The 18 short lines leave one blank each and the nineteenth line adds its own.
  EXPECT_EQ(ReadAll(lines), std::vector<std::string>{std::string(19, ' ') + "Note: read me"});
}

TEST(SpeechChunks, HeaderInLowerCase) {
  SpeechMessage m{"JOHN DOE", "All \xC9VE", "Meeting AT 5", {}};
  // The header chunk is still in single-byte characters here, 0xC9 becoming 0xE9; the reader's
  // sent texts further down are in UTF-8.
  EXPECT_EQ(SpeechHeaderChunk(m), "from john doe; to all \xE9ve; about meeting at 5");
}

// A speech server on the other end of a socket pair, answering as told.
class FakeServer {
 public:
  explicit FakeServer(bool acknowledgePokes) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // Runs on the server thread, which is why the poke count is atomic. The handler must be in
    // place before that thread starts polling.
    m_server.onPoke = [this, acknowledgePokes](std::string_view text) {
      ++m_pokes;
      m_last = std::string(text);
      return acknowledgePokes;
    };
    m_server.Adopt(fds[0]);
    m_thread = std::thread([this] {
      while (!m_stop) m_server.Poll(std::chrono::milliseconds(5));
    });
    m_clientFd = fds[1];
  }
  ~FakeServer() {
    // The thread uses m_server, so it has to be told to stop and be joined before the members go;
    // destroying a thread that is still joinable would end the program.
    m_stop = true;
    m_thread.join();
  }
  int clientFd() const { return m_clientFd; }
  int pokes() const { return m_pokes; }

 private:
  ConversationServer m_server;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_pokes{0};
  std::string m_last;
  int m_clientFd = -1;
};

void WaitForAck(ConversationClient& client) {
  // Gives up after about 200 * 10 ms = 2 seconds without reporting it, so a missing
  // acknowledgement shows only in the checks that follow.
  for (int i = 0; i < 200 && client.pending(); ++i) client.Poll(std::chrono::milliseconds(10));
}

TEST(SpeechReader, ReadsAMessageChunkByChunkInUtf8) {
  FakeServer server(true);
  ConversationClient client;
  ASSERT_TRUE(
      client.Adopt(server.clientFd(), kSpeechService, kSpeechTopic, std::chrono::seconds(2)));
  SpeechReader reader(client);
  // No message shown: the greeting once, the cursor stays 0.
  reader.Click(nullptr);
  EXPECT_EQ(reader.sent(), std::vector<std::string>{"this is the best off line mail reader"});
  EXPECT_FALSE(reader.speaking());
  WaitForAck(client);

  SpeechMessage m{"Ana", "Jo\xE3o", "Caf\xE9", {"Ol\xE1 Jo\xE3o", "", "Tchau"}};
  reader.Click(&m);
  EXPECT_TRUE(reader.speaking());
  // A tick sends nothing while a poke is pending, so each round waits first. The click has sent
  // the header and the ticks send the two chunks; the bound of 10 stops a reading that does not
  // end.
  for (int i = 0; i < 10 && reader.speaking(); ++i) {
    WaitForAck(client);
    reader.Tick(&m);
  }
  EXPECT_EQ(reader.sent(), (std::vector<std::string>{"this is the best off line mail reader",
                                                     "from ana; to jo\xC3\xA3o; about caf\xC3\xA9",
                                                     " Ol\xC3\xA1 Jo\xC3\xA3o ", " Tchau"}));
  EXPECT_FALSE(reader.speaking());

  // Another message shown: the old reading stops.
  reader.Click(&m);
  EXPECT_TRUE(reader.speaking());
  reader.MessageChanged();
  EXPECT_FALSE(reader.speaking());
  // A second click stops a running reading.
  WaitForAck(client);
  reader.Click(&m);
  reader.Click(&m);
  EXPECT_FALSE(reader.speaking());
}

TEST(SpeechReader, ServerThatNeverAcknowledgesIsGivenUp) {
  FakeServer server(false);
  ConversationClient client;
  ASSERT_TRUE(
      client.Adopt(server.clientFd(), kSpeechService, kSpeechTopic, std::chrono::seconds(2)));
  // The reader waits 50 ms for an acknowledgement, and the sleep of 80 ms below is sure to outlast
  // it.
  SpeechReader reader(client, std::chrono::milliseconds(50));
  SpeechMessage m{"a", "b", "c", {"one", "", "two", "", "three"}};
  reader.Click(&m);
  reader.Tick(&m);  // the header is still pending: nothing more goes
  EXPECT_EQ(reader.sent().size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  reader.Tick(&m);
  EXPECT_FALSE(reader.speaking());
  // Giving up must also clear the pending poke in the client, or the next click could not send its
  // header.
  EXPECT_FALSE(client.pending());
  // The next click is heard again.
  reader.Click(&m);
  EXPECT_EQ(reader.sent().size(), 2u);
  EXPECT_TRUE(reader.speaking());
}

TEST(SpeechReader, NoServerNothingHeardNothingTold) {
  ConversationClient client;
  SpeechReader reader(client);
  SpeechMessage m{"a", "b", "c", {"text"}};
  reader.Click(&m);
  reader.Tick(&m);
  // The client was never connected, and sent() must not list texts that did not go out.
  EXPECT_TRUE(reader.sent().empty());
  EXPECT_FALSE(reader.speaking());
}

}  // namespace
}  // namespace tazlon
