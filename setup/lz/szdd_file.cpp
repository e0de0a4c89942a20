// SZDD expansion and compression from file to file.
//
// The target is written to ".<name>.<pid>.<n>.tmp" in the target's directory,
// flushed to disk, and renamed over the target: a reader of the target sees
// the old file or the whole new one, never a part.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "lz/szdd.h"

namespace tazlon::lz {
namespace {

// A file descriptor closed on every way out.
class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  bool Close() {
    if (m_fd < 0) return true;
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0;
  }

 private:
  int m_fd;
};

bool ReadWhole(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  // Read to the end rather than trust the size: the file may grow or shrink.
  std::uint8_t block[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    bytes.insert(bytes.end(), block, block + got);
  }
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return true;
}

// Writes `bytes` as `target` through a temporary file beside it.
bool WriteReplacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return false;
  const std::filesystem::path dir = target.parent_path();
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;

  std::filesystem::path temp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = dir /
           ("." + name + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp");
    // 0666 less the umask, as any new file gets.
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) return false;
  }
  if (raw < 0) return false;
  Fd fd(raw);
  bool ok = WriteAll(fd.get(), bytes);
  if (ok && replacing && S_ISREG(old.st_mode)) ok = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
  ok = ok && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

LzStatus ExpandFile(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::vector<std::uint8_t> in;
  if (!ReadWhole(source, in)) return LzStatus::ReadFailed;
  std::vector<std::uint8_t> out;
  const LzStatus status = SzddExpand(in, out);
  if (status == LzStatus::NotSzdd) {
    // As the LZ library did: a file that is not compressed is copied.
    return WriteReplacing(target, in) ? LzStatus::Ok : LzStatus::WriteFailed;
  }
  if (status != LzStatus::Ok) return status;
  return WriteReplacing(target, out) ? LzStatus::Ok : LzStatus::WriteFailed;
}

LzStatus CompressFile(const std::filesystem::path& source, const std::filesystem::path& target,
                      char missingChar) {
  std::vector<std::uint8_t> in;
  if (!ReadWhole(source, in)) return LzStatus::ReadFailed;
  if (in.size() > 0xFFFFFFFFu) return LzStatus::TooLarge;
  const std::vector<std::uint8_t> out = SzddCompress(in, missingChar);
  return WriteReplacing(target, out) ? LzStatus::Ok : LzStatus::WriteFailed;
}

LzStatus CompressFile(const std::filesystem::path& source, const std::filesystem::path& target) {
  const std::string sourceName = source.filename().string();
  const std::string targetName = target.filename().string();
  char missing = '\0';
  if (!sourceName.empty() && targetName != sourceName + "_") missing = sourceName.back();
  return CompressFile(source, target, missing);
}

}  // namespace tazlon::lz
