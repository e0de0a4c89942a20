#include "core/conversation.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "support/temp_dir.h"

namespace tazlon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Conversation, Framing) {
  std::string buffer = EncodeConversationMessage(ConversationKind::Poke, "ol\xC3\xA1") +
                       EncodeConversationMessage(ConversationKind::Acknowledge, "");
  const std::string whole = buffer;
  buffer += whole.substr(0, 3);  // a message not yet complete stays in the buffer
  std::vector<ConversationMessage> out;
  ASSERT_TRUE(DecodeConversationMessages(buffer, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].kind, ConversationKind::Poke);
  EXPECT_EQ(out[0].payload, "ol\xC3\xA1");
  EXPECT_EQ(out[1].kind, ConversationKind::Acknowledge);
  EXPECT_EQ(buffer.size(), 3u);

  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case bad[] = {
      {"unknown kind", std::string("\x09\0\0\0\0", 5)},
      {"too long", std::string("\x03\x00\x00\x40\x01", 5)},
      {"not UTF-8", EncodeConversationMessage(ConversationKind::Poke, "ol\xE1")},
  };
  for (const Case& c : bad) {
    std::string b = c.bytes;
    std::vector<ConversationMessage> o;
    EXPECT_FALSE(DecodeConversationMessages(b, o)) << c.name;
  }
}

// A server polled by a thread of its own while the test plays the client.
class ServerThread {
 public:
  explicit ServerThread(ConversationServer& server) : m_server(server) {
    m_thread = std::thread([this] {
      while (!m_stop) m_server.Poll(5ms);
    });
  }
  ~ServerThread() {
    m_stop = true;
    m_thread.join();
  }

 private:
  ConversationServer& m_server;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST(Conversation, PokeExecuteAndTerminateThroughTheDirectory) {
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  ConversationServer server;
  std::string error;
  ASSERT_TRUE(server.Listen(dir.path(), "MONOLOG", "TALK", error)) << error;
  std::atomic<int> pokes{0};
  std::string lastExecute;
  server.onPoke = [&](std::string_view text) {
    EXPECT_EQ(text, "bom dia");
    ++pokes;
    return true;
  };
  server.onExecute = [&](std::string_view text) {
    lastExecute = text;
    return true;
  };
  {
    ServerThread running(server);
    ConversationClient client;
    ASSERT_TRUE(client.Connect(dir.path(), "MONOLOG", "TALK", 2s));
    ASSERT_TRUE(client.Poke("bom dia"));
    EXPECT_FALSE(client.Poke("again"));  // one transaction at a time
    for (int i = 0; i < 200 && client.pending(); ++i) client.Poll(10ms);
    EXPECT_FALSE(client.pending());
    ASSERT_TRUE(client.Execute("[creategroup(Tazlon)]"));
    for (int i = 0; i < 200 && client.pending(); ++i) client.Poll(10ms);
    EXPECT_EQ(pokes, 1);
    // A wrong topic is turned away.
    ConversationClient other;
    EXPECT_FALSE(other.Connect(dir.path(), "MONOLOG", "OTHER", 500ms));
    client.Terminate();
    EXPECT_FALSE(client.connected());
  }
  EXPECT_EQ(lastExecute, "[creategroup(Tazlon)]");
  // A second server on the same name is refused while the first runs.
  ConversationServer second;
  EXPECT_FALSE(second.Listen(dir.path(), "MONOLOG", "TALK", error));
  EXPECT_NE(error.find("another server"), std::string::npos);
}

TEST(Conversation, PeerOfAnotherUserIsRefusedOnBothSides) {
  const uid_t stranger = ::geteuid() + 1;
  // The server sees a client of another uid: it drops it without a word.
  {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ConversationServer server([stranger](int) { return std::optional<uid_t>(stranger); });
    server.onPoke = [](std::string_view) {
      ADD_FAILURE() << "a stranger's poke was served";
      return true;
    };
    server.Adopt(fds[0]);
    EXPECT_EQ(server.refused(), 1);
    EXPECT_EQ(server.clients(), 0u);
    ConversationClient client;
    EXPECT_FALSE(client.Adopt(fds[1], "MONOLOG", "TALK", 500ms));
  }
  // The client sees a server of another uid: it does not even initiate.
  {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ConversationClient client([stranger](int) { return std::optional<uid_t>(stranger); });
    EXPECT_FALSE(client.Adopt(fds[1], "MONOLOG", "TALK", 500ms));
    char byte;
    EXPECT_EQ(::recv(fds[0], &byte, 1, MSG_DONTWAIT), 0);  // closed, nothing sent
    ::close(fds[0]);
  }
  // The real check reads our own uid across a socket pair.
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  EXPECT_EQ(SocketPeerUid(fds[0]), std::optional<uid_t>(::geteuid()));
  ::close(fds[0]);
  ::close(fds[1]);
}

// A real process of another user, where the tests run as root: a child
// that has become "nobody" is dropped by our server, and a server run by
// "nobody" is refused by our client, both through SO_PEERCRED. Not as root
// no process can change its user; the faked peer check above then stands
// for this test, and it runs that check once more.
namespace {

sockaddr_un Address(const fs::path& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  return a;
}

// In a child: becomes "nobody" or ends with 90.
void BecomeNobody() {
  const passwd* pw = ::getpwnam("nobody");
  if (!pw || ::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 ||
      ::setuid(pw->pw_uid) != 0 || ::geteuid() == 0) {
    ::_exit(90);
  }
}

int ExitCode(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(Conversation, ProcessOfAnotherUserIsRefusedOnBothSides) {
  if (::geteuid() != 0) {
    const uid_t stranger = ::geteuid() + 1;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ConversationServer server([stranger](int) { return std::optional<uid_t>(stranger); });
    server.Adopt(fds[0]);
    EXPECT_EQ(server.refused(), 1);
    ::close(fds[1]);
    return;
  }
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const fs::path open = dir / "open";
  fs::create_directory(open);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);

  // Our server, in our private directory, and a door "nobody" can reach.
  const fs::path run = dir / "run";
  fs::create_directory(run);
  ASSERT_EQ(::chmod(run.c_str(), 0700), 0);
  ConversationServer server;
  std::string error;
  ASSERT_TRUE(server.Listen(run, "MONOLOG", "TALK", error)) << error;
  server.onPoke = [](std::string_view) {
    ADD_FAILURE() << "a poke of nobody's was served";
    return true;
  };
  const fs::path door = open / "door";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = Address(door);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::chmod(door.c_str(), 0777), 0);
  ASSERT_EQ(::listen(listener, 1), 0);

