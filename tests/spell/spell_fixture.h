// Small dictionaries built by the tests themselves.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include "core/profile_file.h"
#include "spell/dictionary.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon::spell::test {

using tazlon::test::ReadFileBytes;
using tazlon::test::ScriptedPrompter;
using tazlon::test::TempDir;
using tazlon::test::WriteFileBytes;

// Writes B.DCT with the words as given (CR LF lines) and, when `rules` is not
// empty, B.INI with them in [Rules].
inline void MakeDictionary(const std::filesystem::path& dir, const std::string& base,
                           const std::vector<std::string>& words,
                           const std::vector<std::string>& rules = {}) {
  std::string text;
  for (const auto& w : words) text += w + "\r\n";
  WriteFileBytes(dir / (base + ".DCT"), text);
  if (!rules.empty()) {
    ProfileEntries entries{{"NRULES", std::to_string(rules.size())}};
    for (std::size_t i = 0; i < rules.size(); ++i)
      entries.emplace_back(std::to_string(i + 1), rules[i]);
    ProfileFile(dir / (base + ".INI")).WriteSection("Rules", entries);
  }
}
inline void MakeDictionary(const TempDir& dir, const std::string& base,
                           const std::vector<std::string>& words,
                           const std::vector<std::string>& rules = {}) {
  MakeDictionary(dir.path(), base, words, rules);
}

// Moves a file's modification time by `seconds`.
inline void ShiftFileTime(const std::filesystem::path& p, long seconds) {
  struct stat st;
  ::stat(p.c_str(), &st);
  struct utimbuf t {
    st.st_atime, st.st_mtime + seconds
  };
  ::utime(p.c_str(), &t);
}

class RecordingWaitBox : public WaitBox {
 public:
  void ShowWait(std::string_view text) override {
    texts.emplace_back(text);
    shown = true;
  }
  void CloseWait() override { shown = false; }
  std::vector<std::string> texts;
  bool shown = false;
};

}  // namespace tazlon::spell::test
