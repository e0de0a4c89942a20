// The keywords of a board: up to 32 words of up to 16 characters that mark
// interesting messages when a packet is opened. The profile keeps them in
// section "Keys" as "key1", "key2"... ; a reader stops at the first missing
// or empty key, so an empty keyword is never stored and the keys never have
// gaps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/profile_file.h"

namespace tazlon {

inline constexpr const char* kKeysSection = "Keys";
inline constexpr std::size_t kKeywordsMax = 32;
inline constexpr std::size_t kKeywordMax = 16;  // characters a keyword

// "key1" onward until the first missing or empty key.
std::vector<std::string> LoadKeywords(const ProfileFile& profile);

// Writes the section anew: the keywords in order as "key1"..., blanks
// around each dropped, each cut to 16 characters, empty ones left out, at
// most 32. False when the file could not be written.
bool SaveKeywords(ProfileFile& profile, const std::vector<std::string>& keywords);

enum class KeywordAdd { Added, Empty, Full };
// Appends `word` (trimmed and cut as above) unless it is empty or the list
// holds 32 keywords.
KeywordAdd AddKeyword(std::vector<std::string>& keywords, std::string_view word);

}  // namespace tazlon
