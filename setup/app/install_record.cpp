/*
 * Stamps bytes with their size and a 64-bit hash, keeps the stamps by file name in a text record,
 * and replaces files by renaming a finished temporary over them. The constructor loads a record
 * and Set() changes it in memory; nothing reaches the disk until Save() turns the entries into
 * text and hands it to WriteFileWhole().
 */
#include "app/install_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace tazlon::setup {
namespace fs = std::filesystem;

// FNV-1a mixes a byte in before it multiplies. With the two steps swapped, stamps in existing
// records would no longer match their files.
FileStamp StampOf(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return {bytes.size(), h};
}

// An empty file still yields a stamp, so callers can tell it from a missing one.
std::optional<FileStamp> StampOfFile(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return StampOf(bytes);
}

InstallRecord::InstallRecord(fs::path dir) : m_dir(std::move(dir)) {
  std::ifstream in(m_dir / kRecordName);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned long long size = 0, hash = 0;
    int used = 0;
    // sscanf does not count %n, hence 2; `used` becomes the offset of the name. In "5
    // 00000000000000ff a b.txt" it is 19, and the name keeps its inner space. A line that ends
    // after the hash is skipped.
    if (std::sscanf(line.c_str(), "%llu %16llx %n", &size, &hash, &used) != 2 || used <= 0 ||
        static_cast<std::size_t>(used) >= line.size()) {
      continue;
    }
    Set(std::string_view(line).substr(static_cast<std::size_t>(used)), {size, hash});
  }
}

std::optional<FileStamp> InstallRecord::Find(std::string_view name) const {
  for (const auto& [n, stamp] : m_entries) {
    if (n == name) return stamp;
  }
  return std::nullopt;
}

// A known name keeps its place and takes the new stamp, so of two record lines with one name the
// later wins.
void InstallRecord::Set(std::string_view name, FileStamp stamp) {
  for (auto& [n, s] : m_entries) {
    if (n == name) {
      s = stamp;
      return;
    }
  }
  m_entries.emplace_back(std::string(name), stamp);
}

bool InstallRecord::Save() const {
  std::string text = "# Files setup installed here: size, FNV-1a 64 of the bytes, name\n";
  char buf[64];
  for (const auto& [name, stamp] : m_entries) {
    std::snprintf(buf, sizeof buf, "%" PRIu64 " %016" PRIx64 " ", stamp.size, stamp.hash);
    text += buf + name + "\n";
  }
  std::string error;
  return WriteFileWhole(m_dir / kRecordName,
                        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, false,
                        error);
}

bool WriteFileWhole(const fs::path& target, std::span<const std::uint8_t> bytes, bool executable,
                    std::string& error) {
  std::error_code ec;
  const fs::path dir = target.parent_path();
  // An error here is not looked at: without the directory, mkstemp() fails and reports it.
  if (!dir.empty()) fs::create_directories(dir, ec);
  std::string pattern = (dir / ("." + target.filename().string() + ".setup-XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = target.string() + ": " + std::strerror(errno);
    return false;
  }
  const fs::path temp = pattern;
  auto fail = [&](int err) {
    error = target.string() + ": " + std::strerror(err);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // mkstemp() creates the file with mode 0600, and fchmod() is not subject to the umask.
  if (::fchmod(fd, executable ? 0755 : 0644) != 0) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  // The descriptor must not be closed a second time, so this path does not go through fail().
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    error = target.string() + ": " + std::strerror(err);
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    error = target.string() + ": " + std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace tazlon::setup
