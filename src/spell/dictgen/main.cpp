// tazlon-dictgen: turns a word list of the system (one word a line, UTF-8, as
// Debian's wamerican-large, wbrazilian, wspanish, wfrench install them) into a
// dictionary of the spell checker: B.DCT in the Windows character set and
// dictionary order, B.INI with the affix rules, and B.IDX.
//
//   tazlon-dictgen WORDLIST RULES OUTBASE [--possessive] [--pt-2009] [--add FILE]
//
// RULES holds one affix rule a line ("#" starts a comment). --possessive
// leaves out every "word's" whose "word" is in the list: a rule for "'s"
// accepts them all. --pt-2009 adds the spellings of the 2009 Portuguese
// orthography beside the older ones of the list: no diaeresis ("frequente"),
// no accent on the open diphthongs "éi", "ói" before another syllable
// ("ideia", "heroico"), "eem" and "oo" without their circumflex ("veem", "voo").
// --add FILE adds the words of FILE (UTF-8, separated by blanks or lines, "#"
// starts a comment). The letters a to z are words of every list.
//
// Words the checker could never meet are left out: words with a character
// outside the Windows set, with a word separator or a digit, and words longer
// than 30 characters, and compounds whose hyphen-separated parts are all in
// the list (the checker accepts those part by part). Words that differ only in capitals become one
// word that has a small letter wherever one of them has it, so a capital is required only where
// every spelling has it ("Polish" and "polish" give "polish"). Where words
// sharing their first seven characters would take two entries of the index,
// those a prefix rule derives from another word are left out.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/console_prompter.h"
#include "core/cp1252.h"
#include "core/profile_file.h"
#include "spell/affix.h"
#include "spell/dict_order.h"
#include "spell/dictionary.h"
#include "spell/spell_run.h"

namespace {

using namespace tazlon;
using namespace tazlon::spell;

std::string CaseKey(std::string_view w) {
  std::string k(w);
  for (char& c : k) c = static_cast<char>(c | 0x20);
  return k;
}

bool Usable(std::string_view w) {
  if (w.empty() || w.size() > kMaxDictionaryWord) return false;
  for (char ch : w) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127 || (c >= '0' && c <= '9') || IsWordSeparator(ch)) return false;
  }
  return true;
}

bool IsVowel(char c) {
  return std::string_view("aeiouAEIOU\xE1\xE9\xED\xF3\xFA\xE2\xEA\xF4\xE3\xF5").find(c) !=
         std::string_view::npos;
}

