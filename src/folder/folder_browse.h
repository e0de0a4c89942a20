// Walking one open folder message by message, as the folder browser does:
// moving by a key, jumping to a key value, deleting the current message,
// copying it into another folder, and finding a text in the messages.
//
// The browser holds its folder through one FolderHandle for as long as it
// is open; these steps work on that handle and keep its record buffer
// (h.record()) on the current record. Every failure is shown through the
// prompter with the folder's own texts.
//
// The search walks the records and hands each whole stored message (header
// block and text) to a matcher; the text search itself (search/) gives the
// matcher, so the folder engine does not depend on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/prompter.h"
#include "folder/folder_ops.h"
#include "folder/folder_record.h"

namespace tazlon::folder {

// The browser's keys are 1 (keyword) to 5 (date); 0 walks in offset order.
inline constexpr int kBrowseKeyFirst = kFieldKeyword;
inline constexpr int kBrowseKeyLast = kFieldDate;
// The Key field shows and Locate takes at most this much of a key.
inline constexpr std::size_t kKeyShown = 25;
inline constexpr std::size_t kKeyTyped = 24;

enum class Move : int { kStay = 0, kNext = 1, kPrior = -1, kLast = 2, kFirst = -2 };

enum class MoveResult {
  kOk,       // the record buffer holds the new current record
  kEmpty,    // the folder holds no record ("Message base is empty - " shown)
  kPastEnd,  // moved past an end: no current record (the caller beeps)
  kFailed,   // moving or reading failed (shown)
};

// Moves by `key` and reads the current record into h.record().
MoveResult MoveInFolder(FolderHandle& h, int key, Move mode, Prompter& prompter);

// The position of the current record (0 = none).
uint32_t CurrentPosition(FolderHandle& h);

// The record's caption: its area without trailing blanks (at most 15
// characters), " - ", its BBS identifier, blank-padded to 25 characters.
std::string FolderCaption(const FolderRecord& r);

// What the Key field shows for record `r` and key `key` (its bytes up to the
// first zero, at most 25, without trailing blanks; nothing for key 0).
std::string KeyText(const FolderRecord& r, int key);

// "L&ocate": the first record whose `key` field is not less than `value`
// (at most 24 bytes), or the last record when every key is less. Reads it
// into h.record(). False after "Searching msg error: " or "Reading msg
// error: ", or "Message base is empty - " for an empty folder.
bool LocateInFolder(FolderHandle& h, int key, std::string_view value, Prompter& prompter);

enum class DeleteResult { kDeleted, kEmptied, kFailed };

// Deletes the current record. With records left, the one after it in the
// record list (or the first) becomes current, `key`'s cursor is put on it
// and it is read into h.record(). The folder stays when its last record
// goes (kEmptied): its files are kept, empty.
DeleteResult DeleteCurrent(FolderHandle& h, int key, Prompter& prompter);

// Copies the current record's message into the folder in `targetDir` (opened
// for writing, "Create new folder?" when missing): the text appended, the
// record with all its fields but the offset. "Can't be the same folder!"
// when the target is the browsed folder. True when it went in.
bool CopyCurrentTo(FolderHandle& h, const std::filesystem::path& targetDir, Prompter& prompter);

// --- Search -----------------------------------------------------------------------
// The first match in a whole stored message (from the start of its header
// block), or -1.
using MessageMatcher = std::function<long(std::string_view message)>;
// The same, told whether the message's text is UTF-8 (the record's UTF-8
// bit); it sets `length` to the match's length in bytes, which in a UTF-8
// text need not be the pattern's.
using TextMatcher = std::function<long(std::string_view message, bool utf8, int& length)>;

struct FolderHit {
  uint32_t order = 0;     // the message's place in the key's order, from 0
  uint32_t position = 0;  // its record position
  FolderRecord record;
  std::string message;  // header block and text
  long offset = -1;     // of the match, from the start of the header block
  int length = 0;       // of the match in bytes, as a TextMatcher gave it (else 0)
  bool inText() const { return offset >= 128; }
};

enum class FindResult { kFound, kEnd, kFailed };

// "Find Next" over one folder. The progress counts records: searched of the
// folder's total, percent = searched x 99 / total + 1.
class FolderSearch {
 public:
  // `restart`: from the first record by `key` (the count starts over);
  // otherwise from the record after the current one. Damaged records are
  // passed over. On kFound the hit's record is current and in h.record().
  // A record that cannot be read shows "Error searching folder\n" with the
  // folder's name: kFailed.
  FindResult Next(FolderHandle& h, int key, bool restart, const TextMatcher& match, FolderHit& hit,
                  Prompter& prompter, const std::function<void(int percent)>& progress = {});
  // A matcher that compares every message by its bytes alike.
  FindResult Next(FolderHandle& h, int key, bool restart, const MessageMatcher& match,
                  FolderHit& hit, Prompter& prompter,
                  const std::function<void(int percent)>& progress = {});
  uint32_t searched() const { return m_searched; }
  uint32_t total() const { return m_total; }
  // Every record has been searched.
  bool finished() const { return m_searched >= m_total; }
  int percent() const;

 private:
  uint32_t m_searched = 0;
  uint32_t m_total = 0;
};

// Every message of the folder that matches, in `key` order (the command
// line's search, and the search over all folders). Damaged records are
// counted in `damaged` and passed over.
std::vector<FolderHit> FolderFindAll(FolderHandle& h, int key, const TextMatcher& match,
                                     int* damaged = nullptr);
std::vector<FolderHit> FolderFindAll(FolderHandle& h, int key, const MessageMatcher& match,
                                     int* damaged = nullptr);

struct FolderSearchResult {
  std::string folder;  // the folder's name
  FolderHit hit;
};

// Every match in every folder of `saveDir` (in name order), each folder in
// `key` order: the search over all folders at once. `held` is a folder this
// process holds open (the browser's): it is searched through its handle,
// and its current record is put back afterwards. A folder that cannot be
// opened (another program holds it, it is damaged) is left out and named
// in `skipped` with the reason.
std::vector<FolderSearchResult> FindInFolders(const std::filesystem::path& saveDir, int key,
                                              const TextMatcher& match, FolderHandle* held,
                                              std::vector<std::string>* skipped = nullptr);

// Makes record `position` current (the cursor of `key` on it) and reads it
// into h.record(). False when there is no such record.
bool GoToRecord(FolderHandle& h, int key, uint32_t position);

}  // namespace tazlon::folder
