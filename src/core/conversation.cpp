#include "core/conversation.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/cp1252.h"

namespace tazlon {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHeaderSize = 5;

bool ValidKind(std::uint8_t kind) {
  return kind >= 1 && kind <= 5;
}

int MakeSocket() {
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool FillAddress(const fs::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, s.data(), s.size());
  return true;
}

std::string InitiatePayload(std::string_view service, std::string_view topic) {
  std::string p(service);
  p += '\n';
  p += topic;
  return p;
}

}  // namespace

// --- Peers and the directory ------------------------------------------------

std::optional<uid_t> SocketPeerUid(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) {
    return std::nullopt;
  }
  return cred.uid;
}

bool IsPrivateDirectory(const fs::path& dir, uid_t uid, std::string& error) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    error = dir.string() + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
    error = dir.string() + ": not a directory";
    return false;
  }
  if (st.st_uid != uid) {
    error = dir.string() + ": belongs to another user";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    error = dir.string() + ": open to other users (mode must be 0700)";
    return false;
  }
  return true;
}

fs::path ConversationDirectory(std::string& error) {
  const uid_t uid = ::geteuid();
  fs::path dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string ignored;
  if (runtime && *runtime && fs::path(runtime).is_absolute() &&
      IsPrivateDirectory(runtime, uid, ignored)) {
    dir = fs::path(runtime) / "tazlon";
  } else {
    dir = fs::path("/tmp") / ("tazlon-" + std::to_string(uid));
  }
  // mkdir never follows a link at the last component; what is there is checked.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = dir.string() + ": " + std::strerror(errno);
    return {};
  }
  if (!IsPrivateDirectory(dir, uid, error)) return {};
  return dir;
}

// --- Framing -----------------------------------------------------------------

std::string EncodeConversationMessage(ConversationKind kind, std::string_view payload) {
  std::string out;
  out.reserve(kHeaderSize + payload.size());
  out.push_back(static_cast<char>(kind));
  const auto n = static_cast<std::uint32_t>(payload.size());
  out.push_back(static_cast<char>(n >> 24));
  out.push_back(static_cast<char>(n >> 16));
  out.push_back(static_cast<char>(n >> 8));
  out.push_back(static_cast<char>(n));
  out.append(payload);
  return out;
}

bool DecodeConversationMessages(std::string& buffer, std::vector<ConversationMessage>& out) {
  std::size_t pos = 0;
  while (buffer.size() - pos >= kHeaderSize) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(buffer.data() + pos);
    if (!ValidKind(p[0])) return false;
    const std::uint32_t n = (std::uint32_t{p[1]} << 24) | (std::uint32_t{p[2]} << 16) |
                            (std::uint32_t{p[3]} << 8) | p[4];
    if (n > kMaxConversationPayload) return false;
    if (buffer.size() - pos - kHeaderSize < n) break;
    ConversationMessage m;
    m.kind = static_cast<ConversationKind>(p[0]);
    m.payload = buffer.substr(pos + kHeaderSize, n);
    if (!IsUtf8(m.payload)) return false;
    out.push_back(std::move(m));
    pos += kHeaderSize + n;
  }
  buffer.erase(0, pos);
  return true;
}

// --- Conversation ------------------------------------------------------------

Conversation::~Conversation() {
  Close();
}

Conversation::Conversation(Conversation&& other) noexcept
    : m_fd(other.m_fd), m_buffer(std::move(other.m_buffer)) {
  other.m_fd = -1;
}

Conversation& Conversation::operator=(Conversation&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = other.m_fd;
    m_buffer = std::move(other.m_buffer);
    other.m_fd = -1;
  }
  return *this;
}

void Conversation::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_buffer.clear();
}

bool Conversation::Send(ConversationKind kind, std::string_view payload) {
  if (m_fd < 0) return false;
  if (payload.size() > kMaxConversationPayload || !IsUtf8(payload)) return false;
  const std::string bytes = EncodeConversationMessage(kind, payload);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{m_fd, POLLOUT, 0};
      if (::poll(&pfd, 1, 1000) <= 0) {
        Close();
        return false;
      }
      continue;
    }
    if (n <= 0) {
      Close();
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<ConversationMessage> Conversation::Receive(std::chrono::milliseconds wait) {
  std::vector<ConversationMessage> out;
  if (m_fd < 0) return out;
  pollfd pfd{m_fd, POLLIN, 0};
  int timeout = static_cast<int>(wait.count());
  while (::poll(&pfd, 1, timeout) > 0) {
    char chunk[4096];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      // Hung up: what arrived before still counts.
      DecodeConversationMessages(m_buffer, out);
      Close();
      return out;
    }
    m_buffer.append(chunk, static_cast<std::size_t>(n));
    if (m_buffer.size() > 2 * (kMaxConversationPayload + kHeaderSize)) break;
    timeout = 0;
  }
  if (!DecodeConversationMessages(m_buffer, out)) Close();
  return out;
}

// --- Client --------------------------------------------------------------------

ConversationClient::ConversationClient(PeerUidFunction peerUid) : m_peerUid(std::move(peerUid)) {}

bool ConversationClient::Connect(const fs::path& dir, std::string_view service,
                                 std::string_view topic, std::chrono::milliseconds wait) {
  sockaddr_un address;
  if (!FillAddress(dir / (std::string(service) + "." + std::string(topic)), address)) return false;
  const int fd = MakeSocket();
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  return Adopt(fd, service, topic, wait);
}