// The 2009 spelling of a Portuguese word of the older orthography (Windows set).
std::string Reformed(std::string w) {
  for (char& c : w) {
    if (c == '\xFC') c = 'u';  // ü
    if (c == '\xDC') c = 'U';
  }
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    const bool openDiphthong = (w[i] == '\xE9' || w[i] == '\xF3') && w[i + 1] == 'i';  // éi, ói
    if (openDiphthong && std::any_of(w.begin() + static_cast<long>(i) + 2, w.end(), IsVowel)) {
      w[i] = w[i] == '\xE9' ? 'e' : 'o';
    }
  }
  if (w.ends_with("\xEA"
                  "em"))
    w[w.size() - 3] = 'e';  // vêem -> veem
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    if (w[i] == '\xF4' && w[i + 1] == 'o') w[i] = 'o';  // vôo -> voo
  }
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr
        << "usage: tazlon-dictgen WORDLIST RULES OUTBASE [--possessive] [--pt-2009] [--add FILE]\n";
    return 2;
  }
  const std::filesystem::path listPath = argv[1], rulesPath = argv[2], outBase = argv[3];
  bool possessive = false, reform = false;
  std::filesystem::path extra;
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    possessive = possessive || a == "--possessive";
    reform = reform || a == "--pt-2009";
    if (a == "--add" && i + 1 < argc) extra = argv[++i];
  }

  std::ifstream list(listPath, std::ios::binary);
  if (!list) {
    std::cerr << "tazlon-dictgen: cannot read " << listPath << "\n";
    return 1;
  }
  // Case variants merge into the form with the most small letters.
  std::unordered_map<std::string, std::string> byKey;
  auto addWord = [&](const std::string& w) {
    if (!Usable(w)) return;
    auto [it, fresh] = byKey.try_emplace(CaseKey(w), w);
    if (!fresh) {
      for (std::size_t i = 0; i < w.size(); ++i) {
        it->second[i] = std::max(it->second[i], w[i], [](char a, char b) {
          return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
        });
      }
    }
  };
  std::string line;
  std::size_t read = 0;
  while (std::getline(list, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++read;
    const std::string w = Utf8ToWindows(line, '\x01');
    addWord(w);
    if (reform) {
      const std::string r = Reformed(w);
      if (r != w) addWord(r);
    }
  }
  for (char c = 'a'; c <= 'z'; ++c) addWord(std::string(1, c));
  if (!extra.empty()) {
    std::ifstream in(extra, std::ios::binary);
    if (!in) {
      std::cerr << "tazlon-dictgen: cannot read " << extra << "\n";
      return 1;
    }
    while (std::getline(in, line)) {
      std::istringstream words(line.substr(0, line.find('#')));
      for (std::string w; words >> w;) addWord(Utf8ToWindows(w, '\x01'));
    }
  }
  // A compound whose parts are all words of the list passes the check part by
  // part; it needs no line of its own.
  auto partsKnown = [&](std::string_view w) {
    if (w.find('-') == std::string_view::npos) return false;
    std::size_t i = 0;
    while (i < w.size()) {
      while (i < w.size() && w[i] == '-') ++i;
      std::size_t j = i;
      while (j < w.size() && w[j] != '-') ++j;
      if (j > i) {
        const std::string_view part = w.substr(i, j - i);
        auto it = byKey.find(CaseKey(part));
        if (it == byKey.end()) return false;
        for (std::size_t k = 0; k < part.size(); ++k) {
          if (it->second[k] != part[k] && IsCapital(static_cast<unsigned char>(it->second[k]))) {
            return false;
          }
        }
      }
      i = j;
    }
    return true;
  };
  std::vector<std::string> words;
  words.reserve(byKey.size());
  for (auto& [key, w] : byKey) {
    if (partsKnown(w)) continue;
    if (possessive && key.size() > 2 && key.ends_with("'s") &&
        byKey.count(key.substr(0, key.size() - 2))) {
      continue;
    }
    words.push_back(std::move(w));
  }
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
    const int c = DictCompare(a, b);
    return c != 0 ? c < 0 : a < b;  // a fixed order among accent variants
  });

  std::ifstream rulesIn(rulesPath, std::ios::binary);
  if (!rulesIn) {
    std::cerr << "tazlon-dictgen: cannot read " << rulesPath << "\n";
    return 1;
  }
  ProfileEntries rules;
  while (std::getline(rulesIn, line)) {
    // "#" starts a comment ("#" never stands in a word); fields get one blank
    // between them.
    line = line.substr(0, line.find('#'));
    std::string rule;
    std::size_t i = 0;
    while ((i = line.find_first_not_of(" \t\r", i)) != std::string::npos) {
      const std::size_t j = std::min(line.find_first_of(" \t\r", i), line.size());
      if (!rule.empty()) rule += ' ';
      rule += line.substr(i, j - i);
      i = j;
    }
    if (!rule.empty()) rules.emplace_back(std::to_string(rules.size() + 1), Utf8ToWindows(rule));
  }

  // The index samples the list every L / N bytes. A run of words sharing their
  // first seven characters that is longer than that would give two index
  // entries the same word ("counter..." in a large English list): the words of
  // such a run that a prefix rule derives from a word of the list are left out,
  // as the rule accepts them.
  AffixRules prefixRules;
  for (const auto& [key, text] : rules) {
    if (auto r = ParseAffixRule(text); r && r->kind == AffixRule::Kind::Prefix)
      prefixRules.prefix.push_back(*r);
  }
  auto known = [&](std::string_view w) {
    auto it = byKey.find(CaseKey(w));
    if (it == byKey.end()) return false;
    for (std::size_t k = 0; k < w.size(); ++k) {
      if (it->second[k] != w[k] && IsCapital(static_cast<unsigned char>(it->second[k])))
        return false;
    }
    return true;
  };
  // The runs that would get two index entries, as the index rebuild samples
  // the list: the first word of each.
  auto crowdedRuns = [&] {
    std::uint64_t length = 0;
    for (const std::string& w : words) length += w.size() + 2;
    const std::uint64_t n = IndexEntryCount(length);
    std::vector<std::size_t> crowded;
    std::uint64_t p = 0, k = 1;
    std::size_t runStart = 0, lastEntryRun = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0 && DictComparePrefix(words[i], words[runStart], kIndexPrefix) != 0) runStart = i;
      if (i > 0 && n * p / length > k) {
        if (runStart == lastEntryRun && (crowded.empty() || crowded.back() != runStart))
          crowded.push_back(runStart);
        lastEntryRun = runStart;
        ++k;
      }
      p += words[i].size() + 2;
    }
    return crowded;
  };
  std::size_t left = 0;
  for (int round = 0; round < 4; ++round) {
    const std::vector<std::size_t> crowded = crowdedRuns();
    if (crowded.empty()) break;
    for (std::size_t i : crowded) {
      for (std::size_t k = i;
           k < words.size() && DictComparePrefix(words[k], words[i], kIndexPrefix) == 0; ++k) {
        for (const AffixRule& r : prefixRules.prefix) {
          auto base = PrefixCandidate(r, words[k]);
          if (base && !base->empty() && DictComparePrefix(*base, words[i], kIndexPrefix) != 0 &&
              known(*base)) {
            words[k].clear();
            ++left;
            break;
          }
        }
      }
    }
    std::erase_if(words, [](const std::string& w) { return w.empty(); });
  }

  const std::filesystem::path dct = outBase.string() + ".DCT";
  const std::filesystem::path ini = outBase.string() + ".INI";
  {
    std::ofstream out(dct, std::ios::binary | std::ios::trunc);
    for (const std::string& w : words) out << w << "\r\n";
    if (!out.flush()) {
      std::cerr << "tazlon-dictgen: cannot write " << dct << "\n";
      return 1;
    }
  }

  rules.insert(rules.begin(), {"NRULES", std::to_string(rules.size())});
  std::error_code ec;
  std::filesystem::remove(ini, ec);  // a fresh settings file: no added words
  if (!ProfileFile(ini).WriteSection("Rules", rules)) {
    std::cerr << "tazlon-dictgen: cannot write " << ini << "\n";
    return 1;
  }
  std::filesystem::remove(outBase.string() + ".IDX", ec);

  // Open it as the reader will: the index is built now, and every complaint
  // of the index rebuild or the rule loader fails the build.
  ConsolePrompter prompter(ConsolePrompter::Form::kText, stderr, "tazlon-dictgen: ");
  SpellDictionary dict(prompter, outBase.parent_path(), nullptr);
  if (!dict.DictionaryOpen(outBase.filename().string())) {
    std::cerr << "tazlon-dictgen: the new dictionary does not open\n";
    return 1;
  }
  std::cout << "tazlon-dictgen: " << outBase.filename().string() << ": " << words.size()
            << " words of " << read << " (" << left << " left to prefix rules)"
            << ", " << dict.Rules().size() << " rules, " << std::filesystem::file_size(dct)
            << " bytes\n";
  return prompter.boxes() == 0 ? 0 : 1;
}
