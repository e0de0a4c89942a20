// The installer's steps, without any window: the questions go through a
// SetupAsker, the boxes through a Prompter, so that the window, the
// question-free command line and the tests all run the same code.
//
// A run: Start() (the questions and the plan), then CopyNext() once a tick
// until it is done or failed, then, on a fresh installation, the menu entry:
// AskGroup(), StartMenuEntry(), MenuTick() every half second. Close() ends
// every run with the final box.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/install_record.h"
#include "app/install_table.h"
#include "core/conversation.h"
#include "core/prompter.h"

namespace tazlon::setup {

inline constexpr const char* kSetupCaption = "TazSET";
inline constexpr const char* kTextInstalled = "Tazlon installed successfully";
inline constexpr const char* kTextNotInstalled = "Tazlon NOT correctly installed!";
inline constexpr const char* kTextCopyFailed = "Tazlon NOT correctly installed, Exit?";
inline constexpr const char* kTextNoMenuItem = "Can't install program item\non PROGRAM MANAGER.";
inline constexpr const char* kTextNoEarlierInstallation =
    "No earlier Tazlon installation was found.\n"
    "Install Tazlon first; then dictionaries and help can be added.";
inline constexpr const char* kDefaultGroup = "Tazlon";
inline constexpr const char* kProgmanService = "PROGMAN";
inline constexpr const char* kProgmanTopic = "PROGMAN";
// Half-second ticks to wait for the menu-entry server (about six seconds).
inline constexpr int kMenuTicks = 12;

enum class UpdateChoice { Upgrade = 6, Reinstall = 7, Cancel = 2 };

// The questions of a run. Each returns nothing (or Cancel) when the user
// cancels, and setup then closes.
class SetupAsker {
 public:
  virtual ~SetupAsker() = default;
  // An earlier installation was found in `dir`.
  virtual UpdateChoice AskUpdate(const std::string& dir, bool reinstallAllowed) = 0;
  // No earlier installation: OK to go on?
  virtual bool AskNew() = 0;
  virtual std::optional<std::string> AskDirectory(const std::string& proposed) = 0;
  // Which dictionaries; only the languages `offered` may be checked.
  virtual std::optional<std::array<bool, kLanguageCount>> AskLanguages(
      const std::array<bool, kLanguageCount>& offered) = 0;
  // The menu group: one of `groups` or a new name.
  virtual std::optional<std::string> AskGroup(const std::vector<std::string>& groups) = 0;
};

struct SetupOptions {
  std::filesystem::path diskDir;          // where the compressed files are
  std::filesystem::path conversationDir;  // where the menu-entry server listens
  std::filesystem::path userDataHome;     // $XDG_DATA_HOME: where the menu entries are
  std::string defaultDir;                 // proposed for a fresh installation
  bool dictionariesOnly = false;
  // Where to look for an earlier installation instead of asking the settings'
  // "DirWork" (the question-free run names its directory).
  std::optional<std::filesystem::path> installationHint;
  int language = 0;  // 0 English, 1 Portuguese, 2 Spanish, 3 French
  // The menu-entry server to start when none answers (empty: none is started).
  std::filesystem::path progmanProgram;
  // How long one menu tick may wait for the server's answer.
  std::chrono::milliseconds menuWait{100};
};

// The quoting of the menu-entry commands. An argument made only of
// [A-Za-z0-9._/-] (and not empty) goes as it is; any other goes between double
// quotes, with '"' and '\' written as \" and \\ and everything else (spaces,
// commas, parentheses, '%', brackets, any UTF-8) as it stands. progman parses
// exactly this and refuses anything else.
std::string ProgmanArgument(std::string_view text);
// "[creategroup(GROUP)]\n[additem(PROGRAM,Tazlon)]" with the arguments quoted.
std::string ProgmanCommand(std::string_view group, std::string_view program);

// The directory of an earlier installation: "DirWork" with its trailing
// separators taken off, cut at its last separator, when the reader is really
// there; nothing otherwise.
std::optional<std::filesystem::path> EarlierInstallation(std::string_view dirWork);

// The groups the menu-entry server has made, read from `userDataHome`
// ($XDG_DATA_HOME), sorted.
std::vector<std::string> ExistingGroups(const std::filesystem::path& userDataHome);

// True when `dir` holds the reader.
bool HoldsProgram(const std::filesystem::path& dir);

class Installer {
 public:
  Installer(SetupOptions options, SetupAsker& asker, Prompter& prompter);
  ~Installer();
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // Asks the questions and plans the copy. False when setup must close.
  bool Start();

  enum class Step { Copied, Done, Failed };
  // Copies the next row to install. Failed has shown its box.
  Step CopyNext();

  // Progress for the window.
  const std::string& line1() const { return m_line1; }
  const std::string& line2() const { return m_line2; }
  int percent() const { return m_total > 0 ? m_done * 100 / m_total : 0; }

  bool upgrade() const { return m_upgrade; }
  const std::filesystem::path& installDir() const { return m_dir; }
  int language() const { return m_language; }
  // The install code of each row as planned.
  const std::array<int, kRowCount>& codes() const { return m_codes; }
  const std::array<bool, kLanguageCount>& offered() const { return m_offered; }

  // The group question (PROCGROUP); false on Cancel.
  bool AskGroup();
  // Sets the group without asking (the question-free run).
  void SetGroup(std::string group) { m_group = std::move(group); }
  const std::string& group() const { return m_group; }

  enum class Menu { Waiting, Done, Failed };
  void StartMenuEntry();
  // One half-second tick of the menu step. Failed has shown its box.
  Menu MenuTick();
  bool menuDone() const { return m_menuDone; }

  // Files the user had changed since setup installed them, left as they were.
  const std::vector<std::filesystem::path>& keptFiles() const { return m_kept; }

  // The last step of every run: tells about kept files, then shows the final
  // box. True when the installation is complete.
  bool Close();
  bool complete() const { return m_allPassed && m_lastOk; }

 private:
  void ErrorBox(const std::string& text);
  InstallRecord& RecordFor(const std::filesystem::path& dir);

  SetupOptions m_opt;
  SetupAsker& m_asker;
  Prompter& m_prompter;

  std::array<int, kRowCount> m_codes{};
  std::array<bool, kLanguageCount> m_offered{};
  int m_language = 0;
  bool m_upgrade = false;
  std::filesystem::path m_dir;
  std::size_t m_next = 0;
  int m_done = 0;
  int m_total = 0;
  bool m_lastOk = false;
  bool m_allPassed = false;
  std::string m_line1, m_line2;
  std::vector<std::filesystem::path> m_kept;
  std::vector<InstallRecord> m_records;

  std::string m_group = kDefaultGroup;
  ConversationClient m_client;
  int m_menuState = 0;  // 0 idle, 1 waiting for the server, 2 waiting for the execute's answer
  int m_ticks = 0;
  bool m_menuDone = false;
  pid_t m_progmanPid = -1;
};

}  // namespace tazlon::setup
