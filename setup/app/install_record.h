// What setup wrote into a directory, so that a later run can tell the files
// the user changed since then from the ones it may replace.
//
// Each directory setup writes into holds the record "INSTALL.LST", one line a
// file, in the order first installed:
//
//   <size in decimal> <64-bit FNV-1a of the bytes, 16 hex digits> <name>
//
// <name> is relative to the directory ("help/tazlon.html") and runs to the end
// of the line. Lines that do not read so are ignored (and dropped when the
// record is written again); "#" starts a comment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tazlon::setup {

inline constexpr const char* kRecordName = "INSTALL.LST";

struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(std::span<const std::uint8_t> bytes);
// The stamp of a regular file; nothing when it is missing or unreadable.
std::optional<FileStamp> StampOfFile(const std::filesystem::path& path);

class InstallRecord {
 public:
  // Reads <dir>/INSTALL.LST (an empty record when there is none).
  explicit InstallRecord(std::filesystem::path dir);

  const std::filesystem::path& dir() const { return m_dir; }
  std::optional<FileStamp> Find(std::string_view name) const;
  void Set(std::string_view name, FileStamp stamp);
  // Writes the record through a temporary file and a rename.
  bool Save() const;

 private:
  std::filesystem::path m_dir;
  std::vector<std::pair<std::string, FileStamp>> m_entries;
};

// Writes `bytes` to `target` through a temporary file in the same directory,
// flushed to disk, given mode 0755 (`executable`) or 0644, and renamed over
// `target` only when whole: a failure leaves an earlier `target` as it was and
// no temporary file behind. Missing parent directories are made.
bool WriteFileWhole(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                    bool executable, std::string& error);

}  // namespace tazlon::setup
