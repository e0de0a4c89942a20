/*
 * Runs an installation as a sequence of steps driven by its caller. Start() asks the questions and
 * turns the answers into one code per disk row, where 0 means skip; CopyNext() then handles one
 * chosen row a call until it returns Done. AskGroup() and StartMenuEntry() prepare the menu entry,
 * which MenuTick() carries through a conversation with the menu server, one short step a call.
 * Close() reports the kept files and the outcome. The row codes, the target directory and the
 * progress counters are shared by these steps, so Start() has to succeed first.
 */
#include "app/installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/no_case.h"
#include "core/paths.h"
#include "core/profile_file.h"
#include "core/settings.h"
#include "lz/szdd.h"

namespace tazlon::setup {
namespace fs = std::filesystem;

// A null result means an unknown name. A known file that is not installed here gives an entry
// whose target is null, and CopyNext() treats the two differently.
const FileMapping* MapExpandedName(std::string_view expandedName) {
  for (const FileMapping& m : kFileMap) {
    if (EqualNoCase(m.expandedName, expandedName)) return &m;
  }
  return nullptr;
}

int LanguageFromLocale(std::string_view name) {
  std::string lang;
  for (char c : name.substr(0, 2))
    lang += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A third letter means a longer language code that merely begins alike: "est" gives 0, while
  // "es" and "es_MX" give 2.
  if (name.size() > 2 && std::isalpha(static_cast<unsigned char>(name[2]))) return 0;
  if (lang == "pt") return 1;
  if (lang == "es") return 2;
  if (lang == "fr") return 3;
  return 0;
}

// Quotes whatever is not bare, escaping only `"` and `\` as the server's parser expects: My "QWK"
// becomes "My \"QWK\"".
std::string ProgmanArgument(std::string_view text) {
  const bool bare = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '/' ||
           c == '-';
  });
  if (bare) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The group comes first because additem puts its launcher into the group made last.
std::string ProgmanCommand(std::string_view group, std::string_view program) {
  return "[creategroup(" + ProgmanArgument(group) + ")]\n[additem(" + ProgmanArgument(program) +
         ",Tazlon)]";
}

std::optional<fs::path> EarlierInstallation(std::string_view dirWork) {
  if (dirWork.size() <= 3) return std::nullopt;
  std::string work(dirWork);
  // "…/TAZLON/TAZWRK/" names the work directory as well as "…/TAZLON/TAZWRK":
  // cutting the first at its last separator would give the work directory.
  while (work.size() > 1 && work.back() == '/') work.pop_back();
  // For "/opt/tazlon/TAZWRK/" the slash at the end is gone by now and the cut falls at 11, leaving
  // "/opt/tazlon". A work directory directly below the root, or a name without a slash, gives
  // nothing.
  const std::size_t cut = work.rfind('/');
  if (cut == std::string::npos || cut == 0) return std::nullopt;
  const fs::path dir = work.substr(0, cut);
  if (!HoldsProgram(dir)) return std::nullopt;
  return dir;
}

bool HoldsProgram(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "tazlon", ec);
}

std::vector<std::string> ExistingGroups(const fs::path& dataHome) {
  // progman keeps each group it made as desktop-directories/tazlon-group-<id>.directory,
  // the group's name on its "Name=" line (backslashes doubled, a leading space as \s).
  std::vector<std::string> groups;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable directory from throwing; the list is then
  // empty or ends early.
  for (fs::directory_iterator it(dataHome / "desktop-directories", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.rfind("tazlon-group-", 0) != 0 || it->path().extension() != ".directory") continue;
    std::ifstream in(it->path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("Name=", 0) != 0) continue;
      std::string name;
      // Undoes the escapes in one pass from the left, so `\\s` gives a backslash and an s, not a
      // backslash and a space. A single backslash at the end of the line stays.
      for (std::size_t i = 5; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          const char next = line[++i];
          name += next == 's' ? ' ' : next;
        } else {
          name += line[i];
        }
      }
      if (!name.empty()) groups.push_back(name);
      break;
    }
  }
  std::sort(groups.begin(), groups.end());
  return groups;
}

Installer::Installer(SetupOptions options, SetupAsker& asker, Prompter& prompter)
    : m_opt(std::move(options)), m_asker(asker), m_prompter(prompter) {}

// WNOHANG collects the server if it has already ended and never holds up the exit for one still
// running.
Installer::~Installer() {
  // A server started here ends by itself after its one conversation.
  if (m_progmanPid > 0) ::waitpid(m_progmanPid, nullptr, WNOHANG);
}

void Installer::ErrorBox(const std::string& text) {
  m_prompter.Show(Box{kCaptionError, text, Buttons::Ok, Icon::Error, 1, true});
}

