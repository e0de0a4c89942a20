// The menu-entry server: its command language, the launcher it writes (with
// desktop-file-validate and GLib's launcher as referees), the packet type and
// default application (xdg-mime, gio), and the server over its conversation.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/conversation.h"
#include "progman/progman.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tazlon::progman {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Result {
  int code = -1;
  std::string out;
};

// Runs argv (no shell) and collects its standard output and error.
Result RunProgram(const std::vector<std::string>& argv) {
  int pipeFds[2];
  EXPECT_EQ(::pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  Result r;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) r.out.append(buf, n);
  ::close(pipeFds[0]);
  if (rc != 0) {
    r.out = argv[0] + ": cannot be started (is it installed?)";
    return r;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// An argument as the installer quotes it.
std::string Quoted(const std::string& arg) {
  std::string q = "\"";
  for (const char ch : arg) {
    if (ch == '"' || ch == '\\') q += '\\';
    q += ch;
  }
  return q + "\"";
}

// A user of their own: HOME and the XDG directories in a temporary place,
// restored afterwards.
class ProgmanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                             "XDG_CURRENT_DESKTOP", "XDG_DATA_DIRS"}) {
      if (const char* v = std::getenv(name)) m_saved[name] = v;
    }
    fs::create_directories(m_root / "data");
    fs::create_directories(m_root / "config");
    fs::create_directories(m_root / "run");
    ::chmod((m_root / "run").c_str(), 0700);
    ::setenv("HOME", m_root.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (m_root / "run").c_str(), 1);
    // xdg-mime looks for a desktop session; a generic one keeps it to the
    // freedesktop files and away from D-Bus.
    ::setenv("XDG_CURRENT_DESKTOP", "X-Generic", 1);
    ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
  }
  void TearDown() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                             "XDG_CURRENT_DESKTOP", "XDG_DATA_DIRS"}) {
      auto it = m_saved.find(name);
      if (it == m_saved.end()) {
        ::unsetenv(name);
      } else {
        ::setenv(name, it->second.c_str(), 1);
      }
    }
  }
  UserDirs Dirs() const { return {m_root / "data", m_root / "config"}; }
  // Every file under the user's data and config directories.
  std::vector<fs::path> Written() const {
    std::vector<fs::path> files;
    for (const char* d : {"data", "config"}) {
      for (const auto& e : fs::recursive_directory_iterator(m_root / d)) {
        if (e.is_regular_file()) files.push_back(e.path());
      }
    }
    return files;
  }
  // A stand-in for the reader at `dir`/tazlon that writes its arguments,
  // one a line, to args.txt beside the test's root.
  fs::path FakeReader(const fs::path& dir) {
    fs::create_directories(dir);
    const fs::path exe = dir / "tazlon";
    std::ofstream(exe) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (m_root / "args.txt").string()
                       << "'\n";
    fs::permissions(exe, fs::perms::owner_all);
    return exe;
  }

  test::TempDir m_root;
  std::map<std::string, std::string> m_saved;
};

