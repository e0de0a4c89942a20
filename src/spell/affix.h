// Affix rules: how a word of the text is brought back to a base form that the
// word list holds.
//
// A rule is one value of section [Rules] of the dictionary's .INI (keys
// NRULES and 1..NRULES), five fields separated by blanks or tabs:
//
//   kind  A        B          C           D
//   pre   un       -          -           -     "unhappy" -> "happy"
//   post  ies      -          -           y     "ponies"  -> "pony"
//   post  s        -          s,ss        -     "cats" -> "cat", never "class" -> "clas"
//
//   kind  "pre" (prefix) or "post" (suffix)
//   A     the affix (up to 7 characters)
//   B     allowed list, comma-separated (up to 7); "-..." = no condition.
//         A prefix rule needs the rest of the word to begin with an item, a
//         suffix rule needs the stem to end with one.
//   C     forbidden list, the same way (up to 15); "-..." = none
//   D     suffix rules: text appended to the stem (up to 7); "-..." = nothing
//
// Longer fields are cut to their width.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon::spell {

inline constexpr std::size_t kMaxRules = 128;
inline constexpr std::size_t kCandidatePoolSize = 64;
inline constexpr std::size_t kMaxCandidateLength = 31;

struct AffixRule {
  enum class Kind { Prefix, Suffix };
  Kind kind = Kind::Suffix;
  std::string affix;      // A
  std::string allowed;    // B
  std::string forbidden;  // C
  std::string append;     // D
};

struct AffixRules {
  std::vector<AffixRule> prefix;  // file order
  std::vector<AffixRule> suffix;  // file order
  std::size_t size() const { return prefix.size() + suffix.size(); }
};

// Splits one rule value; nullopt for another kind or fewer than five fields.
std::optional<AffixRule> ParseAffixRule(std::string_view text);

// The rest of `word` after the rule's prefix, when the rule applies to it and
// its B and C lists allow it.
std::optional<std::string> PrefixCandidate(const AffixRule& rule, std::string_view word);
// The stem of `word` without the rule's suffix and with D appended, when the
// rule applies and B and C allow it.
std::optional<std::string> SuffixCandidate(const AffixRule& rule, std::string_view word);

// The candidate base forms of `word`: its prefix candidates; the suffix
// candidates of each of those (and of those added meanwhile, so the walk
// follows the list to its end); then the suffix candidates of the word itself.
// At most `poolSize` candidates are made; `overflow` is set when a candidate
// found no room. Candidates longer than 31 characters cannot be in a word list
// and are not made.
std::vector<std::string> AffixCandidates(const AffixRules& rules, std::string_view word,
                                         std::size_t poolSize, bool& overflow);

}  // namespace tazlon::spell
