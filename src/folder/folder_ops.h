// Folders as the reader uses them: where they live, their names, the one
// owner of an open folder (FolderHandle) and the registry of open folders,
// and the operations on a whole folder (append a message, delete old
// messages, pack, export).
//
// A folder is the directory <save dir>/<name> holding <name>.TAZ (records),
// <name>.TZQ (message texts, folder_archive.h) and the seven index files.
//
// Every folder the reader opens goes through FolderHandle: it takes an OS
// lock (flock) on the record file -- exclusive for writing, shared for
// reading -- before the engine reads a byte, counts itself in the registry,
// and gives everything back when it ends, on every path. A second handle on
// a folder that one holds for writing is refused, in this process or another.
//
// Records are not trusted: a length outside 128..44,018 or a message that
// runs past the end of the .TZQ is damage, reported and never read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/prompter.h"
#include "folder/folder_base.h"
#include "folder/folder_record.h"

namespace tazlon::folder {

inline constexpr std::size_t kFolderNameMax = 13;
inline constexpr uint32_t kMinMessageLength = 128;
inline constexpr uint32_t kMaxMessageLength = 44018;
// The largest whole number of blocks a message of at most 44,018 bytes holds.
inline constexpr uint32_t kMaxMessageBlocks = kMaxMessageLength / 128;  // 343

// --- Names and places ----------------------------------------------------------
// A folder name is a plain name: 1 to 13 bytes, no "/" or "\", no zero byte,
// not starting with "." (so neither "." nor ".." nor a hidden directory).
bool ValidFolderName(std::string_view name);

// Where folders live: `dirSave`, or when it is empty the directory "MSG"
// under the user's home (never the current directory).
std::filesystem::path FolderSaveDir(const std::string& dirSave);

// The record file of folder `name` in `saveDir`: saveDir/name/name.TAZ.
std::string FolderRecordPathOf(const std::filesystem::path& saveDir, std::string_view name);

// The names of the directories in `saveDir` that hold a folder (their
// <name>.TAZ), sorted.
std::vector<std::string> ListFolders(const std::filesystem::path& saveDir);

// True for the two folders that automatic archiving creates without asking
// ("reply" and "for_me", in any letter case).
bool IsAutomaticFolder(std::string_view name);

// Deletes the folder's own files (<name>.TAZ, <name>.TZQ, the index files),
// then the directory when nothing else is left in it; other files stay.
// False with `error` (a path) when a file could not be removed.
// REQUIRES: the folder is not open.
bool DeleteFolderFiles(const std::filesystem::path& dir, std::string* error);

// --- Open folders --------------------------------------------------------------
// How many folders are open in this process.
int OpenFolderCount();

enum class CreateMode { kNever, kAsk, kAlways };

class FolderHandle {
 public:
  // Opens the folder in directory `dir` (record file dir/<name>.TAZ) for
  // writing, write-locked; with `create` a missing folder is created
  // (kAsk: "Create new folder?" unless IsAutomaticFolder). Every failure is
  // shown through `prompter`; null then.
  static std::unique_ptr<FolderHandle> Open(const std::filesystem::path& dir, CreateMode create,
                                            Prompter& prompter);
  // The same for reading only (read lock).
  static std::unique_ptr<FolderHandle> OpenRead(const std::filesystem::path& dir,
                                                Prompter& prompter);
  ~FolderHandle();
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  FolderBase* base() const { return m_base; }
  const std::string& name() const { return m_name; }
  const std::filesystem::path& dir() const { return m_dir; }
  std::string recordPath() const;
  // The record buffer given to the engine.
  FolderRecord& record() { return m_record; }
  // Closes now; "Closing folder:" on failure. False then.
  bool Close();

 private:
  FolderHandle() = default;
  static std::unique_ptr<FolderHandle> OpenAny(const std::filesystem::path& dir, CreateMode create,
                                               Prompter& prompter, bool write);
  FolderBase* m_base = nullptr;
  int m_lockFd = -1;
  std::string m_name;
  std::filesystem::path m_dir;
  FolderRecord m_record;
  Prompter* m_prompter = nullptr;
};

// A run of inserts under one hold of the index flags (BaseBeginBatch) for
// its lifetime: many messages go in without writing every index header
// twice for each. REQUIRES: the handle outlives the batch.
class FolderBatch {
 public:
  explicit FolderBatch(FolderHandle& h) : m_base(h.base()) { BaseBeginBatch(m_base); }
  ~FolderBatch() { BaseEndBatch(m_base); }
  FolderBatch(const FolderBatch&) = delete;
  FolderBatch& operator=(const FolderBatch&) = delete;

