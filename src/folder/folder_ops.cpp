/*
 * Opens, creates, locks and deletes message folders, and runs the operations that append to, thin
 * out, pack and export one. Opening checks the name, puts back a folder left aside by an
 * interrupted pack, takes the flock and only then lets the engine open the base. The resulting
 * handle is listed in a process-wide registry until it closes. Appending writes the text before
 * the record that points at it, so a failure can be undone by truncating the text file. Reading,
 * packing and exporting pass each record through one damage check before its offset and length are
 * used. Packing builds a full copy beside the folder and swaps it in while the write lock is still
 * held.
 */
#include "folder/folder_ops.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/cp1252.h"
#include "core/limits.h"
#include "core/no_case.h"
#include "core/string_table.h"
#include "folder/block_file.h"
#include "folder/folder_archive.h"
#include "packet/qwk_header.h"

namespace tazlon::folder {
namespace fs = std::filesystem;

namespace {

// Text numbers, handed to the prompter's boxes or to LoadStr; kLockTries at the end of the list is
// a count instead.
constexpr int kTextWriting = 5;
constexpr int kTextExporting = 14;
constexpr int kTextPacking = 30;
constexpr int kTextRebuildFailed = 36;
constexpr int kTextDeleting = 39;
constexpr int kTextCreating = 60;
constexpr int kTextOpening = 61;
constexpr int kTextClosing = 62;
constexpr int kTextLocking = 63;
constexpr int kTextMessed = 64;
constexpr int kTextCantInsert = 65;
constexpr int kTextCreateAsk = 113;
// With the 10 ms sleep in TakeLock, 50 tries wait about half a second before the folder counts as
// busy.
constexpr int kLockTries = 50;

// One open handle. The handle pointer identifies the entry when Close removes it; the key finds
// other handles on the same directory.
struct OpenEntry {
  const FolderHandle* handle;
  std::string key;  // the folder's directory, absolute and normal
  bool write;
};
// OpenAny adds an entry as its last step and Close erases it, so an attempt that fails on the way
// never shows up here.
std::vector<OpenEntry> g_open;

// Makes different spellings of one directory compare equal: relative paths become absolute, and
// symbolic links are resolved as far as the path exists. weakly_canonical accepts a folder that
// has yet to be created.
std::string KeyOf(const fs::path& dir) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  return p.lexically_normal().string();
}

std::string NameOf(const fs::path& dir) {
  fs::path d = dir;
  // A path with a trailing slash has an empty filename: "MSG/mail/" steps up to "MSG/mail" and
  // yields "mail".
  if (d.filename().empty()) d = d.parent_path();
  return d.filename().string();
}

// Cuts a text file back after a failed append. When even that fails the
// extra bytes stay behind the last message, where no record points.
void CutFile(int fd, uint64_t size) {
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) return;
}