bool Installer::Start() {
  for (std::size_t i = 0; i < kRowCount; ++i) m_codes[i] = kDiskRows[i].startCode;

  ProfileFile global = GlobalIni();
  std::optional<fs::path> earlier;
  // A given hint replaces the DirWork lookup altogether: if it holds no program, the run counts as
  // a new installation.
  if (m_opt.installationHint) {
    if (HoldsProgram(*m_opt.installationHint)) earlier = *m_opt.installationHint;
  } else {
    earlier = EarlierInstallation(global.GetString(kMainSection, "DirWork"));
  }

  for (int l = 0; l < kLanguageCount; ++l) {
    m_offered[static_cast<std::size_t>(l)] =
        !FindFileNoCase(m_opt.diskDir, kDiskRows[DictionaryIniRow(l)].diskName).empty();
  }
  m_language = m_opt.language;
  if (m_language < 0 || m_language >= kLanguageCount ||
      FindFileNoCase(m_opt.diskDir, kDiskRows[HelpRow(m_language)].diskName).empty()) {
    m_language = 0;
  }

  if (m_opt.dictionariesOnly) {
    // Clears the start codes too, so this mode copies just the chosen dictionaries and the help
    // page that are switched on further down.
    m_codes.fill(0);
    // Dictionaries and help belong beside a reader that is there.
    if (!earlier) {
      ErrorBox(kTextNoEarlierInstallation);
      return false;
    }
  }

  std::string proposed = m_opt.defaultDir;
  if (earlier) {
    switch (m_asker.AskUpdate(earlier->string(), !m_opt.dictionariesOnly)) {
      case UpdateChoice::Upgrade:
        m_upgrade = true;
        break;
      case UpdateChoice::Reinstall:
        // There is no reader to reinstall in this mode, so this answer ends the run like Cancel.
        if (m_opt.dictionariesOnly) return false;
        m_upgrade = false;
        break;
      case UpdateChoice::Cancel:
        return false;
    }
    proposed = earlier->string();
  } else if (!m_asker.AskNew()) {
    return false;
  }
  std::string dir = proposed;
  if (!m_opt.dictionariesOnly) {
    std::optional<std::string> chosen = m_asker.AskDirectory(proposed);
    if (!chosen) return false;
    dir = *chosen;
  }

  std::optional<std::array<bool, kLanguageCount>> languages = m_asker.AskLanguages(m_offered);
  if (!languages) return false;
  for (int l = 0; l < kLanguageCount; ++l) {
    const auto i = static_cast<std::size_t>(l);
    // An answer counts only for a language whose settings row was found on the disk.
    if (!(*languages)[i] || !m_offered[i]) continue;
    m_codes[DictionaryIniRow(l)] = 1;
    m_codes[DictionaryListRow(l)] = 1;
    global.PutString(kSpellSection, kSpellEntries[i].key, kSpellEntries[i].label);
  }

  if (m_upgrade) {
    // The user's taglines and packer scripts stay as they are.
    m_codes[kRowTagline] = 0;
    // Must come after the start codes are set, since those switch these rows on.
    m_codes[kRowPacker] = 0;
    m_codes[kRowUnpacker] = 0;
  }
  m_codes[HelpRow(m_language)] = 1;

  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::error_code ec;
  // Makes a relative answer absolute, because the menu server requires an absolute program path
  // and MenuTick() builds it from m_dir.
  m_dir = fs::absolute(fs::path(dir), ec);
  if (ec) m_dir = dir;
  fs::create_directories(m_dir, ec);

  // Summed once the codes are final, so that m_done reaches m_total when each chosen row has
  // passed. A new installation with English help and no dictionaries gives 2 + 360 + 2 + 1 + 1 +
  // 70 = 436; the English dictionary adds 171.
  m_total = 0;
  for (std::size_t i = 0; i < kRowCount; ++i) {
    if (m_codes[i] != 0) m_total += kDiskRows[i].weight;
  }
  m_line1 = "Copying files to " + m_dir.string();
  m_next = 0;
  m_done = 0;
  return true;
}

// One record object serves each directory, so entries set for earlier files are still in it when
// the next Save() rewrites the whole list.
InstallRecord& Installer::RecordFor(const fs::path& dir) {
  for (InstallRecord& r : m_records) {
    if (r.dir() == dir) return r;
  }
  m_records.emplace_back(dir);
  return m_records.back();
}

