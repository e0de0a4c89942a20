// What the fuzz targets share: a prompter that answers every box with OK and
// shows nothing, and one scratch directory per run under /tmp, named after
// the target.
#pragma once

#include <errno.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/prompter.h"

namespace fuzz_support {

class QuietPrompter : public tazlon::Prompter {
 public:
  tazlon::Answer Show(const tazlon::Box&) override { return tazlon::Answer::Ok; }
  void pump() override {}
};

inline const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = std::string("/tmp/") + program_invocation_short_name + ".XXXXXX";
    const char* made = mkdtemp(tmpl.data());
    if (!made) abort();
    return std::filesystem::path(made);
  }();
  return dir;
}

}  // namespace fuzz_support
