// Extraction of ZIP archives.
//
// Records read here (little-endian; PKWARE's APPNOTE):
//
// End of central directory (22 bytes + comment)
//   OFFSET SIZE DESCRIPTION
//   0      4    signature 50 4B 05 06
//   4      2    number of this disk
//   6      2    disk holding the start of the central directory
//   8      2    entries on this disk
//   10     2    entries in total
//   12     4    size of the central directory
//   16     4    offset of the central directory (from the first disk's start)
//   20     2    comment length
//
// Central directory entry (46 bytes + name + extra + comment)
//   0      4    signature 50 4B 01 02
//   4      2    version made by
//   6      2    version needed to extract (low byte: version x 10)
//   8      2    general-purpose flags (bit 0 encrypted, 1-2 implode options,
//               bit 3 sizes and CRC follow the data)
//   10     2    method
//   12     4    DOS time, DOS date
//   16     4    CRC-32
//   20     4    compressed size
//   24     4    uncompressed size
//   28     2    name length
//   30     2    extra field length
//   32     2    comment length
//   34     2    disk number start
//   36     2    internal attributes
//   38     4    external attributes (low 16 bits: DOS attributes)
//   42     4    offset of the local header
//
// Local header (30 bytes + name + extra, then the data)
//   0      4    signature 50 4B 03 04
//   4      2    version needed to extract
//   6      2    general-purpose flags
//   8      2    method
//   10     4    DOS time, DOS date
//   14     4    CRC-32
//   18     4    compressed size
//   22     4    uncompressed size
//   26     2    name length
//   28     2    extra field length

#include "zip/unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "core/busy.h"
#include "core/codepage.h"
#include "core/cp1252.h"
#include "core/le.h"
#include "core/prompter.h"
#include "zip/crc32.h"
#include "zip/explode.h"
#include "zip/inflate.h"
#include "zip/unreduce.h"
#include "zip/unshrink.h"
#include "zip/unzip_decode.h"

namespace tazlon {
namespace {

using zip::DecodeStatus;

constexpr std::size_t kBlockSize = 8192;     // archive reads
constexpr std::size_t kHoldSize = 4;         // end-record search across blocks
constexpr std::size_t kOutBlockSize = 8192;  // file writes
constexpr std::uint64_t kMinArchive = 64;
constexpr std::uint64_t kEndSearchSpan = 65535 + 22;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralFixed = 42;  // after the signature
constexpr std::size_t kLocalFixed = 26;    // after the signature
constexpr std::size_t kLocalHeaderSize = 4 + kLocalFixed;
constexpr std::size_t kMaxStoredName = 63;
constexpr std::size_t kBatchSize = 64;
constexpr int kMaxVersion = 20;

constexpr std::uint8_t kEndSig[4] = {0x50, 0x4B, 0x05, 0x06};
constexpr std::uint8_t kCentralSig[4] = {0x50, 0x4B, 0x01, 0x02};
constexpr std::uint8_t kLocalSig[4] = {0x50, 0x4B, 0x03, 0x04};

constexpr const char* kNoticeCaption = "zip/unzip";

inline bool IsSig(const std::uint8_t* p, const std::uint8_t (&sig)[4]) {
  return std::memcmp(p, sig, 4) == 0;
}

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  ~UniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return m_fd; }
  void Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }
  // Closes now; false when close reported an error.
  bool Close() {
    int fd = m_fd;
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int m_fd;
};

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // Whole: a cut could split a UTF-8 letter of a name.
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

// A stored name in UTF-8: code page 437 turned into UTF-8, or the bytes as
// they are when the UTF-8 flag is set.
std::string NameToUtf8(std::string_view stored, std::uint16_t flags) {
  if (flags & kZipFlagUtf8) return std::string(stored);
  return NameBytesToUtf8(stored, kCp437);
}