TEST_F(ProgmanTest, ExecutesAreReadStrictlyAndARefusedOneWritesNothing) {
  struct Case {
    std::string text;
    bool good;
    std::vector<std::string> args;  // of the last command, when good
  };
  const std::vector<Case> cases = {
      {"[creategroup(Tazlon)]\n[additem(/home/u/tazlon/tazlon,Tazlon)]",
       true,
       {"/home/u/tazlon/tazlon", "Tazlon"}},
      {"[creategroup(\"My Apps (old)\")]\n"
       "[additem(\"/home/u/My Programs/100% \\\"mail\\\"/tazlon\",Tazlon)]",
       true,
       {"/home/u/My Programs/100% \"mail\"/tazlon", "Tazlon"}},
      {"[CreateGroup(\"back\\\\slash, [x]\")][AddItem(/opt/t/tazlon)]\n", true, {"/opt/t/tazlon"}},
      {"[creategroup(\"Caf\xC3\xA9\")]", true, {"Caf\xC3\xA9"}},
      {"[deletegroup(Tazlon)]", false, {}},      // not a command of ours
      {"[creategroup(Tazlon)", false, {}},       // no ")]"
      {"[creategroup(Tazlon))]", false, {}},     // stray ')'
      {"[creategroup(\"Tazlon)]", false, {}},    // quote not closed
      {"[creategroup(\"a\\nb\")]", false, {}},   // only \" and \\ escape
      {"[creategroup(\"Taz\"lon)]", false, {}},  // text after the closing quote
      {"[creategroup(My Apps)]", false, {}},     // a space wants quotes
      {"[creategroup(\"\")]", false, {}},        // empty
      {"[creategroup()]", false, {}},            // empty
      {"[creategroup(\"" + std::string(kMaxArgument + 1, 'x') + "\")]", false, {}},
      {"[creategroup(\"tab\there\")]", false, {}},                         // control character
      {"[creategroup(a,b)]", false, {}},                                   // one argument only
      {"[creategroup(T)]\n[additem(tazlon/tazlon,Tazlon)]", false, {}},    // relative path
      {"[creategroup(T)]\n[additem(/opt/../etc/x,Tazlon)]", false, {}},    // ".." in it
      {"[creategroup(T)]\n[additem(/opt/t/,Tazlon)]", false, {}},          // a directory
      {"[creategroup(T)]\n[additem(/opt/t/tazlon,Tazlon,x)]", false, {}},  // too many
      {"[creategroup(T)]\n\n[additem(/opt/t/tazlon)]", false, {}},         // blank line
      {"[creategroup(T)] [additem(/opt/t/tazlon)]", false, {}},            // blank
      {"", false, {}},
      {"[additem(/opt/t/tazlon,Tazlon)]", false, {}},  // no group made before it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    std::string error;
    const auto parsed = ParseExecute(c.text, error);
    if (c.good) {
      ASSERT_TRUE(parsed) << error;
      EXPECT_EQ(parsed->back().args, c.args);
      continue;
    }
    MenuWriter writer(Dirs());
    writer.runDatabaseTools = false;
    // The additem with no group before it parses; the writer refuses it.
    EXPECT_FALSE(writer.Execute(c.text, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(Written().empty()) << Written().front();
  }
}

TEST_F(ProgmanTest, LauncherForAwkwardPathsIsValidAndStartsTheReaderWithThePacket) {
  // Each path becomes a launcher that desktop-file-validate accepts; GLib's
  // launcher (gio) then starts the program at exactly that path with the
  // packet as its one argument. GLib cannot launch a program whose path
  // holds '%' (it looks for the file before undoing "%%"), so for those the
  // validator is the referee.
  struct Case {
    std::string dir;
    bool launch;
  };
  const std::vector<Case> cases = {
      {"My Programs", true},
      {"say \"hi\" it's $HOME `x`", true},
      {"back\\slash; (and) & <more> #", true},
      {"100% mail", false},
      {"plain", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const fs::path exe = FakeReader(m_root / "prog" / c.dir);
    MenuWriter writer(Dirs());
    writer.runDatabaseTools = false;
    std::string error;
    const std::string text =
        "[creategroup(\"My Mail\")]\n[additem(" + Quoted(exe.string()) + ",Tazlon)]";
    ASSERT_TRUE(writer.Execute(text, error)) << error;
    const fs::path entry = m_root / "data" / "applications" / writer.lastItem();
    ASSERT_TRUE(fs::exists(entry));
    const Result valid = RunProgram({"desktop-file-validate", entry.string()});
    EXPECT_EQ(valid.code, 0) << valid.out << test::ReadFileBytes(entry);
    EXPECT_EQ(valid.out, "");
    if (!c.launch) continue;
    fs::remove(m_root / "args.txt");
    const fs::path packet = m_root / "my packet 100%.qwk";
    const Result launched = RunProgram({"gio", "launch", entry.string(), packet.string()});
    ASSERT_EQ(launched.code, 0) << launched.out << test::ReadFileBytes(entry);
    // gio starts the program and returns; give it a moment to write.
    for (int i = 0; i < 100 && !fs::exists(m_root / "args.txt"); ++i) {
      std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(test::ReadFileBytes(m_root / "args.txt"), packet.string() + "\n");
  }
}

TEST_F(ProgmanTest, GroupHoldsTheItemAndMenuFilesAreNamedSafely) {
  MenuWriter writer(Dirs());
  writer.runDatabaseTools = false;
  std::string error;
  ASSERT_TRUE(writer.Execute("[creategroup(\"../<Mail> & News\")]", error)) << error;
  // A later execute adds to the group made before, as Program Manager did.
  ASSERT_TRUE(writer.Execute("[additem(/opt/tazlon/tazlon,\" Reader\")]", error)) << error;
  const std::string group = GroupId("../<Mail> & News");
  EXPECT_EQ(group.find('/'), std::string::npos);
  EXPECT_NE(group, GroupId("__Mail_News"));
  const fs::path directory = m_root / "data" / "desktop-directories" / (group + ".directory");
  EXPECT_EQ(RunProgram({"desktop-file-validate", directory.string()}).code, 0);
  EXPECT_NE(test::ReadFileBytes(directory).find("Name=../<Mail> & News\n"), std::string::npos);
  const std::string item = writer.lastItem();
  const fs::path merged = m_root / "config" / "menus" / "applications-merged";
  const std::string menu =
      test::ReadFileBytes(merged / (group + "--" + item.substr(0, item.size() - 8) + ".menu"));
  EXPECT_NE(menu.find("<Name>" + group + "</Name>"), std::string::npos);
  EXPECT_NE(menu.find("<Filename>" + item + "</Filename>"), std::string::npos);
  EXPECT_TRUE(fs::exists(merged / (group + ".menu")));
  const std::string entry = test::ReadFileBytes(m_root / "data" / "applications" / item);
  EXPECT_NE(entry.find("Name=\\sReader\n"), std::string::npos);
  // No file was left under a temporary name.
  for (const fs::path& f : Written()) EXPECT_NE(f.filename().string()[0], '.') << f;
}

TEST_F(ProgmanTest, MimeappsListKeepsWhatOthersWrote) {
  const fs::path list = m_root / "config" / "mimeapps.list";
  std::ofstream(list) << "[Default Applications]\ntext/plain=gedit.desktop\n"
                         "application/x-qwk=old.desktop\n\n[Added Associations]\n"
                         "application/x-qwk=other.desktop;tazlon-1.desktop;\n";
  ASSERT_TRUE(SetDefaultApplication(list, kQwkMimeType, "tazlon-1.desktop"));
  EXPECT_EQ(test::ReadFileBytes(list),
            "[Default Applications]\napplication/x-qwk=tazlon-1.desktop\n"
            "text/plain=gedit.desktop\n\n[Added Associations]\n"
            "application/x-qwk=tazlon-1.desktop;other.desktop;\n");
}

// Starts the progman program on its own and waits for it to listen.
class ServerProcess {
 public:
  explicit ServerProcess(const fs::path& runDir) {
    char* args[] = {const_cast<char*>(TAZLON_PROGMAN), const_cast<char*>("--once"),
                    const_cast<char*>("--idle"), const_cast<char*>("20"), nullptr};
    EXPECT_EQ(::posix_spawn(&m_pid, args[0], nullptr, nullptr, args, environ), 0);
    for (int i = 0; i < 250 && !fs::exists(runDir / "tazlon" / "PROGMAN.PROGMAN"); ++i) {
      std::this_thread::sleep_for(20ms);
    }
  }
  // Connects, trying again for a while: the socket's name appears when it is
  // bound, a moment before the server listens on it.
  static bool Connect(ConversationClient& client, std::string& error) {
    for (int i = 0; i < 250; ++i) {
      if (client.Connect(ConversationDirectory(error), "PROGMAN", "PROGMAN", 5s)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  int Wait() {
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = 0;
};

TEST_F(ProgmanTest, ServerAcknowledgesAGoodExecuteAndTheLauncherOpensQwkPackets) {
  const fs::path exe = FakeReader(m_root / "Tazlon Install");
  {
    ServerProcess server(m_root / "run");
    std::string error;
    ConversationClient client;
    ASSERT_TRUE(ServerProcess::Connect(client, error)) << error;
    ASSERT_TRUE(
        client.Execute("[creategroup(Tazlon)]\n[additem(" + Quoted(exe.string()) + ",Tazlon)]"));
    for (int i = 0; i < 500 && client.pending(); ++i) client.Poll(20ms);
    EXPECT_FALSE(client.pending());
    EXPECT_TRUE(client.connected());  // acknowledged, not turned away
    client.Terminate();
    EXPECT_EQ(server.Wait(), 0);
  }
  const std::string id = ItemId(exe.string()) + ".desktop";
  // xdg-mime names our launcher as the application for QWK packets.
  const Result query = RunProgram({"xdg-mime", "query", "default", std::string(kQwkMimeType)});
  EXPECT_EQ(query.code, 0) << query.out;
  EXPECT_EQ(query.out, id + "\n");
  // The packet type is known by its name, in either case.
  ASSERT_TRUE(fs::exists(m_root / "data" / "mime" / "mime.cache"))
      << "update-mime-database did not run";
  for (const char* name : {"A.QWK", "b.qwk"}) {
    const fs::path packet = m_root / name;
    std::ofstream(packet) << "PK\x03\x04";
    const Result type =
        RunProgram({"gio", "info", "--attributes=standard::content-type", packet.string()});
    EXPECT_NE(type.out.find("standard::content-type: application/x-qwk"), std::string::npos)
        << type.out;
  }
  // And the icon the launcher names is there for the desktop to find.
  EXPECT_TRUE(fs::exists(m_root / "data" / "icons" / "hicolor" / "scalable" / "apps" /
                         (std::string(kAppId) + ".svg")));
}

TEST_F(ProgmanTest, ServerTurnsABadExecuteAwayWithATerminate) {
  ServerProcess server(m_root / "run");
  std::string error;
  ConversationClient client;
  ASSERT_TRUE(ServerProcess::Connect(client, error)) << error;
  ASSERT_TRUE(client.Execute("[creategroup(Tazlon)]\n[additem(tazlon,Tazlon)]"));
  for (int i = 0; i < 500 && client.connected(); ++i) client.Poll(20ms);
  EXPECT_FALSE(client.connected());
  EXPECT_EQ(server.Wait(), 1);
  EXPECT_TRUE(Written().empty());
}

}  // namespace
}  // namespace tazlon::progman
