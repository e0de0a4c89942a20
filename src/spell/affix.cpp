#include "spell/affix.h"

#include "spell/dict_order.h"

namespace tazlon::spell {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool NoCondition(std::string_view field) {
  return field.empty() || field.front() == '-';
}

// Calls fn(item) for every comma- or blank-separated item of a list; stops at
// the first call that answers true.
template <typename Fn>
bool AnyItem(std::string_view list, Fn fn) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ',' || IsBlank(list[i]))) ++i;
    std::size_t j = i;
    while (j < list.size() && list[j] != ',' && !IsBlank(list[j])) ++j;
    if (j > i && fn(list.substr(i, j - i))) return true;
    i = j;
  }
  return false;
}

bool BeginsWithItem(std::string_view rest, std::string_view list) {
  return AnyItem(list, [&](std::string_view e) {
    return rest.size() > e.size() && DictComparePrefix(rest, e, e.size()) == 0;
  });
}

bool EndsWithItem(std::string_view stem, std::string_view list) {
  return AnyItem(list, [&](std::string_view e) {
    return e.size() <= stem.size() && DictCompare(stem.substr(stem.size() - e.size()), e) == 0;
  });
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace

std::optional<AffixRule> ParseAffixRule(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < text.size() && fields.size() < 5) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !IsBlank(text[j])) ++j;
    if (j > i) fields.push_back(text.substr(i, j - i));
    i = j;
  }
  if (fields.size() < 5) return std::nullopt;
  AffixRule rule;
  if (fields[0] == "pre") {
    rule.kind = AffixRule::Kind::Prefix;
  } else if (fields[0] == "post") {
    rule.kind = AffixRule::Kind::Suffix;
  } else {
    return std::nullopt;
  }
  rule.affix = fields[1].substr(0, 7);
  rule.allowed = fields[2].substr(0, 7);
  rule.forbidden = fields[3].substr(0, 15);
  rule.append = fields[4].substr(0, 7);
  return rule;
}

std::optional<std::string> PrefixCandidate(const AffixRule& rule, std::string_view word) {
  const std::string_view a = rule.affix;
  if (word.size() < a.size()) return std::nullopt;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(word[i]) != AsciiLower(a[i])) return std::nullopt;
  }
  const std::string_view rest = word.substr(a.size());
  if (!NoCondition(rule.allowed) && !BeginsWithItem(rest, rule.allowed)) return std::nullopt;
  if (!NoCondition(rule.forbidden) && BeginsWithItem(rest, rule.forbidden)) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> SuffixCandidate(const AffixRule& rule, std::string_view word) {
  const std::string_view a = rule.affix;
  if (word.size() <= a.size()) return std::nullopt;
  if (DictCompare(word.substr(word.size() - a.size()), a) != 0) return std::nullopt;
  std::string stem(word.substr(0, word.size() - a.size()));
  if (!NoCondition(rule.append)) stem += rule.append;
  if (!NoCondition(rule.allowed) && !EndsWithItem(stem, rule.allowed)) return std::nullopt;
  if (!NoCondition(rule.forbidden) && EndsWithItem(stem, rule.forbidden)) return std::nullopt;
  return stem;
}

std::vector<std::string> AffixCandidates(const AffixRules& rules, std::string_view word,
                                         std::size_t poolSize, bool& overflow) {
  std::vector<std::string> pool;
  overflow = false;
  auto add = [&](std::optional<std::string> c) {
    if (!c || overflow) return;
    if (c->size() > kMaxCandidateLength) return;
    if (pool.size() >= poolSize) {
      overflow = true;
      return;
    }
    pool.push_back(std::move(*c));
  };
  for (const AffixRule& r : rules.prefix) add(PrefixCandidate(r, word));
  for (std::size_t i = 0; i < pool.size() && !overflow; ++i) {
    for (const AffixRule& r : rules.suffix) add(SuffixCandidate(r, std::string(pool[i])));
  }
  for (const AffixRule& r : rules.suffix) add(SuffixCandidate(r, word));
  return pool;
}

}  // namespace tazlon::spell
