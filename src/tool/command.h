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

// Runs `program`, which sits beside tazlon-tool, in place of this process with
// `args` (for commands that need Qt's painter, which this program does not
// load). Returns only when it cannot be run: 1, told on stderr as `command`.
int RunProgramBeside(const std::string& command, const std::string& program,
                     const std::vector<std::string>& args);

}  // namespace tazlon::tool
