#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tool/command.h"

namespace tazlon::tool {

int RunProgramBeside(const std::string& command, const std::string& program,
                     const std::vector<std::string>& args) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot find the program's directory: %s\n", command.c_str(),
                 ec.message().c_str());
    return 1;
  }
  const std::string path = (self.parent_path() / program).string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(path.c_str(), argv.data());
  std::fprintf(stderr, "%s: cannot run %s: %s\n", command.c_str(), path.c_str(),
               std::strerror(errno));
  return 1;
}

}  // namespace tazlon::tool
