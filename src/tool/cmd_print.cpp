// tazlon-tool print DIR --message N [--message M...] --pdf OUT: the pages the
// reader prints, as PDF. Drawing needs Qt's painter and printer, which this
// program does not load: the command runs tazlon-print, which sits beside
// tazlon-tool, with the same arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tool/command.h"

namespace tazlon::tool {
namespace {

namespace fs = std::filesystem;

int Print(const std::vector<std::string>& args) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "print: cannot find the program's directory: %s\n", ec.message().c_str());
    return 1;
  }
  const std::string program = (self.parent_path() / "tazlon-print").string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(program.c_str(), argv.data());
  std::fprintf(stderr, "print: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
  return 1;
}

const ToolCommand kPrint("print",
                         "print DIR --message N [--message M...] --pdf OUT [--cp 0-5] "
                         "[--display-font]   the pages the reader prints, as PDF",
                         Print);

}  // namespace
}  // namespace tazlon::tool
