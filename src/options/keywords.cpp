/*
 * Moves a board's keywords between the profile and memory: loading stops at the first gap, while
 * saving and adding share one clean-up that trims and cuts each word.
 */
#include "options/keywords.h"

#include "options/users_list.h"

namespace tazlon {

namespace {

std::string Clean(std::string_view word) {
  std::string w = TrimBlanks(word);
  // The cut can leave a blank at the end, so the word is trimmed a second time.
  if (w.size() > kKeywordMax) w = TrimBlanks(w.substr(0, kKeywordMax));
  return w;
}

}  // namespace

std::vector<std::string> LoadKeywords(const ProfileFile& profile) {
  std::vector<std::string> out;
  for (std::size_t k = 1; k <= kKeywordsMax; ++k) {
    std::string word = profile.GetString(kKeysSection, "key" + std::to_string(k), "", kKeywordMax);
    if (word.empty()) break;
    out.push_back(std::move(word));
  }
  return out;
}

bool SaveKeywords(ProfileFile& profile, const std::vector<std::string>& keywords) {
  ProfileEntries entries;
  for (const std::string& word : keywords) {
    std::string w = Clean(word);
    if (w.empty()) continue;
    if (entries.size() == kKeywordsMax) break;
    // Numbered by the entries kept so far, so "a", " ", "b" become key1=a and key2=b.
    entries.emplace_back("key" + std::to_string(entries.size() + 1), std::move(w));
  }
  return profile.WriteSection(kKeysSection, entries);
}

KeywordAdd AddKeyword(std::vector<std::string>& keywords, std::string_view word) {
  std::string w = Clean(word);
  // Tested before the limit, so a blank word on a full list gives Empty, not Full.
  if (w.empty()) return KeywordAdd::Empty;
  if (keywords.size() >= kKeywordsMax) return KeywordAdd::Full;
  keywords.push_back(std::move(w));
  return KeywordAdd::Added;
}

}  // namespace tazlon