Installer::Step Installer::CopyNext() {
  while (m_next < kRowCount && m_codes[m_next] == 0) ++m_next;
  if (m_next >= kRowCount) {
    m_allPassed = true;
    return Step::Done;
  }
  // Advanced before the work, so a call after a failure goes on with the following row instead of
  // repeating this one.
  const std::size_t row = m_next++;
  const DiskRow& disk = kDiskRows[row];
  m_lastOk = false;

  auto failed = [&] {
    ErrorBox(kTextCopyFailed);
    return Step::Failed;
  };
  fs::path source = FindFileNoCase(m_opt.diskDir, disk.diskName);
  if (source.empty()) source = m_opt.diskDir / disk.diskName;
  std::ifstream in(source, std::ios::binary);
  if (!in) return failed();
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return failed();

  std::string expandedName = disk.diskName;
  // A file stored uncompressed skips this and is looked up by its disk name, as SENDME.TXT can be.
  if (lz::IsSzdd(bytes)) {
    expandedName = lz::SzddExpandedName(disk.diskName, bytes);
    std::vector<std::uint8_t> expanded;
    if (lz::SzddExpand(bytes, expanded) != lz::LzStatus::Ok) return failed();
    bytes = std::move(expanded);
  }

  const FileMapping* map = MapExpandedName(expandedName);
  if (map && !map->target) {
    // Nothing of this kind is installed on this system.
    m_done += disk.weight;
    m_lastOk = true;
    return Step::Copied;
  }
  const fs::path& placeDir = m_dir;
  // A name without a mapping is installed under its own last path component, not executable and
  // without the protection of user files.
  const std::string name = map ? map->target : fs::path(expandedName).filename().string();
  const fs::path target = placeDir / name;
  m_line2 = target.string();

  InstallRecord& record = RecordFor(placeDir);
  const FileStamp stamp = StampOf(bytes);
  const std::optional<FileStamp> present = StampOfFile(target);
  // Three cases. Equal bytes are only recorded, which also adopts an identical file setup did not
  // write. A user file is kept when its stamp differs from the recorded one or none is recorded:
  // recorded size 100, present size 120, kept. If the present file still matches the record, it is
  // replaced by the new one. Files not marked as the user's are replaced even when changed.
  if (present && *present == stamp) {
    record.Set(name, stamp);
    record.Save();
  } else if (present && map && map->userFile && record.Find(name) != present) {
    // Changed since setup put it there (or put there by someone else): it is the
    // user's now, and stays.
    m_kept.push_back(target);
  } else {
    std::string error;
    if (!WriteFileWhole(target, bytes, map && map->executable, error)) return failed();
    // Recorded only after the write succeeded, so the record does not claim bytes that never
    // reached the target.
    record.Set(name, stamp);
    record.Save();
  }
  m_done += disk.weight;
  m_lastOk = true;
  return Step::Copied;
}

bool Installer::AskGroup() {
  std::optional<std::string> group = m_asker.AskGroup(ExistingGroups(m_opt.userDataHome));
  if (!group) return false;
  m_group = *group;
  return true;
}

// Must precede MenuTick(). State 1 is looking for the server, 2 is waiting for its answer, 0 is no
// conversation.
void Installer::StartMenuEntry() {
  m_menuState = 1;
  m_ticks = 0;
  m_menuDone = false;
}

Installer::Menu Installer::MenuTick() {
  ++m_ticks;
  if (m_menuState == 1) {
    if (m_client.Connect(m_opt.conversationDir, kProgmanService, kProgmanTopic, m_opt.menuWait)) {
      const std::string command = ProgmanCommand(m_group, (m_dir / "tazlon").string());
      // If the command cannot be sent, the state stays 1 and the next tick connects again.
      if (m_client.Execute(command)) m_menuState = 2;
    } else if (m_progmanPid < 0 && !m_opt.progmanProgram.empty()) {
      // Nobody serves menu entries: start the server for this one conversation.
      std::error_code ec;
      if (fs::is_regular_file(m_opt.progmanProgram, ec)) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const std::string program = m_opt.progmanProgram.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--once"), nullptr};
        pid_t pid = -1;
        // posix_spawn() returns 0 on success. The pid is kept only then, so a failed start is
        // tried again on the next tick, while a started server is not started twice. It gets this
        // process's environment, from which it derives the user's menu directories.
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
          m_progmanPid = pid;
        }
        posix_spawn_file_actions_destroy(&actions);
      }
    }
  }
  // Not an else: a command sent in this tick can be answered in the same tick.
  if (m_menuState == 2) {
    m_client.Poll(m_opt.menuWait);
    if (!m_client.pending()) {
      // Read before Terminate() ends the conversation. Nothing pending on a live connection counts
      // as success; a lost connection means the entry failed.
      const bool acknowledged = m_client.connected();
      m_client.Terminate();
      m_menuState = 0;
      if (acknowledged) {
        m_menuDone = true;
        return Menu::Done;
      }
      ErrorBox(kTextNoMenuItem);
      return Menu::Failed;
    }
  }
  // Bounds both waiting states together, since m_ticks is not reset between them.
  if (m_ticks >= kMenuTicks) {
    m_client.Terminate();
    m_menuState = 0;
    ErrorBox(kTextNoMenuItem);
    return Menu::Failed;
  }
  return Menu::Waiting;
}

bool Installer::Close() {
  // The kept files are listed before the closing message and do not by themselves change the
  // result.
  if (!m_kept.empty()) {
    std::string text =
        "These files were changed since setup installed them and were left as they are:";
    for (const fs::path& p : m_kept) text += "\n" + p.string();
    m_prompter.Show(Box{kSetupCaption, text, Buttons::Ok, Icon::Information, 1, true});
  }
  const bool ok = complete();
  m_prompter.Show(Box{kSetupCaption, ok ? kTextInstalled : kTextNotInstalled, Buttons::Ok,
                      Icon::Information, 1, false});
  return ok;
}

}  // namespace tazlon::setup
