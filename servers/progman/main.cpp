// progman: the menu-entry server. It serves the conversation
// "PROGMAN"/"PROGMAN" in the user's private conversation directory and turns
// each execute of Program Manager commands ([creategroup(...)],
// [additem(...)]) into freedesktop menu files, a launcher that opens QWK
// packets and the packet type itself (see progman.h). A good execute is
// acknowledged when its files are written; a refused one (a bad command, or
// a file that cannot be written) is answered with a terminate and nothing of
// it is written.
//
//   progman [--once] [--idle SECONDS]
//
// Its life: without --once it serves every client until it is interrupted
// (SIGINT, SIGTERM). With --once it serves the first conversation and ends
// when that client leaves: exit code 0 when every execute of it was done, 1
// when one was refused. --idle ends it, with exit code 1, when no client has
// come for that many seconds (with --once 60 by default; otherwise never).
// Once it listens it prints "progman: serving <socket>" on a line of its
// own, so that whoever started it knows when to connect.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/conversation.h"
#include "progman/progman.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

int Usage() {
  std::fprintf(stderr, "usage: progman [--once] [--idle SECONDS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tazlon;
  using namespace std::chrono;
  bool once = false;
  long idle = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--once") {
      once = true;
    } else if (a == "--idle" && i + 1 < argc) {
      char* end = nullptr;
      idle = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || idle <= 0) return Usage();
    } else {
      return Usage();
    }
  }
  if (once && idle < 0) idle = 60;

  std::string error;
  const std::filesystem::path dir = ConversationDirectory(error);
  if (dir.empty()) {
    std::fprintf(stderr, "progman: %s\n", error.c_str());
    return 1;
  }
  ConversationServer server;
  server.terminateOnRefusal = true;
  if (!server.Listen(dir, "PROGMAN", "PROGMAN", error)) {
    std::fprintf(stderr, "progman: %s\n", error.c_str());
    return 1;
  }
  progman::MenuWriter writer(progman::UserDirs::FromEnvironment());
  int done = 0, refused = 0;
  bool served = false;
  server.onExecute = [&](std::string_view text) {
    // A whole conversation may begin and end inside one poll, unseen by the
    // client count below: an execute is what counts as serving.
    served = true;
    std::string why;
    if (writer.Execute(text, why)) {
      ++done;
      return true;
    }
    ++refused;
    std::fprintf(stderr, "progman: execute refused: %s\n", why.c_str());
    return false;
  };

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("progman: serving %s/PROGMAN.PROGMAN\n", dir.c_str());
  std::fflush(stdout);
  auto lastSeen = steady_clock::now();
  while (!g_stop) {
    server.Poll(milliseconds(100));
    if (server.clients() > 0) {
      served = true;
      lastSeen = steady_clock::now();
    } else if (once && served) {
      break;
    } else if (idle > 0 && steady_clock::now() - lastSeen > seconds(idle)) {
      return 1;
    }
  }
  if (once) return (served && refused == 0) ? 0 : 1;
  return 0;
}