  const pid_t client = ::fork();
  ASSERT_GE(client, 0);
  if (client == 0) {
    BecomeNobody();
    // Our private directory keeps it out altogether.
    ConversationClient through;
    if (through.Connect(run, "MONOLOG", "TALK", 500ms)) ::_exit(91);
    // Through the open door it initiates and pokes, and is hung up on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un to = Address(door);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) ::_exit(92);
    const std::string hello =
        EncodeConversationMessage(ConversationKind::Initiate, "MONOLOG\nTALK") +
        EncodeConversationMessage(ConversationKind::Poke, "hello");
    if (::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) ::_exit(0);
    char byte;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) ::_exit(93);
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    ::_exit(n <= 0 ? 0 : 94);  // closed without a word
  }
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);
  EXPECT_EQ(SocketPeerUid(accepted), std::optional<uid_t>(::getpwnam("nobody")->pw_uid));
  server.Adopt(accepted);
  EXPECT_EQ(server.refused(), 1);
  EXPECT_EQ(server.clients(), 0u);
  EXPECT_EQ(ExitCode(client), 0);
  ::close(listener);

  // The other way round: a server of nobody's answers, and our client will
  // not talk to it.
  const fs::path theirs = open / "theirs";
  const pid_t stranger = ::fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    BecomeNobody();
    if (::mkdir(theirs.c_str(), 0700) != 0) ::_exit(95);
    ConversationServer served;
    std::string why;
    if (!served.Listen(theirs, "MONOLOG", "TALK", why)) ::_exit(96);
    for (int i = 0; i < 200; ++i) served.Poll(50ms);
    ::_exit(0);
  }
  const fs::path socket = theirs / "MONOLOG.TALK";
  for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(25ms);
  ASSERT_TRUE(fs::exists(socket));
  // It is there and takes connections...
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un to = Address(socket);
  EXPECT_EQ(::connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ::close(probe);
  // ...but not ours.
  ConversationClient ours;
  EXPECT_FALSE(ours.Connect(theirs, "MONOLOG", "TALK", 1s));
  ::kill(stranger, SIGKILL);
  ExitCode(stranger);
}

TEST(Conversation, OnlyAPrivateDirectoryServes) {
  test::TempDir dir;
  const uid_t me = ::geteuid();
  fs::create_directory(dir / "open");
  ::chmod((dir / "open").c_str(), 0755);
  fs::create_directory(dir / "private");
  ::chmod((dir / "private").c_str(), 0700);
  fs::create_directory_symlink(dir / "private", dir / "link");
  std::string error;
  EXPECT_TRUE(IsPrivateDirectory(dir / "private", me, error));
  EXPECT_FALSE(IsPrivateDirectory(dir / "open", me, error));
  EXPECT_NE(error.find("0700"), std::string::npos);
  EXPECT_FALSE(IsPrivateDirectory(dir / "link", me, error));
  EXPECT_FALSE(IsPrivateDirectory(dir / "private", me + 1, error));
  EXPECT_FALSE(IsPrivateDirectory(dir / "missing", me, error));
  ConversationServer server;
  EXPECT_FALSE(server.Listen(dir / "open", "MONOLOG", "TALK", error));

  // XDG_RUNTIME_DIR when it is ours and private; the directory is made 0700.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", (dir / "private").c_str(), 1);
  EXPECT_EQ(ConversationDirectory(error), dir / "private" / "tazlon");
  EXPECT_TRUE(IsPrivateDirectory(dir / "private" / "tazlon", me, error));
  // An open one is passed over for the private directory under /tmp.
  ::setenv("XDG_RUNTIME_DIR", (dir / "open").c_str(), 1);
  const fs::path fallback = ConversationDirectory(error);
  EXPECT_EQ(fallback, fs::path("/tmp") / ("tazlon-" + std::to_string(me))) << error;
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace tazlon
