// The files for packagers in resources/desktop, checked by the desktop's own
// validators (the packet type is checked where progman installs it).
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Output {
  int code = -1;
  std::string text;
};

// Runs a command line made only of our own fixed paths.
Output Shell(const std::string& command) {
  Output o;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return o;
  std::array<char, 4096> buf;
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
    o.text.append(buf.data(), n);
  const int status = ::pclose(p);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

const std::string kDir = std::string(TAZLON_SOURCE_DIR) + "/resources/desktop/";

TEST(DesktopFiles, LauncherAndMetainfoAreValid) {
  const Output desktop =
      Shell("desktop-file-validate '" + kDir + "io.github.tazlon.Tazlon.desktop'");
  EXPECT_EQ(desktop.code, 0) << desktop.text;
  EXPECT_EQ(desktop.text, "");
  // --strict: a warning fails too (an upper-case letter in the id is only pedantic).
  const Output meta = Shell("appstreamcli validate --no-net --strict '" + kDir +
                            "io.github.tazlon.Tazlon.metainfo.xml'");
  EXPECT_EQ(meta.code, 0) << meta.text;
}

}  // namespace
