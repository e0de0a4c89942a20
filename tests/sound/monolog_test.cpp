// The speech server and its client: monolog --wav-dir speaks a poke from
// tazlon-tool speak into a WAV file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace tazlon {
namespace {

namespace fs = std::filesystem;

// The real server runs in a forked child and the real client through the shell; both find each
// other only because they get the same temporary XDG_RUNTIME_DIR.
TEST(Monolog, PokeBecomesANonSilentWav) {
  test::TempDir dir;
  fs::create_directory(dir / "run");
  ::chmod((dir / "run").c_str(), 0700);
  fs::create_directory(dir / "wav");
  const std::string env = "XDG_RUNTIME_DIR='" + (dir / "run").string() + "' ";

  const pid_t server = ::fork();
  // A failed fork gives -1, and kill(-1, SIGTERM) further down would signal every process this
  // user may signal, so the test has to stop here.
  ASSERT_GE(server, 0);
  if (server == 0) {
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string wav = (dir / "wav").string();
    ::execl(TAZLON_MONOLOG, "monolog", "--wav-dir", wav.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The server's socket appears once it listens.
  const fs::path socket = dir / "run" / "tazlon" / "MONOLOG.TALK";
  // Waits at most 200 * 25 ms = 5 seconds and goes on as soon as the socket exists.
  for (int i = 0; i < 200 && !fs::exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Not an ASSERT: leaving the test here would skip the kill and the waitpid and leave the child
  // running.
  EXPECT_TRUE(fs::exists(socket));
  const int status =
      test::RunCommand(env + "'" TAZLON_TOOL "' speak 'Hello from Tazlon, ol\xC3\xA1.'");
  ::kill(server, SIGTERM);
  int serverStatus = 0;
  ::waitpid(server, &serverStatus, 0);
  // Checked only now that the server has been reaped, so a failing client cannot leave it behind.
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(WIFEXITED(serverStatus) && WEXITSTATUS(serverStatus) == 0);
  EXPECT_FALSE(fs::exists(socket));  // the server cleans up after itself

  const std::string wav = test::ReadFileBytes(dir / "wav" / "monolog-0001.wav");
  ASSERT_GT(wav.size(), 44u + 2 * 5000);  // a good part of a second
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  int loud = 0;
  // Samples are 16 bits, low byte first, behind a 44-byte header; i + 1 keeps an odd last byte
  // from being read past the end.
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
    const auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(wav[i]) |
                                             (static_cast<std::uint8_t>(wav[i + 1]) << 8));
    if (v > 1000 || v < -1000) ++loud;
  }
  EXPECT_GT(loud, 1000);
}

TEST(Monolog, SpeakWithoutAServerFails) {
  test::TempDir dir;
  fs::create_directory(dir / "run");
  ::chmod((dir / "run").c_str(), 0700);
  EXPECT_NE(test::RunCommand("XDG_RUNTIME_DIR='" + (dir / "run").string() +
                             "' '" TAZLON_TOOL "' speak hello 2>/dev/null"),
            0);
}
}  // namespace
}  // namespace tazlon
