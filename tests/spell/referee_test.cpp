// The dictionaries the build makes, against hunspell on real text: the words
// of the text that our dictionary rejects and hunspell accepts must stay under
// 2% of the distinct words. Both lists are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp1252.h"
#include "spell/dictionary.h"
#include "spell/spell_run.h"
#include "spell_fixture.h"
#include "support/temp_dir.h"

namespace tazlon::spell::test {
namespace {

namespace fs = std::filesystem;
using tazlon::test::MissingPrograms;
using tazlon::test::RunCommand;

// The words of a text as the check run takes them (SpellMin 2).
std::set<std::string> DistinctWords(const std::string& text) {
  std::set<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsWordSeparator(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !IsWordSeparator(text[j])) ++j;
    std::size_t pos = i;
    const auto first = static_cast<unsigned char>(text[pos < j ? pos : 0]);
    if (pos < j && first >= 124 && first <= 191) ++pos;
    if (j - pos >= 2) words.insert(text.substr(pos, j - pos));
    i = j;
  }
  return words;
}

// The words hunspell rejects, of `words`: each word is one line, and hunspell
// prints the lines in which it rejects a token (-L: no suggestions made, fast).
std::set<std::string> HunspellRejects(const std::string& language,
                                      const std::set<std::string>& words) {
  TempDir dir;
  {
    std::ofstream out(dir / "words.txt", std::ios::binary);
    for (const auto& w : words) out << WindowsToUtf8(w) << "\n";
  }
  const int rc =
      RunCommand("hunspell -d " + language + " -i utf-8 -L < '" + (dir / "words.txt").string() +
                 "' > '" + (dir / "out.txt").string() + "'");
  EXPECT_EQ(rc, 0);
  std::set<std::string> rejected;
  std::ifstream in(dir / "out.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) rejected.insert(Utf8ToWindows(line));
  return rejected;
}

struct Comparison {
  std::size_t distinct = 0;
  std::vector<std::string> onlyWeReject;  // hunspell accepts them
  std::vector<std::string> onlyHunspellRejects;
};

Comparison Compare(const std::string& base, const std::string& language, const std::string& text) {
  ScriptedPrompter prompter;
  SpellDictionary dict(prompter, TAZLON_SPELL_DICT_DIR);
  Comparison c;
  if (!dict.DictionaryOpen(base) || !dict.LookupBegin()) {
    ADD_FAILURE() << base << " is not in " << TAZLON_SPELL_DICT_DIR;
    return c;
  }
  const std::set<std::string> words = DistinctWords(text);
  c.distinct = words.size();
  std::set<std::string> ours, accepted;
  for (const auto& w : words) (dict.CheckWord(w) ? accepted : ours).insert(w);
  EXPECT_TRUE(prompter.boxes().empty());
  const std::set<std::string> theirsOfOurs = HunspellRejects(language, ours);
  const std::set<std::string> theirsOfAccepted = HunspellRejects(language, accepted);
  for (const auto& w : ours) {
    if (!theirsOfOurs.count(w)) c.onlyWeReject.push_back(w);
  }
  c.onlyHunspellRejects.assign(theirsOfAccepted.begin(), theirsOfAccepted.end());
  return c;
}

void Report(const std::string& base, const Comparison& c) {
  auto list = [](const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) s += " " + WindowsToUtf8(w);
    return s;
  };
  std::cout << base << ": " << c.distinct
            << " distinct words; rejected by us only: " << c.onlyWeReject.size() << " ("
            << 100.0 * static_cast<double>(c.onlyWeReject.size()) / static_cast<double>(c.distinct)
            << "%):" << list(c.onlyWeReject) << "\n"
            << base << ": rejected by hunspell only: " << c.onlyHunspellRejects.size() << ":"
            << list(c.onlyHunspellRejects) << "\n";
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The text of a manual page without its requests and escapes.
std::string ManPageText(const std::string& roff) {
  std::string out;
  std::istringstream in(roff);
  std::string line;
  bool example = false;  // inside an example (.nf/.fi, .EX/.EE): code, not language
  while (std::getline(in, line)) {
    if (line.starts_with(".nf") || line.starts_with(".EX")) example = true;
    if (line.starts_with(".fi") || line.starts_with(".EE")) example = false;
    if (example || line.empty() || line[0] == '.' || line[0] == '\'') continue;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '\\') {
        out += line[i];
        continue;
      }
      const char e = i + 1 < line.size() ? line[i + 1] : ' ';
      if (e == 'f') {
        i += (i + 2 < line.size() && line[i + 2] == '(') ? 4 : 2;
      } else if (e == '(') {
        i += 3;
        out += ' ';
      } else if (e == '*') {
        i += (i + 2 < line.size() && line[i + 2] == '(') ? 4 : 2;
      } else {
        if (e == '-') out += '-';
        i += 1;
      }
    }
    out += '\n';
  }
  return out;
}