// A name as notices show it: in UTF-8 as the file gets it, with a NUL (which
// would cut the text short) and any byte that is no whole UTF-8 sequence (a
// flagged name need not be valid, and the cut may split a letter) as "?".
std::string Shown(std::string_view stored, std::uint16_t flags) {
  const std::string name = NameToUtf8(stored.substr(0, 255), flags);
  std::string s;
  s.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = 0;
    const std::size_t n = DecodeUtf8(name, i, c);
    if (n == 0 || c == 0) {
      s += '?';
      ++i;
    } else {
      s.append(name, i, n);
      i += n;
    }
  }
  return s;
}

// The archive, read in 8192-byte blocks; a seek inside the block in memory
// only moves the read pointer.
class ArchiveReader {
 public:
  ArchiveReader(int fd, std::uint64_t length, Prompter& prompter)
      : m_fd(fd), m_length(length), m_prompter(prompter), m_buf(kBlockSize + kHoldSize) {}

  std::uint64_t length() const { return m_length; }
  std::uint64_t Tell() const { return m_pos; }

  // Moves to `pos`; false when it lies beyond the end of the file.
  bool Seek(std::uint64_t pos) {
    m_prompter.pump();
    if (pos > m_length) return false;
    m_pos = pos;
    return true;
  }
  bool Skip(std::uint64_t n) { return Seek(m_pos + n); }

  // Reads header bytes; false on a short read.
  bool ReadHeader(std::uint8_t* dst, std::size_t n) {
    m_prompter.pump();
    return Read(dst, n) == n;
  }

  std::size_t Read(std::uint8_t* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      auto chunk = Chunk(n - done);
      if (chunk.empty()) break;
      std::memcpy(dst + done, chunk.data(), chunk.size());
      done += chunk.size();
    }
    return done;
  }

  // Up to `max` bytes at the read position, from the block in memory or a
  // new block; empty at the end of the file or on a read error.
  std::span<const std::uint8_t> Chunk(std::uint64_t max) {
    if (m_pos < m_blockPos || m_pos >= m_blockPos + m_blockLen) {
      if (!Load(m_pos)) return {};
    }
    std::size_t at = static_cast<std::size_t>(m_pos - m_blockPos);
    std::size_t n = m_blockLen - at;
    if (n > max) n = static_cast<std::size_t>(max);
    m_pos += n;
    return {m_buf.data() + at, n};
  }

  // Reads the block at `pos` (used by the end-record search too).
  bool Load(std::uint64_t pos, std::size_t want = kBlockSize) {
    m_blockLen = 0;
    m_blockPos = pos;
    while (m_blockLen < want) {
      ssize_t got = ::pread(m_fd, m_buf.data() + m_blockLen, want - m_blockLen,
                            static_cast<off_t>(pos + m_blockLen));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      m_blockLen += static_cast<std::size_t>(got);
    }
    return m_blockLen > 0;
  }
  std::uint8_t* buffer() { return m_buf.data(); }
  std::size_t blockLength() const { return m_blockLen; }
  void Invalidate() { m_blockLen = 0; }

 private:
  int m_fd;
  std::uint64_t m_length;
  Prompter& m_prompter;
  std::vector<std::uint8_t> m_buf;
  std::uint64_t m_blockPos = 0;
  std::size_t m_blockLen = 0;
  std::uint64_t m_pos = 0;
};

