// Fuzzing the settings-file reader: the input is an INI file. Its sections
// and keys are read back through every reading call, with names taken from
// the file itself and a few fixed ones. Nothing may crash or hang.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/profile_file.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

using fuzz_support::Scratch;

// The names between '[' and ']' at line starts, as a reader would guess them.
std::vector<std::string> SectionNames(std::string_view text) {
  std::vector<std::string> names = {"", "Tazlon", "Boards"};
  std::size_t at = 0;
  while (at < text.size() && names.size() < 16) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
      names.emplace_back(line.substr(open + 1, close - open - 1));
    }
    at = end + 1;
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = Scratch() / "FUZZ.INI";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tazlon::ProfileFile profile(file);
  for (const std::string& section : SectionNames(text)) {
    profile.HasSection(section);
    const tazlon::ProfileEntries entries = profile.ReadSection(section);
    std::size_t keys = 0;
    for (const auto& [key, value] : entries) {
      if (++keys > 16) break;
      // The first of two equal keys wins, so a key may read another value
      // than this entry's; it must be found all the same.
      if (!key.empty() && !profile.HasKey(section, key)) abort();
      profile.GetString(section, key, "def", 8);
      profile.GetString(section, key);
      profile.GetInt(section, key, -1);
    }
    profile.KeyList(section);
    profile.KeyList(section, 20);
    profile.GetString(section, "", "", 20);
    profile.GetString(section, "Missing", "default", 3);
  }
  return 0;
}