TEST(SpellReferee, EnglishAgainstHunspell) {
  const std::string missing = MissingPrograms({"hunspell"});
  ASSERT_TRUE(missing.empty()) << missing;
  // The licence texts every Debian system carries: about 5,000 lines of English.
  std::set<std::string> seen;
  std::string text;
  for (const auto& e : fs::directory_iterator("/usr/share/common-licenses")) {
    const std::string body = ReadAll(e.path());
    if (seen.insert(body).second) text += body;
  }
  ASSERT_GT(std::count(text.begin(), text.end(), '\n'), 3000);
  const Comparison c = Compare("ENGL", "en_US", Utf8ToWindows(text));
  Report("ENGL", c);
  ASSERT_GT(c.distinct, 2000u);
  EXPECT_LT(c.onlyWeReject.size() * 50, c.distinct);
}

// BBS users write about computers: the distinct words of the bash manual page
// (kept with the tests), a technical English text.
TEST(SpellReferee, EnglishTechnicalTextAgainstHunspell) {
  const std::string missing = MissingPrograms({"hunspell"});
  ASSERT_TRUE(missing.empty()) << missing;
  const std::string text = ReadAll(tazlon::test::TestDataDir() / "bash-words" / "bash-words.txt");
  ASSERT_GT(std::count(text.begin(), text.end(), '\n'), 3000);
  const Comparison c = Compare("ENGL", "en_US", Utf8ToWindows(text));
  Report("ENGL (bash manual)", c);
  EXPECT_LT(c.onlyWeReject.size() * 50, c.distinct);
}

TEST(SpellReferee, PortugueseAgainstHunspell) {
  const std::string missing = MissingPrograms({"hunspell"});
  ASSERT_TRUE(missing.empty()) << missing;
  ASSERT_TRUE(fs::exists("/usr/share/hunspell/pt_BR.dic"))
      << "hunspell-pt-br is not installed (scripts/dev.sh deps installs it)";
  // Brazilian Portuguese texts: the manual pages the system has, then the
  // journal's message catalogue and GnuPG's help kept with the tests.
  std::string text;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator("/usr/share/man/pt_BR", ec)) {
    if (e.path().extension() != ".gz") continue;
    tazlon::test::TempDir dir;
    RunCommand("gzip -dc '" + e.path().string() + "' > '" + (dir / "page").string() + "'");
    text += ManPageText(ReadAll(dir / "page"));
  }
  // Command-line syntax is no language: options ("--bytes", "-C"), settings
  // ("--format=raw"), paths and addresses ("/var/log", "https://...") are left
  // out of the comparison.
  std::string prose;
  std::istringstream words(text);
  for (std::string w; words >> w;) {
    if (w[0] != '-' && w.find_first_of("=/@") == std::string::npos)
      prose += w + (words.peek() == '\n' ? "\n" : " ");
  }
  text = prose;
  for (const char* name : {"systemd.pt_BR.catalog", "help.pt_BR.txt"})
    text += ReadAll(tazlon::test::TestDataDir() / "pt-br-text" / name);
  ASSERT_GT(std::count(text.begin(), text.end(), '\n'), 400);
  const Comparison c = Compare("PORT", "pt_BR", Utf8ToWindows(text));
  Report("PORT", c);
  // Measured: 1.9% of about 5,000 distinct words, most of them names and
  // English words that hunspell's Portuguese list carries and ours does not.
  EXPECT_LT(c.onlyWeReject.size() * 50, c.distinct);
}

}  // namespace
}  // namespace tazlon::spell::test