// Finds the end record: the last signature at most 65557 bytes from the end,
// searched block by block from the back. Each block is searched with the
// first 3 bytes of the block behind it appended, so that a signature across
// a block boundary is found too.
std::optional<std::uint64_t> FindEndRecord(ArchiveReader& reader) {
  const std::uint64_t length = reader.length();
  const std::uint64_t lowest = length > kEndSearchSpan ? length - kEndSearchSpan : 0;
  const std::uint64_t highest = length - 18;  // the last position worth a look
  std::uint8_t hold[3];
  std::size_t holdLen = 0;
  std::uint64_t blockStart = length - length % kBlockSize;
  if (blockStart == length) blockStart -= kBlockSize;  // no partial block: start with a whole one
  if (length <= kBlockSize) blockStart = 0;
  for (;;) {
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, length - blockStart));
    if (!reader.Load(blockStart, want) || reader.blockLength() != want) return std::nullopt;
    std::uint8_t* buf = reader.buffer();
    std::memcpy(buf + want, hold, holdLen);
    // A last block of one or two bytes holds no whole signature: it only
    // lends its bytes to the block before it.
    const std::size_t span = want + holdLen;
    for (std::size_t i = span > 3 ? span - 3 : 0; i-- > 0;) {
      std::uint64_t pos = blockStart + i;
      if (pos < lowest) break;
      if (pos > highest) continue;
      if (buf[i] == 0x50 && IsSig(buf + i, kEndSig)) {
        reader.Invalidate();
        return pos;
      }
    }
    holdLen = std::min<std::size_t>(span, 3);
    std::memcpy(hold, buf, holdLen);
    if (blockStart == 0 || blockStart <= lowest) break;
    blockStart -= kBlockSize;
  }
  reader.Invalidate();
  return std::nullopt;
}

// One member as the central directory describes it.
struct Descriptor {
  std::uint32_t localOffset = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint32_t crc = 0;
  std::uint16_t attributes = 0;  // DOS attributes
};

// The compressed bytes of one member, straight from the archive's blocks.
class MemberSource final : public zip::ByteSource {
 public:
  MemberSource(ArchiveReader& reader, std::uint64_t size) : m_reader(reader), m_left(size) {}
  std::span<const std::uint8_t> Next() override {
    if (!m_left) return {};
    auto chunk = m_reader.Chunk(m_left);
    m_left = chunk.empty() ? 0 : m_left - chunk.size();
    return chunk;
  }

 private:
  ArchiveReader& m_reader;
  std::uint64_t m_left;
};

// The member's output file: decoded bytes go through an 8192-byte buffer;
// each full buffer is added to the CRC, written and the interface pumped.
// Nothing beyond the declared size is ever written.
class MemberWriter final : public zip::ByteSink {
 public:
  MemberWriter(int fd, std::uint64_t limit, Prompter& prompter, std::vector<std::uint8_t>& buf)
      : m_fd(fd), m_limit(limit), m_prompter(prompter), m_buf(buf) {}

  bool Put(const std::uint8_t* data, std::size_t size) override {
    if (m_failed || m_exceeded) return false;
    std::uint64_t room = m_limit - m_accepted;
    std::size_t take = size;
    if (take > room) {
      take = static_cast<std::size_t>(room);
      m_exceeded = true;
    }
    m_accepted += take;
    while (take) {
      std::size_t n = std::min(take, kOutBlockSize - m_used);
      std::memcpy(m_buf.data() + m_used, data, n);
      m_used += n;
      data += n;
      take -= n;
      if (m_used == kOutBlockSize && !FlushBlock()) return false;
    }
    return !m_exceeded;
  }

  bool Finish() { return m_used == 0 || FlushBlock(); }
  bool failed() const { return m_failed; }
  bool exceeded() const { return m_exceeded; }
  std::uint32_t crc() const { return m_crc.Value(); }

