#include "spell/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/profile_file.h"
#include "core/string_table.h"
#include "spell/dict_order.h"
#include "spell/text_file.h"

namespace tazlon::spell {
namespace fs = std::filesystem;

namespace {

bool WriteLine(std::FILE* f, std::string_view s) {
  return std::fwrite(s.data(), 1, s.size(), f) == s.size() && std::fputs("\r\n", f) >= 0;
}

}  // namespace

UpdateOutcome UpdateDictionary(SpellDictionary& dict, Prompter& prompter, WaitBox* waitBox,
                               std::string_view baseName,
                               const std::optional<std::string>& reopen) {
  UpdateOutcome out;
  // The word list and the added words as the dictionary reads them; the new
  // list, its index and the emptied [new] go where the user's files go (the
  // shipped files of an installed reader are never written).
  const fs::path dir = dict.WriteDir();
  const std::string base(baseName);
  const fs::path dct = dict.DctPath(base);
  const fs::path idx = dir / (base + ".IDX");
  const fs::path iniRead = dict.IniPath(base);
  ProfileFile ini(iniRead);

  const int n = ini.GetInt("new", "words", 0);
  if (n <= 0) return out;

  // Whatever happens, the dictionary in use comes back afterwards: the one the
  // caller names, else the one open before (which need not be the one being
  // updated).
  const std::string previous = dict.IsOpen() ? dict.BaseName() : std::string();
  const std::string after = reopen.value_or(previous);
  dict.DictionaryClose();
  if (waitBox) waitBox->ShowWait(LoadStr(static_cast<int>(SpellText::kSortingNewWords)));
  auto fail = [&](UpdateResult r) {
    if (waitBox) waitBox->CloseWait();
    if (!after.empty()) dict.DictionaryOpen(after);
    out.result = r;
    return out;
  };

  // The added words in dictionary order. Of words that differ only in capitals
  // the one added first stays; words that differ in accents are words of
  // their own. "&Add to Dic" takes no word longer than a line of the list
  // holds; a longer one (written by hand) is left out rather than cut into a
  // word nobody typed.
  std::vector<std::string> words;
  try {
    words.reserve(static_cast<std::size_t>(n));
    const ProfileEntries section = ini.ReadSection("new");
    for (int i = 1; i <= n; ++i) {
      const std::string key = std::to_string(i);
      for (const auto& [k, v] : section) {
        if (SameName(k, key)) {
          if (v.size() <= kMaxDictionaryWord) words.push_back(v);
          break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    prompter.ErrorBoxStr(static_cast<int>(SpellText::kNoMemory), " 31");
    return fail(UpdateResult::kNoMemory);
  }
  std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
    return DictCompare(a, b) < 0;
  });
  std::vector<std::string> kept;
  std::size_t run = 0;  // where the kept words equal to the last in dictionary order begin
  for (std::string& w : words) {
    if (w.empty()) continue;
    if (kept.empty() || DictCompare(w, kept.back()) != 0) {
      run = kept.size();
    } else if (std::any_of(kept.begin() + static_cast<std::ptrdiff_t>(run), kept.end(),
                           [&](const std::string& k) { return CaseFoldCompare(w, k) == 0; })) {
      continue;
    }
    kept.push_back(std::move(w));
  }

  File in(std::fopen(dct.c_str(), "rb"));
  if (!in) {
    prompter.ErrorBoxPath(LoadStr(static_cast<int>(SpellText::kCannotUse)), dct);
    return fail(UpdateResult::kFailed);
  }
  std::error_code ec;
  if (dir != dict.Dir()) fs::create_directories(dir, ec);
  std::string pattern = (dir / (base + "XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  File outFile(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
  if (!outFile) {
    const int error = errno;
    if (fd >= 0) {
      ::close(fd);
      ::unlink(pattern.c_str());
    }
    in.reset();  // before the dictionary in use is opened again
    prompter.ErrorBoxPath(LoadStr(static_cast<int>(SpellText::kCannotUse)),
                          dir.string() + ": " + std::strerror(error));
    return fail(UpdateResult::kFailed);
  }
  const fs::path temp = pattern;

  std::string inserting = LoadStr(static_cast<int>(SpellText::kInsertingWords));
  if (auto p = inserting.find("%u"); p != std::string::npos) {
    inserting.replace(p, 2, std::to_string(kept.size()));
  }
  if (waitBox) waitBox->ShowWait(inserting);

  bool ok = true;
  std::size_t next = 0;
  std::string line;
  // Lines are copied whole: a cut line would lose the rest of its text. The
  // lines equal to each other in dictionary order (accent variants) form a
  // group; an added word equal to that order waits behind the whole group and
  // is dropped when any line of it is the word but for capitals.
  std::vector<std::string> group;
  auto inGroup = [&](const std::string& v) {
    return std::any_of(group.begin(), group.end(),
                       [&](const std::string& g) { return CaseFoldCompare(v, g) == 0; });
  };
  // Writes (or drops) the waiting words that come before `limit` (all of them
  // when there is none).
  auto writeBefore = [&](const std::string* limit) {
    for (; ok && next < kept.size(); ++next) {
      const std::string& v = kept[next];
      if (limit && DictCompare(v, *limit) >= 0) break;
      if (inGroup(v)) continue;  // already in the list
      prompter.pump();
      ok = WriteLine(outFile.get(), v);
      ++out.wordsInserted;
    }
  };
  while (ok && ReadLine(in.get(), line)) {
    if (group.empty() || DictCompare(line, group.back()) != 0) {
      writeBefore(&line);
      group.clear();
    }
    group.push_back(line);
    while (next < kept.size() && DictCompare(kept[next], line) == 0 && inGroup(kept[next])) {
      ++next;
    }
    ok = ok && WriteLine(outFile.get(), line);
  }
  writeBefore(nullptr);
  ok = ok && !std::ferror(in.get());
  in.reset();
  ok = ok && std::fflush(outFile.get()) == 0 && ::fsync(::fileno(outFile.get())) == 0;
  ok = (std::fclose(outFile.release()) == 0) && ok;

  // The new list takes the old one's place in one step; until then nothing of
  // the user's is touched.
  const fs::path newDct = dir / (base + ".DCT");
  if (ok) {
    struct stat st;
    if (::stat(dct.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
    fs::rename(temp, newDct, ec);
  }
  if (!ok || ec) {
    fs::remove(temp, ec);
    prompter.ErrorBoxPath(LoadStr(static_cast<int>(SpellText::kCannotUse)), newDct);
    return fail(UpdateResult::kFailed);
  }
  // The merged words leave [new] of the user's B.INI (a copy of the shipped
  // one first, when the words came from there).
  const fs::path iniWritten = dir / (base + ".INI");
  if (iniWritten != iniRead) UserCopyOfProgramFile(dict.Dir(), dir, base + ".INI");
  ProfileFile(iniWritten).DeleteSection("new");
  // The index records the list's time in whole seconds; a list rewritten
  // within the same second must not keep its old index.
  fs::remove(idx, ec);
  // The updated list's index is rebuilt now, even when another dictionary is
  // the one in use.
  if (after != base) {
    dict.DictionaryOpen(base);
    dict.DictionaryClose();
  }
  if (!after.empty()) dict.DictionaryOpen(after);
  if (waitBox) waitBox->CloseWait();
  out.result = UpdateResult::kMerged;
  return out;
}

std::vector<std::string> ListDictionaries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 5) continue;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(c | 0x20);
    if (ext == ".dct" && e.is_regular_file(ec)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ListDictionaries(const fs::path& dir, const fs::path& userDir) {
  std::vector<std::string> names = ListDictionaries(dir);
  if (userDir.empty()) return names;
  for (std::string& name : ListDictionaries(userDir)) names.push_back(std::move(name));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

namespace {

bool SameBase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

}  // namespace

std::vector<DictionaryEntry> FoundDictionaries(const fs::path& dir, const fs::path& userDir) {
  // The labels setup writes for the languages it installs.
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"Engl", "English"}, {"Port", "Portuguese"}, {"Span", "Spanish"}, {"Fran", "French"}};
  std::vector<DictionaryEntry> found;
  for (const std::string& name : ListDictionaries(dir, userDir)) {
    if (found.size() >= kMaxMenuDictionaries) break;
    // The reader opens B.DCT by that name only.
    if (!name.ends_with(".DCT")) continue;
    std::string base = name.substr(0, name.size() - 4);
    std::string label = base;
    for (const auto& [b, l] : kLabels) {
      if (SameBase(base, b)) label = l;
    }
    found.emplace_back(std::move(base), std::move(label));
  }
  return found;
}

int DefaultDictionary(const std::vector<DictionaryEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (SameBase(entries[i].first, "Engl")) return static_cast<int>(i) + 1;
  }
  return entries.empty() ? 0 : 1;
}

}  // namespace tazlon::spell