// Gives 0 when fstat fails. RecordDamage then finds every message running past the end, so nothing
// is read on a guessed size.
uint64_t FileSize(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Takes the flock, trying a while when another holder has it.
bool TakeLock(int fd, bool write) {
  for (int i = 0; i < kLockTries; ++i) {
    // The non-blocking form keeps the wait bounded; a plain flock would hang for as long as the
    // other holder stays.
    if (flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
    // Only a lock held elsewhere or an interrupting signal is worth another try. Other errors
    // would come back the same way, so they end the wait at once.
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    usleep(10000);
  }
  return false;
}

// The directory a pack builds the new folder in, and the one the old folder
// waits in when the system cannot exchange two directories at once.
fs::path PackDir(const fs::path& dir) {
  // "MSG/mail" is packed in "MSG/.mail.pack". Sharing the parent directory lets a rename do the
  // swap, and the leading dot makes ValidFolderName refuse the name, which keeps it out of
  // ListFolders.
  return dir.parent_path() / ("." + NameOf(dir) + ".pack");
}
fs::path PackOldDir(const fs::path& dir) {
  return dir.parent_path() / ("." + NameOf(dir) + ".old");
}

// A pack cut short between its two renames left the old folder aside: put
// it back.
void RecoverPack(const fs::path& dir) {
  std::error_code ec;
  const fs::path old = PackOldDir(dir);
  // Both conditions matter: an existing folder is never replaced, and the set-aside directory must
  // hold this folder's record file before it is moved back.
  if (!fs::exists(dir, ec) && fs::exists(old / (NameOf(dir) + ".TAZ"), ec)) {
    fs::rename(old, dir, ec);
  }
}

// Shows the failure and returns null in one expression, so that each refusing branch of OpenAny
// can return it directly.
std::unique_ptr<FolderHandle> Refuse(Prompter& prompter, int text, const std::string& detail) {
  prompter.ErrorBoxStr(text, detail);
  return nullptr;
}

}  // namespace

// --- Names and places ----------------------------------------------------------

bool ValidFolderName(std::string_view name) {
  if (name.empty() || name.size() > kFolderNameMax || name[0] == '.') return false;
  // The explicit length 3 puts the zero byte into the search set; a view made from the bare
  // literal would stop before it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// With no directory configured it tries HOME, then the password entry of the user, then /tmp. The
// first two count only when they begin with "/", so the result does not depend on the current
// directory.
fs::path FolderSaveDir(const std::string& dirSave) {
  if (!dirSave.empty()) return fs::path(dirSave);
  const char* home = std::getenv("HOME");
  std::string h = home && *home == '/' ? home : "";
  if (h.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/')
      h = pw->pw_dir;
  }
  if (h.empty()) h = "/tmp";
  return fs::path(h) / "MSG";
}

std::string FolderRecordPathOf(const fs::path& saveDir, std::string_view name) {
  return (saveDir / std::string(name) / (std::string(name) + ".TAZ")).string();
}

// A save directory that is missing or unreadable gives an empty list. The order is by byte value,
// so "Zeta" comes before "alpha".
std::vector<std::string> ListFolders(const fs::path& saveDir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(saveDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // An error on one entry only skips that entry, because the increment that follows sets ec anew
    // before the loop tests it.
    if (!ValidFolderName(name) || !it->is_directory(ec)) continue;
    if (fs::is_regular_file(it->path() / (name + ".TAZ"), ec)) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool IsAutomaticFolder(std::string_view name) {
  return EqualNoCase(name, "reply") || EqualNoCase(name, "for_me");
}

// A file that is already missing does not count as an error, so a deletion that stopped halfway
// can be run again. The record file goes first, and from then on ListFolders no longer reports the
// directory.
bool DeleteFolderFiles(const fs::path& dir, std::string* error) {
  const std::string name = NameOf(dir);
  std::vector<fs::path> files = {dir / (name + ".TAZ"), dir / (name + ".TZQ")};
  for (const FieldDef& f : kFolderFields) {
    if (f.indexName) files.push_back(dir / f.indexName);
  }
  std::error_code ec;
  for (const fs::path& f : files) {
    fs::remove(f, ec);
    if (ec) {
      if (error) *error = f.string();
      return false;
    }
  }
  // The result stays true when the directory itself remains, whether because other files are in it
  // or because it could not be removed.
  if (fs::is_empty(dir, ec)) fs::remove(dir, ec);
  return true;
}

// --- Open folders --------------------------------------------------------------

int OpenFolderCount() {
  return static_cast<int>(g_open.size());
}

// Shared path of Open and OpenRead. Until the handle takes over the descriptor and the base near
// the end, each early return has to release them itself, which is what the fail lambda does.
std::unique_ptr<FolderHandle> FolderHandle::OpenAny(const fs::path& dir, CreateMode create,
                                                    Prompter& prompter, bool write) {
  const std::string name = NameOf(dir);
  if (!ValidFolderName(name)) return Refuse(prompter, kTextOpening, name);
  const std::string key = KeyOf(dir);
  for (const OpenEntry& e : g_open) {
    // Readers may share a folder, but a writer tolerates no second handle. Checking the registry
    // first refuses a clash inside this process at once, without the half second of lock tries.
    if (e.key == key && (write || e.write)) return Refuse(prompter, kTextLocking, name);
  }
  // Has to come before the test for the record file. Otherwise a folder left aside by a pack would
  // look missing, and an empty one could be created in its place.
  RecoverPack(dir);
  const std::string path = (dir / (name + ".TAZ")).string();
  if (::access(path.c_str(), F_OK) != 0) {
    if (!write || create == CreateMode::kNever) return Refuse(prompter, kTextOpening, name);
    // A "no" to the question returns null without an error box, since the user has made the
    // choice.
    if (create == CreateMode::kAsk && !IsAutomaticFolder(name) &&
        prompter.Ask(LoadStr(kTextCreateAsk)) != Answer::Yes) {
      return nullptr;
    }
    if (BaseCreate(path.c_str(), kFolderRecordSize, kFolderFieldCount, kFolderFields) != 0)
      return Refuse(prompter, kTextCreating, name);
  }
  // The constructor is private, so make_unique cannot be used here.
  std::unique_ptr<FolderHandle> h(new FolderHandle());
  // This descriptor exists only to carry the flock, separate from the files the engine opens.
  // flock works on a read-only descriptor even for an exclusive lock.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Refuse(prompter, kTextOpening, name + " (" + std::to_string(errno) + ")");
  if (!TakeLock(fd, write)) {
    ::close(fd);
    return Refuse(prompter, kTextLocking, name);
  }
  FolderBase* base = nullptr;
  // Closes the base before the descriptor, so the flock is held until the engine has let go of the
  // files. It serves the failures before base is set as well.
  auto fail = [&](int text, const std::string& detail) {
    if (base) BaseClose(base);
    ::close(fd);
    return Refuse(prompter, text, detail);
  };
  base = BaseOpen(path.c_str(), write ? "r+" : "r", kFolderFieldCount, kFolderFields, nullptr);
  if (!base && !write && EngineError == static_cast<int16_t>(Ec::kBaseRebuild) &&
      flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // A reader that finds an index missing rebuilds it while it holds the
    // folder alone.
    base = BaseOpen(path.c_str(), "r+", kFolderFieldCount, kFolderFields, nullptr);
    // Back to a shared lock once the rebuild attempt is over, so that other readers can come in
    // again.
    flock(fd, LOCK_SH);
  }
  // EngineError still holds the code of the last BaseOpen and picks the text: a failed rebuild, a
  // damaged base with its description, or a plain open failure with the number.
  if (!base) {
    if (EngineError == static_cast<int16_t>(Ec::kBaseRebuild)) return fail(kTextRebuildFailed, "");
    if (EngineError == static_cast<int16_t>(Ec::kBaseCorrupt))
      return fail(kTextMessed, name + "\n" + BaseDamage());
    return fail(kTextOpening, name + " (" + std::to_string(EngineError) + ")");
  }
  if (BaseLock(base, write ? kWriteLock : kReadLock) != 0) {
    if (EngineError == static_cast<int16_t>(Ec::kBaseCorrupt))
      return fail(kTextMessed, name + "\n" + BaseDamage());
    return fail(kTextLocking, name + " (" + std::to_string(EngineError) + ")");
  }
  // From here the handle owns both the base and the descriptor, and its destructor releases them.
  h->m_base = base;
  h->m_lockFd = fd;
  h->m_name = name;
  h->m_dir = dir;
  h->m_prompter = &prompter;
  // The engine keeps a pointer into the handle's own record. This holds because the handle lives
  // on the heap and cannot be copied or moved.
  base->recordBuffer = h->m_record.bytes.data();
  g_open.push_back({h.get(), key, write});
  return h;
}

std::unique_ptr<FolderHandle> FolderHandle::Open(const fs::path& dir, CreateMode create,
                                                 Prompter& prompter) {
  return OpenAny(dir, create, prompter, true);
}

std::unique_ptr<FolderHandle> FolderHandle::OpenRead(const fs::path& dir, Prompter& prompter) {
  return OpenAny(dir, CreateMode::kNever, prompter, false);
}

std::string FolderHandle::recordPath() const {
  return (m_dir / (m_name + ".TAZ")).string();
}

// May be called more than once: the base and the descriptor are reset after release, so a later
// call, such as the destructor's, finds nothing to do and returns true. The base is closed while
// the flock is still held, and the flock and registry entry are given up even when that close
// fails.
bool FolderHandle::Close() {
  bool ok = true;
  if (m_base) {
    if (BaseClose(m_base) != 0) {
      ok = false;
      if (m_prompter) m_prompter->ErrorBoxStr(kTextClosing, m_name);
    }
    m_base = nullptr;
  }
  if (m_lockFd >= 0) {
    ::close(m_lockFd);  // gives the flock back
    m_lockFd = -1;
  }
  std::erase_if(g_open, [this](const OpenEntry& e) { return e.handle == this; });
  return ok;
}

FolderHandle::~FolderHandle() {
  Close();
}

// --- Records and texts ----------------------------------------------------------

std::string RecordDamage(const FolderRecord& r, uint64_t textSize) {
  // Widened to 64 bits, so that the sum of offset and length below cannot overflow.
  const int64_t ptr = r.ptr();
  const uint32_t length = r.length();
  const std::string at = "record at offset " + std::to_string(ptr) + ": ";
  // The range in the message is written out as text, so it has to be changed together with the two
  // constants.
  if (length < kMinMessageLength || length > kMaxMessageLength)
    return at + "length " + std::to_string(length) + " outside 128..44018";
  // Also catches negative offsets, which must happen before the next test converts the offset to
  // unsigned. In a text file of 300 bytes, offset 128 with length 256 passes here but ends at 384
  // and fails there.
  if (ptr < static_cast<int64_t>(kLeadingBlockSize)) return at + "offset inside the leading block";
  if (static_cast<uint64_t>(ptr) + length > textSize)
    return at + "the message runs past the end of the text file (" + std::to_string(textSize) +
           " bytes)";
  return {};
}

bool ReadFolderMessage(const FolderHandle& h, const FolderRecord& r, std::string& out,
                       std::string* damage) {
  const int fd = BaseTextFile(h.base());
  // The size is taken afresh for each message, so texts appended since the last call count as
  // present.
  std::string d = RecordDamage(r, FileSize(fd));
  if (d.empty()) {
    out.resize(r.length());
    if (!ReadAll(fd, out.data(), out.size(), r.ptr())) d = "reading the text file failed";
  }
  if (!d.empty()) {
    out.clear();
    if (damage) *damage = d;
    return false;
  }
  return true;
}

// A message of exactly 44,018 bytes passes unchanged even though it is not whole blocks. One of
// 45,000 bytes is cut to 343 * 128 = 43,904, and the header is rewritten so that its block count
// agrees with the new length.
bool CutToWholeBlocks(std::string& message) {
  if (message.size() <= kMaxMessageLength) return false;
  message.resize(kMaxMessageBlocks * kQwkBlockSize);
  QwkHeader header = QwkHeader::FromBytes(reinterpret_cast<const uint8_t*>(message.data()));
  header.SetBlockCount(kMaxMessageBlocks);
  std::copy(header.bytes.begin(), header.bytes.end(), message.begin());
  return true;
}

// The text goes in first because a record must never point at bytes that are not there. The
// caller's offset advances only on success, so a run of calls can pass the same variable along.
AppendResult AppendMessageAt(FolderHandle& h, std::string message, FolderRecord& record,
                             uint32_t& offset, Prompter& prompter) {
  CutToWholeBlocks(message);
  const int fd = BaseTextFile(h.base());
  auto cutBack = [&] { CutFile(fd, offset); };
  // Offsets are stored as signed 32-bit values, so a message that would end beyond INT32_MAX is
  // refused before any write. The sum is formed in 64 bits, since 32 could wrap around.
  if (message.size() < kMinMessageLength ||
      offset + uint64_t{message.size()} > static_cast<uint64_t>(INT32_MAX) ||
      !WriteAll(fd, message.data(), message.size(), offset)) {
    // A message that is too short was never written, so there is nothing to cut.
    if (message.size() >= kMinMessageLength) cutBack();
    prompter.ErrorBoxStr(kTextWriting, h.name());
    return AppendResult::kWriteFailed;
  }
  record.setPtr(static_cast<int32_t>(offset));
  // Fits 16 bits, because the cut above leaves at most 44,018 bytes.
  record.setLength(static_cast<uint16_t>(message.size()));
  if (BaseInsert(h.base(), record.bytes.data()) != 0) {
    // Copied at once, so that both boxes below speak of the insert's own error whatever runs in
    // between.
    const int code = EngineError;
    cutBack();
    if (code == static_cast<int>(Ec::kBaseDuplicate)) prompter.ErrorBoxStr(kTextMessed, h.name());
    // Shows the size of the code plus 1000; a code of -7 would read 1007.
    prompter.ErrorBoxStr(kTextCantInsert, std::to_string(std::abs(code) + 1000));
    return AppendResult::kInsertFailed;
  }
  offset += static_cast<uint32_t>(message.size());
  return AppendResult::kOk;
}

AppendResult AppendMessage(FolderHandle& h, std::string message, FolderRecord& record,
                           Prompter& prompter, int browseKey) {
  const int fd = BaseTextFile(h.base());
  // Measured before FolderAppendOffset, which may itself extend the file with the leading block.
  const uint64_t before = FileSize(fd);
  uint32_t offset = 0;
  if (FolderAppendOffset(h.base(), browseKey, &offset) != 0) {
    CutFile(fd, before);
    prompter.ErrorBoxStr(kTextWriting, h.name());
    return AppendResult::kWriteFailed;
  }
  const uint32_t start = offset;
  AppendResult r = AppendMessageAt(h, std::move(message), record, offset, prompter);
  // With an empty text file, before is 0 and start lies behind the leading block. AppendMessageAt
  // cuts back only to start, so this second cut is what returns the file to 0 bytes.
  if (r != AppendResult::kOk && before < start) {
    CutFile(fd, before);  // the leading block written for this message goes too
  }
  return r;
}

// --- Delete old messages -----------------------------------------------------------

int FolderDateValue(std::string_view d) {
  if (d.size() < 6) return -1;
  for (int i = 0; i < 6; ++i) {
    if (d[i] < '0' || d[i] > '9') return -1;
  }
  auto two = [&](int i) { return (d[i] - '0') * 10 + (d[i + 1] - '0'); };
  const int yy = two(0);
  const int year = yy < 80 ? 2000 + yy : 1900 + yy;
  return year * 10000 + two(2) * 100 + two(4);
}

// Collects positions without deleting, so the walk along the offset index is not disturbed by its
// own changes. Records dated exactly on the limit are not included.
std::vector<uint32_t> OlderRecords(FolderHandle& h, std::string_view yymmdd) {
  std::vector<uint32_t> out;
  const int limit = FolderDateValue(yymmdd);
  FolderBase* b = h.base();
  const uint32_t count = BaseRecordCount(b);
  if (limit < 0 || count == 0 || BaseKeyFirst(b, kFieldPtr) != 0) return out;
  uint32_t pos = 0;
  // Bounded by the record count as well, so an index chain that loops back on itself cannot keep
  // the walk going forever.
  for (uint32_t seen = 0; seen < count && BaseGetPos(b, &pos) == 0 && pos != 0; ++seen) {
    char date[6];
    if (BaseReadField(b, kFieldDate, date) != 0) break;
    const int v = FolderDateValue(std::string_view(date, 6));
    if (v >= 0 && v < limit) out.push_back(pos);
    if (BaseKeyNext(b, kFieldPtr) != 0) break;
  }
  return out;
}

// Records deleted before a failure stay deleted, and the returned count covers just those. Only
// records are removed here; the space of their texts is regained by PackFolder.
int DeleteRecords(FolderHandle& h, const std::vector<uint32_t>& positions, Prompter& prompter) {
  int done = 0;
  for (uint32_t pos : positions) {
    if (BaseSetPos(h.base(), &pos) != 0 || BaseDelete(h.base()) != 0) {
      prompter.ErrorBoxStr(kTextDeleting, h.name() + " (" + std::to_string(EngineError) + ")");
      break;
    }
    ++done;
    // Lets the prompter run its pump once every 64 deletions during a long run.
    if (done % 64 == 0) prompter.pump();
  }
  return done;
}

// --- Pack ---------------------------------------------------------------------------

namespace {

bool SyncPath(const fs::path& p, bool directory) {
  int fd = ::open(p.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// One message on its way through a pack. The position names the same record in the old file and in
// the copy, because the record file is copied whole before any offset is changed.
struct Moved {
  uint32_t position;
  int32_t oldPtr;
  int32_t newPtr;
  uint16_t length;
};

// Builds the packed folder in `to` (which must not exist) from the open
// folder `h`, whose records in offset order are `moves` (new offsets filled
// in here). Empty when it worked, else what failed.
std::string BuildPacked(FolderHandle& h, std::vector<Moved>& moves, const fs::path& to,
                        Prompter& prompter, uint64_t* packedSize) {
  const std::string name = h.name();
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return to.string() + ": " + ec.message();
  // The records and the indexes whose keys do not change are copied; the
  // offset index is built again from the records below.
  std::vector<std::string> files = {name + ".TAZ"};
  for (const FieldDef& f : kFolderFields) {
    // Copying the offset index would hand the new folder keys that still hold the old offsets.
    // With its file absent, BaseOpen further down has to build it.
    if (f.indexName && std::strcmp(f.indexName, kFolderFields[kFieldPtr].indexName) != 0)
      files.push_back(f.indexName);
  }
  for (const std::string& f : files) {
    fs::copy_file(h.dir() / f, to / f, fs::copy_options::overwrite_existing, ec);
    if (ec) return f + ": " + ec.message();
  }
  // The texts, in offset order, from 128 on, behind the old leading block.
  const int in = BaseTextFile(h.base());
  const fs::path textPath = to / (name + ".TZQ");
  int out = ::open(textPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return textPath.string() + ": " + std::strerror(errno);
  // One buffer serves all messages, since PackFolder has already held every length to this
  // maximum.
  std::string buffer(kMaxMessageLength, '\0');
  bool ok = true;
  char lead[kLeadingBlockSize] = {};
  // The old leading block is carried over. If it cannot be read, a new one is made of zeros with
  // the current time in its first four bytes.
  if (!ReadAll(in, lead, sizeof lead, 0)) {
    const uint32_t now = static_cast<uint32_t>(time(nullptr));
    std::memset(lead, 0, sizeof lead);
    std::memcpy(lead, &now, 4);  // little-endian on every system we build for
  }
  ok = WriteAll(out, lead, sizeof lead, 0);
  uint64_t at = kLeadingBlockSize;
  int done = 0;
  // Closes the gaps left by deleted messages. With lengths 256 and 384 at old offsets 128 and
  // 1000, the new offsets are 128 and 384, and the file ends at 768.
  for (Moved& m : moves) {
    if (!ok) break;
    ok = ReadAll(in, buffer.data(), m.length, m.oldPtr) &&
         WriteAll(out, buffer.data(), m.length, static_cast<off_t>(at));
    m.newPtr = static_cast<int32_t>(at);
    at += m.length;
    if (++done % 256 == 0) prompter.pump();
  }
  if (ok) ok = fsync(out) == 0;
  // close can report a write error that was held back, so its result counts too.
  if (::close(out) != 0) ok = false;
  if (!ok) return textPath.string() + ": writing failed";
  *packedSize = at;
  // The records take their new offsets.
  const std::string recordPath = (to / (name + ".TAZ")).string();
  RecordFile* rf = RecordOpen(recordPath.c_str(), "r+");
  if (!rf) return recordPath + ": open failed (" + std::to_string(EngineError) + ")";
  ok = RecordLock(rf, kWriteLock) == 0;
  FolderRecord r;
  for (const Moved& m : moves) {
    if (!ok) break;
    // Messages in front of the first gap keep their offsets, so their records need no rewriting.
    if (m.newPtr == m.oldPtr) continue;
    ok = RecordSetPos(rf, &m.position) == 0 && RecordRead(rf, r.bytes.data()) == 0;
    r.setPtr(m.newPtr);
    ok = ok && RecordUpdate(rf, r.bytes.data()) == 0;
  }
  // Unlock and close run even after a failed update, so the record file is released on that path
  // too.
  if (RecordLock(rf, kUnlock) != 0) ok = false;
  if (RecordClose(rf) != 0) ok = false;
  if (!ok)
    return recordPath + ": updating the records failed (" + std::to_string(EngineError) + ")";
  // Opening builds the offset index from the records.
  FolderBase* b = BaseOpen(recordPath.c_str(), "r+", kFolderFieldCount, kFolderFields, nullptr);
  if (!b) return recordPath + ": building the index failed (" + std::to_string(EngineError) + ")";
  if (BaseClose(b) != 0) return recordPath + ": closing failed";
  // File contents and then the directory go to disk before the caller swaps the folder in. Without
  // this a crash after the rename could leave the new name on incomplete files.
  for (const auto& e : fs::directory_iterator(to, ec)) {
    if (!SyncPath(e.path(), false)) return e.path().string() + ": sync failed";
  }
  if (!SyncPath(to, true)) return to.string() + ": sync failed";
  return {};
}

}  // namespace

// The handle opened here keeps the write lock from the first check until the swap is done.
// Failures up to the swap return with ok false and the work directory removed.
PackResult PackFolder(const fs::path& dir, Prompter& prompter) {
  PackResult result;
  std::unique_ptr<FolderHandle> h = FolderHandle::Open(dir, CreateMode::kNever, prompter);
  if (!h) return result;
  const std::string name = h->name();
  FolderBase* b = h->base();
  const uint64_t textSize = FileSize(BaseTextFile(b));
  result.before = textSize;
  // Every record is checked before anything is written.
  std::vector<Moved> moves;
  const uint32_t count = BaseRecordCount(b);
  moves.reserve(count);
  if (count > 0) {
    if (BaseKeyFirst(b, kFieldPtr) != 0) {
      prompter.ErrorBoxStr(kTextPacking, name + " (" + std::to_string(EngineError) + ")");
      return result;
    }
    uint32_t pos = 0;
    FolderRecord r;
    while (BaseGetPos(b, &pos) == 0 && pos != 0) {
      // More index entries than records means the index contradicts the record file, so the pack
      // stops instead of copying a message twice.
      if (moves.size() >= count || BaseRead(b, r.bytes.data()) != 0) {
        prompter.ErrorBoxStr(kTextPacking, name + " (" + std::to_string(EngineError) + ")");
        return result;
      }
      // A single damaged record ends the pack, as its text could be neither copied nor dropped
      // without losing something unnoticed.
      if (std::string d = RecordDamage(r, textSize); !d.empty()) {
        prompter.ErrorBoxStr(kTextPacking, name + "\n" + d);
        return result;
      }
      moves.push_back({pos, r.ptr(), 0, r.length()});
      if (BaseKeyNext(b, kFieldPtr) != 0) {
        prompter.ErrorBoxStr(kTextPacking, name + " (" + std::to_string(EngineError) + ")");
        return result;
      }
    }
  }
  const fs::path work = PackDir(dir);
  std::error_code ec;
  // Remains of an interrupted pack are cleared, since BuildPacked expects a directory that does
  // not exist.
  fs::remove_all(work, ec);
  uint64_t packed = 0;
  if (std::string failed = BuildPacked(*h, moves, work, prompter, &packed); !failed.empty()) {
    fs::remove_all(work, ec);
    prompter.ErrorBoxStr(kTextPacking, name + "\n" + failed);
    return result;
  }
  // One rename puts the new folder in place of the old; the lock is held
  // until it is done.
  BlockWriteHookPoint();
  // The exchange leaves no moment at which the folder's name is missing. The flock belongs to the
  // old record file itself, not to its path, so it stays held after the swap.
  if (renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
    // A file system that cannot exchange: the old folder steps aside first,
    // and opening the folder puts it back if nothing follows.
    const fs::path old = PackOldDir(dir);
    // The folder was opened from its proper place, so anything under the set-aside name is a
    // leftover. It has to go, because rename does not replace a directory that has contents.
    fs::remove_all(old, ec);
    if (::rename(dir.c_str(), old.c_str()) != 0) {
      fs::remove_all(work, ec);
      prompter.ErrorBoxStr(kTextPacking, name + "\n" + std::strerror(errno));
      return result;
    }
    BlockWriteHookPoint();
    if (::rename(work.c_str(), dir.c_str()) != 0) {
      // Saved because the rename back and the clean-up can overwrite errno before the box is
      // shown.
      const int e = errno;
      ::rename(old.c_str(), dir.c_str());
      fs::remove_all(work, ec);
      prompter.ErrorBoxStr(kTextPacking, name + "\n" + std::strerror(e));
      return result;
    }
    // The parent directory is synced before the old folder is deleted, so that the renames are on
    // disk while the old files still exist.
    SyncPath(dir.parent_path(), true);
    h->Close();
    fs::remove_all(old, ec);
  } else {
    SyncPath(dir.parent_path(), true);
    h->Close();
    fs::remove_all(work, ec);  // the old folder, now
  }
  result.ok = true;
  result.kept = static_cast<uint32_t>(moves.size());
  result.after = packed;
  return result;
}

// --- Export -------------------------------------------------------------------------

namespace {

// A UTF-8 field cut at its width may end inside a letter: those bytes
// become blanks, so the export holds nothing but UTF-8.
void BlankCutLetter(std::string& s) {
  std::size_t end = s.size();
  std::size_t i = end;
  while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
  if (i == 0) return;
  const auto lead = static_cast<unsigned char>(s[i - 1]);
  // A plain character, or continuation bytes with no lead in reach, leaves the field as it is.
  if (lead < 0xC0) return;
  char32_t cp = 0;
  if (DecodeUtf8(s, i - 1, cp) == 0) std::fill(s.begin() + static_cast<long>(i - 1), s.end(), ' ');
}

}  // namespace

std::string ExportText(const FolderRecord& r, std::string_view message) {
  const bool utf8 = r.utf8Text();
  // Cuts a fixed-width field out of the header. Positions beyond the end of a short message stay
  // blank, so the columns keep their width.
  auto field = [&](std::size_t offset, std::size_t width) {
    std::string s(width, ' ');
    for (std::size_t i = 0; i < width && offset + i < message.size(); ++i)
      s[i] = message[offset + i];
    if (utf8) BlankCutLetter(s);
    return s;
  };
  std::string area = r.text(kFieldArea);
  while (!area.empty() && area.back() == ' ') area.pop_back();
  // Up to 15 bytes of the area name, the separator and the board name, padded to at least 25
  // bytes; longer captions are not cut.
  std::string caption = area.substr(0, 15) + " - " + r.text(kFieldBbs);
  if (caption.size() < 25) caption.append(25 - caption.size(), ' ');
  std::string out = std::string(24, '-') + ">8" + std::string(12, '=') + " " + caption;
  out += "\r\n From: " + field(qwk::kFromOffset, qwk::kNameWidth);
  out += "   To: " + field(qwk::kToOffset, qwk::kNameWidth);
  out += "\r\n Subj: " + field(qwk::kSubjectOffset, qwk::kNameWidth);
  out += " Date: " + field(qwk::kDateOffset, qwk::kDateWidth);
  out += "  Number: " + field(qwk::kNumberOffset, qwk::kNumberWidth);
  // A UTF-8 message says so: its text follows in UTF-8, not in the code
  // page of the messages around it.
  if (utf8) out += "\r\n Text: UTF-8";
  out += "\r\n\r\n";
  for (std::size_t i = kQwkBlockSize; i < message.size(); ++i) {
    const char c = message[i];
    const auto b = static_cast<unsigned char>(c);
    if (c == '\0') break;
    char32_t cp = 0;
    std::size_t n = 0;
    // Must be tested before the line-end case. 0xE3 is the packet's line end but also the first
    // byte of many three-byte letters, and only one that does not decode as a letter may become a
    // line break.
    if (utf8 && b >= 0x80 && (n = DecodeUtf8(message, i, cp)) > 1) {
      // A letter: 0xE3 begins many of them.
      out.append(message.substr(i, n));
      // The loop's own step adds the last byte of the letter.
      i += n - 1;
    } else if (b == kPacketLineEnd || (utf8 && c == '\n')) {
      // A CR in front of the LF has already been copied. Taking it back turns CR LF into one CR LF
      // and not CR CR LF.
      if (utf8 && c == '\n' && !out.empty() && out.back() == '\r') out.pop_back();
      out += "\r\n";
    } else {
      out += c;
    }
  }
  out += "\r\n";
  return out;
}

// Appends, so existing content of the file stays, and messages written before a failure stay as
// well even though the result is -1. An empty folder still creates the file and gives 0.
int ExportFolder(FolderHandle& h, const fs::path& file, int key, Prompter& prompter) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    prompter.ErrorBoxPath(LoadStr(kTextWriting), file);
    return -1;
  }
  FolderBase* b = h.base();
  const uint32_t count = BaseRecordCount(b);
  int written = 0;
  int skipped = 0;
  std::string firstDamage;
  bool ok = true;
  if (count > 0 && BaseKeyFirst(b, key) != 0) {
    prompter.ErrorBoxStr(kTextExporting, h.name());
    ok = false;
  }
  uint32_t pos = 0;
  FolderRecord r;
  std::string message;
  for (uint32_t seen = 0; ok && count > 0 && BaseGetPos(b, &pos) == 0 && pos != 0; ++seen) {
    // Being here with as many entries seen as there are records means the index is longer than the
    // record file or runs in a circle, which ends the export as an error.
    if (seen >= count || BaseRead(b, r.bytes.data()) != 0) {
      prompter.ErrorBoxStr(kTextExporting, h.name());
      ok = false;
      break;
    }
    std::string damage;
    if (ReadFolderMessage(h, r, message, &damage)) {
      const std::string text = ExportText(r, message);
      std::size_t done = 0;
      // write may take only part of the text, so the rest is offered again; a signal before any
      // byte was taken simply repeats the call.
      while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      if (done != text.size()) {
        prompter.ErrorBoxPath(LoadStr(kTextWriting), file);
        ok = false;
        break;
      }
      ++written;
    } else {
      // Damaged messages do not stop the export. They are counted and reported in one box at the
      // end with the first reason, which spares the user a box for each.
      if (skipped++ == 0) firstDamage = damage;
    }
    prompter.pump();
    if (BaseKeyNext(b, key) != 0) break;
  }
  // Reported only when nothing failed earlier, so that one problem does not bring up two boxes.
  if (::close(fd) != 0 && ok) {
    prompter.ErrorBoxPath(LoadStr(kTextWriting), file);
    ok = false;
  }
  if (skipped > 0) {
    prompter.ErrorBoxStr(kTextExporting, h.name() + ": " + std::to_string(skipped) +
                                             " damaged record(s) left out; " + firstDamage);
  }
  // Left-out records do not turn the result into a failure; the count covers only the messages
  // written.
  return ok ? written : -1;
}

}  // namespace tazlon::folder