 private:
  bool FlushBlock() {
    m_crc.Update(m_buf.data(), m_used);
    std::size_t done = 0;
    while (done < m_used) {
      ssize_t n = ::write(m_fd, m_buf.data() + done, m_used - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        m_failed = true;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    m_used = 0;
    m_prompter.pump();
    return !m_failed;
  }

  int m_fd;
  std::uint64_t m_limit;
  Prompter& m_prompter;
  std::vector<std::uint8_t>& m_buf;
  std::size_t m_used = 0;
  std::uint64_t m_accepted = 0;
  Crc32Sum m_crc;
  bool m_failed = false;
  bool m_exceeded = false;
};

// The stored name cut after its last "/" or "\".
std::string_view BareName(std::string_view stored) {
  std::size_t cut = stored.find_last_of("/\\");
  return cut == std::string_view::npos ? stored : stored.substr(cut + 1);
}

// Why a stored name cannot be extracted, or null when it can. A NUL anywhere
// is refused: C strings (other tools, the user's shell) would read the name
// as far as the NUL, this program past it.
const char* RefusedName(std::string_view stored) {
  if (stored.size() > kMaxStoredName) return "File: %s\nName too long, file skipped";
  std::string_view bare = BareName(stored);
  if (bare.empty() || bare == "." || bare == ".." || stored.find('\0') != std::string_view::npos)
    return "File: %s\nName not allowed, file skipped";
  return nullptr;
}

bool Supported(int method) {
  return (method >= 0 && method <= 6) || method == 8;
}

// One central-directory entry.
struct CentralEntry {
  int needed = 0;  // version needed to extract, x 10
  std::uint16_t flags = 0;
  int method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint16_t attributes = 0;  // DOS attributes
  std::uint32_t localOffset = 0;
  std::string name;
};

// Reads the entry at the read position (signature included) and moves past
// it. kOk, or the code that stops the walk.
ZipResult ReadCentral(ArchiveReader& rd, CentralEntry& e) {
  std::uint8_t sig[4];
  std::uint8_t f[kCentralFixed];
  if (!rd.ReadHeader(sig, 4)) return ZipResult::kUnexpectedEof;
  if (!IsSig(sig, kCentralSig)) return ZipResult::kSevereError;
  if (!rd.ReadHeader(f, kCentralFixed)) return ZipResult::kUnexpectedEof;
  e.needed = f[2];
  e.flags = GetU16(f + 4);
  e.method = GetU16(f + 6);
  e.crc = GetU32(f + 12);
  e.compressedSize = GetU32(f + 16);
  e.uncompressedSize = GetU32(f + 20);
  e.attributes = GetU16(f + 34);
  e.localOffset = GetU32(f + 38);
  e.name.assign(GetU16(f + 24), '\0');
  if (!rd.ReadHeader(reinterpret_cast<std::uint8_t*>(e.name.data()), e.name.size()))
    return ZipResult::kUnexpectedEof;
  if (!rd.Skip(std::uint64_t(GetU16(f + 26)) + GetU16(f + 28))) return ZipResult::kSevereError;
  return ZipResult::kOk;
}

// Why a member is not extracted (the walk tells the user), or kNone.
enum class Skip { kNone, kEncrypted, kVersion, kMethod, kName };

Skip Screen(const CentralEntry& e) {
  if (e.flags & 1) return Skip::kEncrypted;
  if (e.needed > kMaxVersion) return Skip::kVersion;
  if (!Supported(e.method)) return Skip::kMethod;
  if (RefusedName(e.name)) return Skip::kName;
  return Skip::kNone;
}

// Bytes free for this user on the file system of `dirFd`; none known: the
// largest value.
std::uint64_t FreeSpace(int dirFd) {
  struct statvfs vfs;
  if (dirFd < 0 || ::fstatvfs(dirFd, &vfs) != 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// Creates the output file in the work directory without following links: a
// file or link of that name is removed first, then the file is made anew.
int CreateOutput(int dirFd, const std::string& name) {
  if (dirFd < 0) return -1;
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
    ::unlinkat(dirFd, name.c_str(), 0);
  return ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// Gives the file its DOS date and time (local time).
void SetDosTime(int fd, std::uint16_t time, std::uint16_t date) {
  std::tm tm{};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = (time & 0x1F) * 2;
  tm.tm_isdst = -1;
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday == 0) return;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return;
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ::futimens(fd, times);
}

class Extractor {
 public:
  Extractor(const std::filesystem::path& archive, const std::filesystem::path& workDir,
            Prompter& prompter, ArchiveProgress* progress)
      : m_archive(archive), m_workDir(workDir), m_prompter(prompter), m_progress(progress) {}

  ZipResult Run() {
    try {
      m_outBuf.resize(kOutBlockSize + 1);
    } catch (const std::bad_alloc&) {
      return ZipResult::kNoMemory;
    }
    UniqueFd fd(::open(m_archive.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
      return ZipResult::kNoArchive;
    if (static_cast<std::uint64_t>(st.st_size) < kMinArchive) return ZipResult::kCorrupt;
    ArchiveReader reader(fd.get(), static_cast<std::uint64_t>(st.st_size), m_prompter);
    m_reader = &reader;
    m_dirFd.Reset(::open(m_workDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Walk();
    return m_result;
  }

 private:
  void Raise(ZipResult r) { m_result = Worse(m_result, r); }
  // The notices name members: their text is UTF-8.
  void Notice(const std::string& text) {
    m_prompter.NoticeUtf8(text, kNoticeCaption, Icon::Information);
  }

  void Walk() {
    ArchiveReader& rd = *m_reader;
    auto endPos = FindEndRecord(rd);
    if (!endPos) return Raise(ZipResult::kCorrupt);
    std::uint8_t end[kEndRecordSize];
    if (!rd.Seek(*endPos) || !rd.ReadHeader(end, kEndRecordSize))
      return Raise(ZipResult::kUnexpectedEof);
    const unsigned thisDisk = GetU16(end + 4);
    const unsigned dirDisk = GetU16(end + 6);
    const unsigned entries = GetU16(end + 10);
    const std::uint64_t dirSize = GetU32(end + 12);
    std::uint64_t dirOffset = GetU32(end + 16);
    if (thisDisk != 0) {
      if (thisDisk == 1 && dirDisk == 1) {
        Raise(ZipResult::kWarning);
      } else {
        return Raise(ZipResult::kMultiPart);
      }
    }

    // Data in front of the archive (a self-extracting stub) move every offset.
    std::int64_t extra = static_cast<std::int64_t>(*endPos) - static_cast<std::int64_t>(dirSize) -
                         static_cast<std::int64_t>(dirOffset);
    if (extra < 0) Raise(ZipResult::kFormatError);
    if (extra > 0 && dirOffset == 0 && dirSize != 0) {
      // The directory claims to start at 0: the archive lost its beginning.
      dirOffset = static_cast<std::uint64_t>(extra);
      extra = 0;
      Raise(ZipResult::kFormatError);
    }
    if (dirSize == 0 && dirOffset == 0) return Raise(ZipResult::kWarning);

    std::uint8_t sig[4];
    auto atDirectory = [&](std::int64_t at) {
      return at >= 0 && rd.Seek(static_cast<std::uint64_t>(at)) && rd.ReadHeader(sig, 4) &&
             IsSig(sig, kCentralSig);
    };
    if (!atDirectory(static_cast<std::int64_t>(dirOffset) + extra)) {
      if (static_cast<std::int64_t>(dirOffset) + extra > static_cast<std::int64_t>(rd.length()))
        return Raise(ZipResult::kSevereError);
      extra = 0;
      Raise(ZipResult::kFormatError);
      if (!atDirectory(static_cast<std::int64_t>(dirOffset))) return Raise(ZipResult::kSevereError);
    }
    m_extra = extra;
    const std::uint64_t dirStart = rd.Tell() - 4;
    if (!CheckLayout(dirStart, entries)) return;
    if (!rd.Seek(dirStart)) return Raise(ZipResult::kSevereError);

    std::vector<Descriptor> batch;
    batch.reserve(kBatchSize);
    for (unsigned i = 0; i < entries; ++i) {
      if (!ReadEntry(batch)) return;
      if (batch.size() == kBatchSize || i + 1 == entries) {
        std::uint64_t dirPos = rd.Tell();
        for (const Descriptor& d : batch) {
          ExtractMember(d);
          if (m_diskFull || m_stopped) return;
        }
        batch.clear();
        if (!rd.Seek(dirPos)) return Raise(ZipResult::kSevereError);
      }
    }
    // The end record should follow the directory directly.
    if (!rd.ReadHeader(sig, 4) || !IsSig(sig, kEndSig)) {
      m_prompter.ErrorBoxStr(ZipResultStringId(ZipResult::kCorrupt));
      if (m_result == ZipResult::kOk) m_result = ZipResult::kWarning;
    }
  }

  // Reads the whole directory once before anything is written (silently: the
  // walk reports what it finds there) and refuses the archive when the data of
  // the members to extract overlap one another or the directory, or when they
  // would unpack to more than may be written. Each member's span runs from its
  // local header at least over the fixed header and the compressed data; the
  // exact end (names and extra fields included) is checked again when the
  // member is extracted. False when refused.
  bool CheckLayout(std::uint64_t dirStart, unsigned entries) {
    ArchiveReader& rd = *m_reader;
    struct Span {
      std::uint64_t start, end;
      const CentralEntry* entry;
    };
    std::vector<CentralEntry> members;
    std::uint64_t total = 0;
    if (!rd.Seek(dirStart)) return true;
    for (unsigned i = 0; i < entries; ++i) {
      CentralEntry e;
      if (ReadCentral(rd, e) != ZipResult::kOk) break;
      if (Screen(e) != Skip::kNone) continue;
      total += e.uncompressedSize;
      members.push_back(std::move(e));
    }
    std::vector<Span> spans;
    spans.reserve(members.size());
    for (const CentralEntry& e : members) {
      const std::int64_t at = static_cast<std::int64_t>(e.localOffset) + m_extra;
      // A header outside the file fails when the member is reached.
      if (at < 0 || static_cast<std::uint64_t>(at) >= rd.length()) continue;
      const auto start = static_cast<std::uint64_t>(at);
      spans.push_back({start, start + kLocalHeaderSize + e.compressedSize, &e});
    }
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& a, const Span& b) { return a.start < b.start; });
    m_spanLimits.clear();
    m_dirStart = dirStart;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const std::uint64_t limit = i + 1 < spans.size() ? spans[i + 1].start : dirStart;
      if (spans[i].start >= dirStart || spans[i].end > limit) {
        Notice(Format("File: %s\nOverlaps another member or the directory, nothing extracted",
                      Shown(spans[i].entry->name, spans[i].entry->flags).c_str()));
        Raise(ZipResult::kFormatError);
        return false;
      }
      m_spanLimits.emplace_back(spans[i].start, limit);
    }
    if (total > kMaxUnpackedSize) {
      Notice(
          Format("Members would unpack to %llu bytes, more than a packet holds (%llu): "
                 "nothing extracted",
                 static_cast<unsigned long long>(total),
                 static_cast<unsigned long long>(kMaxUnpackedSize)));
      Raise(ZipResult::kFormatError);
      return false;
    }
    if (const std::uint64_t free = FreeSpace(m_dirFd.get()); total > free) {
      Notice(
          Format("Members would unpack to %llu bytes, %llu free in the work directory: "
                 "nothing extracted",
                 static_cast<unsigned long long>(total), static_cast<unsigned long long>(free)));
      Raise(ZipResult::kDiskFull);
      return false;
    }
    return true;
  }

  // Where the data of the member whose local header is at `start` must end:
  // the next member's header or the directory.
  std::uint64_t SpanLimit(std::uint64_t start) const {
    auto it = std::lower_bound(m_spanLimits.begin(), m_spanLimits.end(),
                               std::make_pair(start, std::uint64_t{0}));
    return it != m_spanLimits.end() && it->first == start ? it->second : m_dirStart;
  }

  // Reads one directory entry; a member worth extracting joins the batch.
  // False when the walk must stop.
  bool ReadEntry(std::vector<Descriptor>& batch) {
    CentralEntry e;
    if (ZipResult r = ReadCentral(*m_reader, e); r != ZipResult::kOk) return Raise(r), false;
    if (e.method > 8) Notice("Unknow Compression Method");
    const std::string bare(BareName(e.name));
    switch (Screen(e)) {
      case Skip::kEncrypted:
        break;  // skipped without a word
      case Skip::kVersion:
        Notice(Format("Need version %i,%i to extract file %s", e.needed / 10, e.needed % 10,
                      Shown(bare, e.flags).c_str()));
        break;
      case Skip::kMethod:
        Notice(Format("Unsupported. compression %i \nFile: %s", e.method,
                      Shown(bare, e.flags).c_str()));
        break;
      case Skip::kName:
        Notice(Format(RefusedName(e.name), Shown(e.name, e.flags).c_str()));
        break;
      case Skip::kNone: {
        Descriptor d;
        d.localOffset = e.localOffset;
        d.compressedSize = e.compressedSize;
        d.uncompressedSize = e.uncompressedSize;
        d.crc = e.crc;
        d.attributes = e.attributes;
        batch.push_back(d);
        return true;
      }
    }
    Raise(ZipResult::kWarning);  // every skipped member
    return true;
  }

  void ExtractMember(const Descriptor& d) {
    ArchiveReader& rd = *m_reader;
    std::int64_t at = static_cast<std::int64_t>(d.localOffset) + m_extra;
    std::uint8_t sig[4];
    std::uint8_t l[kLocalFixed];
    if (at < 0 || !rd.Seek(static_cast<std::uint64_t>(at))) return Raise(ZipResult::kSevereError);
    if (!rd.ReadHeader(sig, 4)) return Raise(ZipResult::kUnexpectedEof);
    if (!IsSig(sig, kLocalSig)) return Raise(ZipResult::kSevereError);
    if (!rd.ReadHeader(l, kLocalFixed)) return Raise(ZipResult::kUnexpectedEof);
    const std::uint16_t flags = GetU16(l + 2);
    const int method = GetU16(l + 4);
    const std::uint16_t dosTime = GetU16(l + 6);
    const std::uint16_t dosDate = GetU16(l + 8);
    std::uint32_t crc = GetU32(l + 10);
    std::uint64_t compressed = GetU32(l + 14);
    if (flags & 8) {
      crc = d.crc;
      compressed = d.compressedSize;
    }
    std::string name(GetU16(l + 22), '\0');
    if (!rd.ReadHeader(reinterpret_cast<std::uint8_t*>(name.data()), name.size()))
      return Raise(ZipResult::kUnexpectedEof);
    if (!rd.Skip(GetU16(l + 24))) return Raise(ZipResult::kSevereError);

    // The local header decides the name and the method: screen them again.
    const std::string_view bare = BareName(name);
    if (flags & 1) return Raise(ZipResult::kWarning);
    if (!Supported(method)) {
      Notice(Format("Unsupported. compression %i \nFile: %s", method, Shown(bare, flags).c_str()));
      return Raise(ZipResult::kWarning);
    }
    if (const char* why = RefusedName(name)) {
      Notice(Format(why, Shown(name, flags).c_str()));
      return Raise(ZipResult::kWarning);
    }
    // The names and sizes of the local header may differ from the directory's:
    // the data must still end before the next member or the directory.
    if (rd.Tell() + compressed > SpanLimit(static_cast<std::uint64_t>(at))) {
      Notice(Format("File: %s\nOverlaps another member or the directory, extraction stopped",
                    Shown(bare, flags).c_str()));
      Raise(ZipResult::kFormatError);
      m_stopped = true;
      return;
    }

    const std::string fileName = MemberFileName(name, flags);
    UniqueFd out(CreateOutput(m_dirFd.get(), fileName));
    if (out.get() < 0) return Raise(ZipResult::kCreateOutput);
    if (m_progress)
      m_progress->Member(Format("%s - %s", fileName.c_str(), UnzipMethodVerb(method)));

    // The directory's size bounds the output, whatever the data say.
    MemberWriter writer(out.get(), d.uncompressedSize, m_prompter, m_outBuf);
    MemberSource source(rd, compressed);
    DecodeStatus status = DecodeStatus::kOk;
    const std::uint64_t size = d.uncompressedSize;
    if (method == 0) {
      for (auto chunk = source.Next(); !chunk.empty(); chunk = source.Next()) {
        if (!writer.Put(chunk.data(), chunk.size())) {
          status = DecodeStatus::kStopped;
          break;
        }
      }
    } else if (compressed == 0 && size == 0) {
      // An empty file: nothing to decode.
    } else if (method == 1) {
      status = zip::Unshrink(source, writer, size);
    } else if (method <= 5) {
      status = zip::Unreduce(source, writer, size, method - 1);
    } else if (method == 6) {
      status = zip::Explode(source, writer, size, flags);
    } else {
      status = zip::Inflate(source, writer);
    }
    if (!writer.failed() && !writer.Finish()) status = DecodeStatus::kStopped;

    ZipResult code = ZipResult::kOk;
    if (writer.failed()) {
      m_prompter.ErrorBoxStr(ZipResultStringId(ZipResult::kWriteError));
      m_diskFull = true;
      code = ZipResult::kDiskFull;
    } else if (writer.exceeded()) {
      Notice(Format("File: %s\nLarger than its directory entry says, extraction stopped",
                    Shown(bare, flags).c_str()));
      code = ZipResult::kFormatError;
    } else if (status == DecodeStatus::kNoMemory) {
      Notice("not enough memory for explode operation");
      code = ZipResult::kCorrupt;
    } else if (status == DecodeStatus::kBadData) {
      Notice("invalid data for explode format");
      code = ZipResult::kFormatError;
    }

    SetDosTime(out.get(), dosTime, dosDate);
    if (d.attributes & 0x01) {  // DOS read-only
      struct stat st;
      if (::fstat(out.get(), &st) == 0) ::fchmod(out.get(), st.st_mode & 07555);
    }
    if (!out.Close() && !m_diskFull) {
      m_prompter.ErrorBoxStr(ZipResultStringId(ZipResult::kWriteError));
      m_diskFull = true;
      code = ZipResult::kDiskFull;
    }
    // A file cut short by a failed write is known to be incomplete already.
    if (!m_diskFull && writer.crc() != crc) {
      // The name padded to 22 letters (not bytes: it is UTF-8 here).
      std::string name = Shown(bare, flags);
      const auto letters =
          static_cast<std::size_t>(std::count_if(name.begin(), name.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
          }));
      if (letters < 22) name.append(22 - letters, ' ');
      Notice(Format("File: %s\nBad CRC %08lx (Exp: %08lx)\n", name.c_str(),
                    static_cast<unsigned long>(writer.crc()), static_cast<unsigned long>(crc)));
      code = Worse(code, ZipResult::kWarning);
    }
    Raise(code);
  }

  std::filesystem::path m_archive;
  std::filesystem::path m_workDir;
  Prompter& m_prompter;
  ArchiveProgress* m_progress;
  ArchiveReader* m_reader = nullptr;
  UniqueFd m_dirFd;
  std::vector<std::uint8_t> m_outBuf;
  std::int64_t m_extra = 0;
  std::uint64_t m_dirStart = 0;
  // Local-header position -> where that member's data must end, sorted.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> m_spanLimits;
  ZipResult m_result = ZipResult::kOk;
  bool m_diskFull = false;
  bool m_stopped = false;  // the walk ends (an overlap found late)
};

}  // namespace

std::string MemberFileName(std::string_view storedName, std::uint16_t flags) {
  return NameToUtf8(BareName(storedName), flags);
}

const char* UnzipMethodVerb(int method) {
  switch (method) {
    case 0:
      return "Extracting";
    case 1:
      return "Unshrinking";
    case 2:
    case 3:
    case 4:
    case 5:
      return "Expanding";
    case 6:
      return "Exploding";
    case 8:
      return "Inflating";
    default:
      return "";
  }
}

ZipResult UnzipArchive(const std::filesystem::path& archive, const std::filesystem::path& workDir,
                       Prompter& prompter, ArchiveProgress* progress) {
  BusyGuard busy;
  struct ProgressScope {
    ArchiveProgress* p;
    ~ProgressScope() {
      if (p) p->End();
    }
  } scope{progress};
  if (progress) progress->Begin(archive.native());

  ZipResult result;
  try {
    Extractor extractor(archive, workDir, prompter, progress);
    result = extractor.Run();
  } catch (const std::bad_alloc&) {
    result = ZipResult::kNoMemory;
  }
  ShowZipResult(prompter, result);
  return result;
}

}  // namespace tazlon
