// The menu-entry server's work: it reads Program Manager's command language
// (as the installer sends it over the "PROGMAN" conversation) and turns each
// command into freedesktop menu files of the user.
//
//   [creategroup(GROUP)]       a submenu GROUP in the applications menu
//   [additem(PATH[,TITLE])]    a launcher for the program PATH, titled TITLE
//                              (default: PATH's file name), in the group made
//                              last, opening QWK packets
//
// Commands follow one another directly or on lines of their own. Command
// names are read without regard to case. An argument is either bare, made
// only of [A-Za-z0-9._/-], or quoted in double quotes, where a backslash
// escapes exactly a following `"` or `\`. Arguments hold no control
// characters, are never empty and are at most kMaxArgument bytes long; a path
// is absolute and has no "." or ".." parts.
//
// What is written (DATA = $XDG_DATA_HOME, CONFIG = $XDG_CONFIG_HOME):
//
//   DATA/desktop-directories/tazlon-group-<g>.directory      the group's name and icon
//   CONFIG/menus/applications-merged/tazlon-group-<g>.menu   the submenu
//   DATA/applications/tazlon-<h>.desktop                     the launcher (<h>: its path)
//   CONFIG/menus/applications-merged/tazlon-group-<g>--tazlon-<h>.menu
//                                                            the launcher's place in the group
//   DATA/icons/hicolor/scalable/apps/io.github.tazlon.Tazlon.svg
//   DATA/mime/packages/io.github.tazlon.Tazlon.xml           application/x-qwk
//   CONFIG/mimeapps.list                                     the launcher opens QWK packets
//
// Each file is written under a temporary name and renamed into place. An
// execute is parsed whole before anything is written: one bad command and
// nothing is done.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon::progman {

inline constexpr std::size_t kMaxArgument = 1024;
inline constexpr std::string_view kAppId = "io.github.tazlon.Tazlon";
inline constexpr std::string_view kQwkMimeType = "application/x-qwk";

struct Command {
  enum class Kind { CreateGroup, AddItem } kind = Kind::CreateGroup;
  std::vector<std::string> args;  // unquoted, UTF-8
};

// The commands of an execute, or nothing with `error` set.
std::optional<std::vector<Command>> ParseExecute(std::string_view text, std::string& error);

// One argument of an Exec line (Desktop Entry Specification): quoted when it
// holds a reserved character, `%` doubled, and the backslashes of the string
// value doubled again.
std::string ExecArgument(std::string_view arg);
// A string value (Name=, TryExec=): backslashes doubled, a leading space as \s.
std::string DesktopString(std::string_view value);

// The ids the files are named by.
std::string GroupId(std::string_view group);
std::string ItemId(std::string_view path);

// The user's directories, from the environment: $XDG_DATA_HOME and
// $XDG_CONFIG_HOME when absolute, else ~/.local/share and ~/.config.
struct UserDirs {
  std::filesystem::path data;
  std::filesystem::path config;
  static UserDirs FromEnvironment();
};

// Carries out executes for one user. The group made last is remembered for
// the next additem, as Program Manager's active group was.
class MenuWriter {
 public:
  explicit MenuWriter(UserDirs dirs) : m_dirs(std::move(dirs)) {}

  // Parses and carries out `text`; false with `error` set when it is refused
  // (nothing written) or a file cannot be written.
  bool Execute(std::string_view text, std::string& error);

  // Whether update-mime-database and update-desktop-database are run after
  // an additem (when they are installed).
  bool runDatabaseTools = true;

  // The id (file name) of the launcher written last, or empty.
  const std::string& lastItem() const { return m_lastItem; }

 private:
  bool CreateGroup(const std::string& group, std::string& error);
  bool AddItem(const std::string& path, const std::string& title, std::string& error);

  UserDirs m_dirs;
  std::string m_group;
  std::string m_lastItem;
};

// Sets the default application of `mimeType` in the mimeapps.list at
// `file`, keeping everything else in it. False when it cannot be written.
bool SetDefaultApplication(const std::filesystem::path& file, std::string_view mimeType,
                           std::string_view desktopId);

// Writes `bytes` to `file` under a temporary name in the same directory and
// renames it into place, making the directory when missing.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string& error);

}  // namespace tazlon::progman