 private:
  FolderBase* m_base;
};

// --- Records and texts ----------------------------------------------------------
// What is wrong with record `r` in a folder whose .TZQ is `textSize` bytes
// long; "" when nothing.
std::string RecordDamage(const FolderRecord& r, uint64_t textSize);

// Reads the message of record `r` (header block and text). False with
// `damage` set when the record is damaged or the read fails.
bool ReadFolderMessage(const FolderHandle& h, const FolderRecord& r, std::string& out,
                       std::string* damage = nullptr);

// A message over 44,018 bytes is cut to the whole blocks that fit (343), and
// its header's block count says so. True when it was cut.
bool CutToWholeBlocks(std::string& message);

enum class AppendResult { kOk, kWriteFailed, kInsertFailed };

// Appends `message` (QWK header block and text) to the folder at `offset`
// and inserts `record` for it (ptr and length set here): first the text,
// then the record. When either fails the .TZQ is cut back to `offset`, the
// failure is shown ("Writing File:" with the folder name, or the insert's
// boxes) and `offset` stays; otherwise it moves past the message. The
// message is cut to whole blocks first.
AppendResult AppendMessageAt(FolderHandle& h, std::string message, FolderRecord& record,
                             uint32_t& offset, Prompter& prompter);

// The same at the folder's append offset (FolderAppendOffset by `browseKey`).
AppendResult AppendMessage(FolderHandle& h, std::string message, FolderRecord& record,
                           Prompter& prompter, int browseKey = kFieldPtr);

// --- Delete old messages -----------------------------------------------------------
// A record date "YYMMDD" as a comparable number yyyymmdd: two-digit years
// below 80 are 20xx, the others 19xx. -1 when it is not six digits.
int FolderDateValue(std::string_view yymmdd);

// The positions of the records dated before `yymmdd` (which must be six
// digits; records whose date is not are kept).
std::vector<uint32_t> OlderRecords(FolderHandle& h, std::string_view yymmdd);

// Deletes the records at `positions`; "Deleting msg error: " on the first
// failure, which stops. The number deleted.
int DeleteRecords(FolderHandle& h, const std::vector<uint32_t>& positions, Prompter& prompter);

// --- Pack ---------------------------------------------------------------------------
struct PackResult {
  bool ok = false;
  uint32_t kept = 0;
  uint64_t before = 0;  // .TZQ length before
  uint64_t after = 0;   // and after
};

// Packs the folder in `dir`: every record is checked first (a damaged one
// stops the pack with "Error packing folder" and what is wrong); then a
// complete new folder is built beside it (a new .TZQ with the messages in
// offset order from 128 on, the records with their new offsets, the
// indexes), synced, and exchanged with the old one in one rename. Until that
// rename the old folder is untouched, so a crash leaves the old folder or
// the new one, whole. REQUIRES: the folder is not open.
PackResult PackFolder(const std::filesystem::path& dir, Prompter& prompter);

// --- Export -------------------------------------------------------------------------
// The export text of one message (caption, From/To/Subj/Date/Number lines,
// the text with 0xE3 as CR LF up to its first zero byte). No code page is
// converted: a message in the board's code page is written in it. A UTF-8
// message (the record's UTF-8 bit) is written in UTF-8, says so in a line
// " Text: UTF-8" after the Number line, and has its LF line ends (and the
// 0xE3 that start no letter) as CR LF; a letter that 0xE3 begins stays whole.
// (The export is a text to read; neither import reads it back.)
std::string ExportText(const FolderRecord& r, std::string_view message);

// Appends the text of every message of the folder, in `key` order, to
// `file` (created when missing). "Writing File:" or "Error exporting folder"
// end it. The number of messages written, -1 on failure.
int ExportFolder(FolderHandle& h, const std::filesystem::path& file, int key, Prompter& prompter);

}  // namespace tazlon::folder
