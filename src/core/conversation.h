// Local conversations between the reader and its helper programs (the speech
// server, the menu-entry server): a small message exchange over Unix sockets.
//
// A server listens on the socket "<service>.<topic>" in the user's private
// conversation directory:
//
//   $XDG_RUNTIME_DIR/tazlon     when XDG_RUNTIME_DIR names a directory of ours
//   /tmp/tazlon-<uid>           otherwise
//
// The directory must belong to the user, be a real directory (not a link) and
// have mode 0700; it is created so when missing and refused otherwise. Each
// side checks its peer's uid (SO_PEERCRED) and drops a peer of another user.
//
// A message on the socket:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       1     kind: 1 initiate, 2 acknowledge, 3 poke, 4 execute, 5 terminate
//   1       4     payload length n, big-endian, at most kMaxConversationPayload
//   5       n     payload: UTF-8 text (initiate: service "\n" topic)
//
// The client initiates; the server acknowledges the initiate, every poke and
// every execute once it has done it; either side may terminate. A message of
// another kind, a payload too long or not UTF-8 ends the conversation.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon {

inline constexpr std::size_t kMaxConversationPayload = 16384;

enum class ConversationKind : std::uint8_t {
  Initiate = 1,
  Acknowledge = 2,
  Poke = 3,
  Execute = 4,
  Terminate = 5,
};

struct ConversationMessage {
  ConversationKind kind = ConversationKind::Terminate;
  std::string payload;  // UTF-8
};

// The uid of the process at the other end of a connected Unix socket, or
// nothing. Tests replace it to play a peer of another user.
using PeerUidFunction = std::function<std::optional<uid_t>(int fd)>;
std::optional<uid_t> SocketPeerUid(int fd);

// The private conversation directory, created when missing. Empty with
// `error` set when it exists but is not the user's own 0700 directory.
std::filesystem::path ConversationDirectory(std::string& error);

// Checks that `dir` is a directory (not a link) owned by `uid` with no
// permission for group or others.
bool IsPrivateDirectory(const std::filesystem::path& dir, uid_t uid, std::string& error);

// One end of a conversation: a connected socket with its read buffer.
class Conversation {
 public:
  Conversation() = default;
  explicit Conversation(int fd) : m_fd(fd) {}
  ~Conversation();
  Conversation(Conversation&& other) noexcept;
  Conversation& operator=(Conversation&& other) noexcept;
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  bool open() const { return m_fd >= 0; }
  int fd() const { return m_fd; }
  void Close();

  // Sends a message; false (and the conversation closed) when it cannot.
  bool Send(ConversationKind kind, std::string_view payload = {});
  // Reads what has arrived, waiting at most `wait` for the first byte, and
  // returns the complete messages. A peer that hung up, sent a bad message
  // or too long a payload closes the conversation (`open()` turns false).
  std::vector<ConversationMessage> Receive(std::chrono::milliseconds wait);

 private:
  int m_fd = -1;
  std::string m_buffer;
};

// Encodes and decodes the framing; exposed for tests and fuzzing.
std::string EncodeConversationMessage(ConversationKind kind, std::string_view payload);
// Takes the complete messages from the front of `buffer`. False on a message
// that breaks the rules (the conversation must end).
bool DecodeConversationMessages(std::string& buffer, std::vector<ConversationMessage>& out);

// The client side: connects to a service, initiates, pokes and executes, one
// transaction at a time.
class ConversationClient {
 public:
  explicit ConversationClient(PeerUidFunction peerUid = SocketPeerUid);

  // Connects to <dir>/<service>.<topic>, checks the server's uid, initiates
  // and waits up to `wait` for its acknowledgement. False when nobody serves.
  bool Connect(const std::filesystem::path& dir, std::string_view service, std::string_view topic,
               std::chrono::milliseconds wait);
  // The same over a socket already connected (tests).
  bool Adopt(int fd, std::string_view service, std::string_view topic,
             std::chrono::milliseconds wait);
  bool connected() const { return m_conversation.open(); }

  // Starts a poke or an execute; false when one is pending or the server is gone.
  bool Poke(std::string_view utf8);
  bool Execute(std::string_view utf8);
  // True while a poke or execute waits for its acknowledgement.
  bool pending() const { return m_pending; }
  // When the pending transaction was started.
  std::chrono::steady_clock::time_point pendingSince() const { return m_since; }
  // Forgets the pending transaction (a server that never answers).
  void CancelPending() { m_pending = false; }
  // Takes in what the server sent, waiting at most `wait`.
  void Poll(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Ends the conversation politely.
  void Terminate();

 private:
  bool Start(ConversationKind kind, std::string_view utf8);

  PeerUidFunction m_peerUid;
  Conversation m_conversation;
  bool m_pending = false;
  std::chrono::steady_clock::time_point m_since;
};

// The server side: listens on <dir>/<service>.<topic> and serves every
// client of the same user. `onPoke` and `onExecute` do the work; the
// acknowledgement follows when they return true.
class ConversationServer {
 public:
  explicit ConversationServer(PeerUidFunction peerUid = SocketPeerUid);
  ~ConversationServer();
  ConversationServer(const ConversationServer&) = delete;
  ConversationServer& operator=(const ConversationServer&) = delete;

  // Listens; a stale socket of a server that is gone is replaced, a live one
  // is not. False with `error` set.
  bool Listen(const std::filesystem::path& dir, std::string_view service, std::string_view topic,
              std::string& error);
  // Serves a socket already connected (tests).
  void Adopt(int fd);
  // Accepts, reads and answers, waiting at most `wait` for something to happen.
  void Poll(std::chrono::milliseconds wait);
  std::size_t clients() const { return m_clients.size(); }
  // Clients dropped for another uid, since the start.
  int refused() const { return m_refused; }

  std::function<bool(std::string_view utf8)> onPoke;
  std::function<bool(std::string_view utf8)> onExecute;
  // When set, a poke or execute its handler refuses is answered with a
  // terminate (the client's negative acknowledgement); else it goes unanswered.
  bool terminateOnRefusal = false;

 private:
  struct Client {
    Conversation conversation;
    bool initiated = false;
  };
  void Accept(int fd);
  void Serve(Client& client, const ConversationMessage& message);

  PeerUidFunction m_peerUid;
  int m_listen = -1;
  std::filesystem::path m_path;
  std::string m_service;
  std::string m_topic;
  std::vector<Client> m_clients;
  int m_refused = 0;
};

}  // namespace tazlon
