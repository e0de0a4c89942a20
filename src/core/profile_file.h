// Access to INI-format settings files.
//
// Every reader and writer of settings goes through ProfileFile. The file is
// read on each call and every change is written to disk at once (through a
// temporary file and a rename, so a crash never leaves half a file); there is
// no cache and no dirty flag.
//
// Syntax: "[Section]" lines open a section, "key=value" lines are entries,
// other lines (comments, blanks) are kept as they stand when the file is
// rewritten. Section and key names compare without regard to letter case;
// blanks around keys and values are not significant; keys keep their order.
// The first of two equal keys wins. Texts are bytes (Windows character set or
// a board's code page) and are never converted.
//
// Reading never fails: a missing file, section or key gives the default.
// Writing returns false when the file could not be written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tazlon {

inline constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

using ProfileEntries = std::vector<std::pair<std::string, std::string>>;

class ProfileFile {
 public:
  explicit ProfileFile(std::filesystem::path path) : m_path(std::move(path)) {}

  const std::filesystem::path& path() const { return m_path; }

  // The value of `key`, cut to `maxChars` characters, or `def` (also cut) when
  // the key is missing. With an empty `key` it returns the key names of the
  // section, each ended by a NUL byte; only names that fit whole into
  // `maxChars` characters (their NULs counted) are listed.
  std::string GetString(std::string_view section, std::string_view key, std::string_view def = {},
                        std::size_t maxChars = kNoLimit) const;

  // The leading decimal number of the value (sign allowed) as a 16-bit signed
  // integer; `def` when the key is missing, 0 when the value holds no number.
  int GetInt(std::string_view section, std::string_view key, int def) const;

  // The key names of `section` in file order, as many as fit whole into
  // `room` characters with one NUL each (the classic key-list buffer).
  std::vector<std::string> KeyList(std::string_view section, std::size_t room = kNoLimit) const;

  // Every entry of `section` in file order, read in one pass.
  ProfileEntries ReadSection(std::string_view section) const;

  bool HasSection(std::string_view section) const;
  bool HasKey(std::string_view section, std::string_view key) const;

  // Sets `key` to `value`, creating the file, the section or the key when
  // missing. An existing key keeps its place and its spelling.
  bool PutString(std::string_view section, std::string_view key, std::string_view value);
  // PutString of the value written as "%i".
  bool PutInt(std::string_view section, std::string_view key, int value);
  // Several keys of one section in one write.
  bool PutStrings(std::string_view section, const ProfileEntries& entries);

  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);
  // Deletes `section` and writes it anew with `entries`, in one write.
  bool WriteSection(std::string_view section, const ProfileEntries& entries);

 private:
  std::filesystem::path m_path;
};

// True when two section or key names are the same without regard to case.
bool SameName(std::string_view a, std::string_view b);

// The file `name` the program keeps beside itself (board profiles, the
// tagline file, the packer scripts), and the file `name` in the settings
// directory. When the program directory is not the user's to write in (a
// reader installed under /usr), the program's files are the user's own
// copies in the user's data directory (see SeedDirectory).
std::filesystem::path ProgramFile(std::string_view name);
std::filesystem::path SettingsFile(std::string_view name);

// The user's copy `userDir`/`name` of a program file: made from the copy
// shipped in `programDir` (contents and permissions) the first time it is
// asked for, never replaced afterwards. Nothing is made when the program
// directory has no such file.
std::filesystem::path UserCopyOfProgramFile(const std::filesystem::path& programDir,
                                            const std::filesystem::path& userDir,
                                            std::string_view name);

}  // namespace tazlon