bool ConversationClient::Adopt(int fd, std::string_view service, std::string_view topic,
                               std::chrono::milliseconds wait) {
  m_conversation = Conversation(fd);
  m_pending = false;
  // Whoever answers must be this user's own program.
  const std::optional<uid_t> uid = m_peerUid(fd);
  if (!uid || *uid != ::geteuid()) {
    m_conversation.Close();
    return false;
  }
  if (!m_conversation.Send(ConversationKind::Initiate, InitiatePayload(service, topic))) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (m_conversation.open()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) break;
    for (const ConversationMessage& m : m_conversation.Receive(left)) {
      if (m.kind == ConversationKind::Acknowledge) return true;
      if (m.kind == ConversationKind::Terminate) {
        m_conversation.Close();
        return false;
      }
    }
  }
  m_conversation.Close();
  return false;
}

bool ConversationClient::Start(ConversationKind kind, std::string_view utf8) {
  if (m_pending || !m_conversation.open()) return false;
  if (!m_conversation.Send(kind, utf8)) return false;
  m_pending = true;
  m_since = std::chrono::steady_clock::now();
  return true;
}

bool ConversationClient::Poke(std::string_view utf8) {
  return Start(ConversationKind::Poke, utf8);
}

bool ConversationClient::Execute(std::string_view utf8) {
  return Start(ConversationKind::Execute, utf8);
}

void ConversationClient::Poll(std::chrono::milliseconds wait) {
  for (const ConversationMessage& m : m_conversation.Receive(wait)) {
    if (m.kind == ConversationKind::Acknowledge) {
      m_pending = false;
    } else if (m.kind == ConversationKind::Terminate) {
      m_conversation.Close();
    }
  }
  if (!m_conversation.open()) m_pending = false;
}

void ConversationClient::Terminate() {
  if (m_conversation.open()) m_conversation.Send(ConversationKind::Terminate);
  m_conversation.Close();
  m_pending = false;
}

// --- Server --------------------------------------------------------------------

ConversationServer::ConversationServer(PeerUidFunction peerUid) : m_peerUid(std::move(peerUid)) {}

ConversationServer::~ConversationServer() {
  m_clients.clear();
  if (m_listen >= 0) {
    ::close(m_listen);
    ::unlink(m_path.c_str());
  }
}

bool ConversationServer::Listen(const fs::path& dir, std::string_view service,
                                std::string_view topic, std::string& error) {
  if (!IsPrivateDirectory(dir, ::geteuid(), error)) return false;
  m_service = service;
  m_topic = topic;
  m_path = dir / (m_service + "." + m_topic);
  sockaddr_un address;
  if (!FillAddress(m_path, address)) {
    error = m_path.string() + ": path too long for a socket";
    return false;
  }
  const int fd = MakeSocket();
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
      errno == EADDRINUSE) {
    // A socket is there: another server answers on it, or it is left over.
    const int probe = MakeSocket();
    const bool alive =
        probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) ::close(probe);
    if (alive) {
      ::close(fd);
      error = m_path.string() + ": another server is running";
      return false;
    }
    ::unlink(m_path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      error = m_path.string() + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
  }
  ::chmod(m_path.c_str(), 0600);
  if (::listen(fd, 8) != 0) {
    error = m_path.string() + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  m_listen = fd;
  return true;
}

void ConversationServer::Adopt(int fd) {
  Accept(fd);
}

void ConversationServer::Accept(int fd) {
  const std::optional<uid_t> uid = m_peerUid(fd);
  if (!uid || *uid != ::geteuid()) {
    // Another user's process: not a word to it.
    ::close(fd);
    ++m_refused;
    return;
  }
  Client client;
  client.conversation = Conversation(fd);
  m_clients.push_back(std::move(client));
}

void ConversationServer::Serve(Client& client, const ConversationMessage& message) {
  Conversation& c = client.conversation;
  switch (message.kind) {
    case ConversationKind::Initiate: {
      const bool ours = m_service.empty() || message.payload == InitiatePayload(m_service, m_topic);
      if (client.initiated || !ours) {
        c.Send(ConversationKind::Terminate);
        c.Close();
        return;
      }
      client.initiated = true;
      c.Send(ConversationKind::Acknowledge);
      return;
    }
    case ConversationKind::Poke:
    case ConversationKind::Execute: {
      if (!client.initiated) {
        c.Close();
        return;
      }
      const auto& handler = message.kind == ConversationKind::Poke ? onPoke : onExecute;
      if (handler && handler(message.payload)) {
        c.Send(ConversationKind::Acknowledge);
      } else if (terminateOnRefusal) {
        c.Send(ConversationKind::Terminate);
        c.Close();
      }
      return;
    }
    case ConversationKind::Terminate:
      c.Close();
      return;
    case ConversationKind::Acknowledge:
      return;
  }
}

void ConversationServer::Poll(std::chrono::milliseconds wait) {
  std::vector<pollfd> fds;
  if (m_listen >= 0) fds.push_back({m_listen, POLLIN, 0});
  for (const Client& c : m_clients) fds.push_back({c.conversation.fd(), POLLIN, 0});
  if (fds.empty()) return;
  if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0) return;
  if (m_listen >= 0 && (fds[0].revents & POLLIN)) {
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) Accept(fd);
  }
  for (Client& c : m_clients) {
    // Messages sent just before a hang-up are still served.
    for (const ConversationMessage& m : c.conversation.Receive(std::chrono::milliseconds(0))) {
      Serve(c, m);
    }
  }
  std::erase_if(m_clients, [](const Client& c) { return !c.conversation.open(); });
}

}  // namespace tazlon
