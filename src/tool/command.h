// Subcommands of tazlon-tool.
//
// Each cmd_*.cpp defines its commands and registers them with a static
// ToolCommand object; main() dispatches on the first argument.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tazlon::tool {

// args excludes the program name and the command word. Returns the exit code.
using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct ToolCommand {
  ToolCommand(std::string name, std::string usage, CommandFn fn);
};

}  // namespace tazlon::tool
