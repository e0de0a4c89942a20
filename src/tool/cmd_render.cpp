// tazlon-tool render FILE --png OUT ...: drawing needs Qt's painter, which this
// program does not load (it starts in a few milliseconds without it). The
// command runs tazlon-render, which sits beside tazlon-tool, with the same
// arguments.
#include <string>
#include <vector>

#include "tool/command.h"

namespace tazlon::tool {
namespace {

int Render(const std::vector<std::string>& args) {
  return RunProgramBeside("render", "tazlon-render", args);
}

const ToolCommand kRender("render",
                          "render FILE --png OUT [--cp 437|850|860|mac] [--cols 80] "
                          "[--size 12|18|24]   draw a text or ANSI file as the view shows it",
                          Render);

}  // namespace
}  // namespace tazlon::tool
