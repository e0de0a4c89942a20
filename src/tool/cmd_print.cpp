// tazlon-tool print DIR --message N [--message M...] --pdf OUT: the pages the
// reader prints, as PDF. Drawing needs Qt's painter and printer, which this
// program does not load: the command runs tazlon-print, which sits beside
// tazlon-tool, with the same arguments.
#include <string>
#include <vector>

#include "tool/command.h"

namespace tazlon::tool {
namespace {

int Print(const std::vector<std::string>& args) {
  return RunProgramBeside("print", "tazlon-print", args);
}

const ToolCommand kPrint("print",
                         "print DIR --message N [--message M...] --pdf OUT [--cp 0-5] "
                         "[--display-font]   the pages the reader prints, as PDF",
                         Print);

}  // namespace
}  // namespace tazlon::tool
