/*
 * Keeps a record file, its indexes and the message-text file working as one base. BaseOpen takes a
 * slot from a fixed table, checks the files and rebuilds missing indexes; BaseLock must then
 * succeed before records are read or changed. The record file's cursor is the one current record
 * that the calls share: key calls move an index cursor and make the record file follow it. Changes
 * run between BeginHold and EndHold, and one that fails part way marks the base as damaged so that
 * the indexes' update flags stay set. Failures return -1, or null from BaseOpen, with the reason
 * in EngineError.
 */
#include "folder/folder_base.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "core/le.h"
#include "folder/folder_check.h"

namespace tazlon::folder {
namespace {

// Open handles point into this table. A slot reset to FolderBase{} has mode 0 and can be handed
// out again, so a handle must not be used after its base is closed.
FolderBase g_slots[kBaseSlots];
std::string g_damage;

bool CheckOpen(FolderBase* h) {
  return CheckOpenSlot(h, g_slots, Ec::kBaseNotOpen);
}

bool CheckLocked(FolderBase* h, bool write) {
  // The handle is checked first, so the mode is read only from a slot that passed.
  return CheckOpen(h) && CheckLockBits(h->mode, write, Ec::kBaseNotLocked);
}

bool CheckKey(FolderBase* h, int key) {
  // A key number is simply the field's number. A field in range but without an index is refused
  // separately, so callers can use indexes[key] without a null test.
  if (key < 0 || key >= h->fieldCount) {
    Fail(Ec::kInvalid);
    return false;
  }
  if (!h->indexes[key]) {
    Fail(Ec::kBaseNoIndex);
    return false;
  }
  return true;
}

// The two key fields of every folder index: the field, then the position.
void KeyDefsFor(const FieldDef& f, KeyFieldDef out[2]) {
  // A field of 6 bytes makes a 10-byte key: bytes 0 to 5 are compared by the field's own type,
  // bytes 6 to 9 hold the position and break ties between equal values.
  out[0] = KeyFieldDef{0, f.length, KeyCompareOf(f.type), kAscending};
  out[1] = KeyFieldDef{f.length, 4, KeyCompareOf(7), kAscending};
}

std::vector<uint8_t> MakeKey(const FieldDef& f, const uint8_t* fieldBytes, uint32_t position) {
  std::vector<uint8_t> key(f.length + 4u);
  std::memcpy(key.data(), fieldBytes, f.length);
  PutU32(key.data() + f.length, position);
  return key;
}

uint32_t Cursor(FolderBase* h) {
  return h->records->cursor;
}

// Makes the record of the key under index k's cursor current.
int FollowIndex(FolderBase* h, int k) {
  IndexFile* ix = h->indexes[k];
  const FieldDef& f = h->fields[k];
  if (!IndexHasCursor(ix)) return RecordSetPos(h->records, nullptr);
  // The buffer below is sized from the field definition, so an index with another key size must be
  // refused before a key is read into it.
  if (IndexKeySize(ix) != f.length + 4u) return Fail(Ec::kBaseInternal);
  std::vector<uint8_t> key(f.length + 4u);
  if (IndexReadKey(ix, key.data()) != 0) return -1;
  uint32_t position = GetU32(key.data() + f.length);
  // Position 0 means "no record" throughout, so a stored key can never carry it.
  if (position == 0) return Fail(Ec::kBaseInternal);
  return RecordSetPos(h->records, &position);
}

// Cleans up after a failed open, so it accepts a base with only some parts open: null indexes,
// null records and a text file of -1 are skipped. Results of the closes are ignored; the caller
// keeps the original error code.
void CloseAll(FolderBase* h) {
  for (std::size_t i = h->indexes.size(); i-- > 0;) {
    if (h->indexes[i]) IndexClose(h->indexes[i]);
  }
  if (h->records) RecordClose(h->records);
  if (h->textFile >= 0) ::close(h->textFile);
  *h = FolderBase{};
}

// Every index keeps its update flag set on disk until EndHold.
int BeginHold(FolderBase* h) {
  // Inside a batch the flags are already set, which is why BaseBeginBatch calls this before it
  // turns `batch` on.
  if (h->batch) return 0;
  for (IndexFile* ix : h->indexes) {
    if (ix && IndexBeginUpdate(ix) != 0) {
      // Some indexes may already carry the flag at this point. Marking the base damaged stops a
      // later EndHold from clearing them.
      h->damaged = true;
      return -1;
    }
  }
  return 0;
}

int EndHold(FolderBase* h) {
  if (h->batch) return 0;
  if (h->damaged) return 0;  // leave the flags set: the base is out of step
  for (IndexFile* ix : h->indexes) {
    if (ix && IndexEndUpdate(ix) != 0) {
      h->damaged = true;
      return -1;
    }
  }
  return 0;
}

int Damaged(FolderBase* h) {
  h->damaged = true;
  return -1;
}

// Duplicate check of the unique fields of `record`; a match on record
// `self` (the one being replaced) does not count.
int CheckUnique(FolderBase* h, const uint8_t* record, uint32_t self) {
  // BaseKeySearch moves the record cursor, so the current record is remembered here and put back
  // after the checks. The index cursors stay where the searches left them.
  const uint32_t here = Cursor(h);
  for (int k = 0; k < h->fieldCount; ++k) {
    const FieldDef& f = h->fields[k];
    // Uniqueness is tested through the index, so the flag counts only together with the keyed
    // flag: flags 3 is checked, 1 and 2 are not.
    if (!(f.flags & kFieldKeyed) || !(f.flags & kFieldUnique)) continue;
    int found = BaseKeySearch(h, k, record + f.offset);
    if (found < 0) return -1;
    if (found == 1 && Cursor(h) != self) {
      RecordSetPos(h->records, &here);
      return Fail(Ec::kBaseDuplicate);
    }
  }
  return RecordSetPos(h->records, &here);
}

// Adds one key per index for the record at `position`. A failure can leave the key in some indexes
// and not in others, so callers must pass it on through Damaged.
int InsertKeys(FolderBase* h, const uint8_t* record, uint32_t position) {
  for (int k = 0; k < h->fieldCount; ++k) {
    IndexFile* ix = h->indexes[k];
    if (!ix) continue;
    const FieldDef& f = h->fields[k];
    if (IndexKeySize(ix) != f.length + 4u) return Fail(Ec::kBaseInternal);
    std::vector<uint8_t> key = MakeKey(f, record + f.offset, position);
    if (IndexInsert(ix, key.data()) != 0) return -1;
  }
  return 0;
}

int InsertCore(FolderBase* h, const uint8_t* record) {
  // The record goes in first because the keys contain its position, which is known only once it
  // has become the current record.
  if (RecordInsert(h->records, record) != 0) return -1;
  return InsertKeys(h, record, Cursor(h));
}

// Removes the current record's keys from every index.
int DeleteKeys(FolderBase* h) {
  const uint32_t position = Cursor(h);
  // The keys are built from the stored bytes, since they must match what was inserted. This has to
  // run while the old record is still in place and current.
  const uint8_t* record = h->records->current.data();
  for (int k = 0; k < h->fieldCount; ++k) {
    IndexFile* ix = h->indexes[k];
    if (!ix) continue;
    const FieldDef& f = h->fields[k];
    std::vector<uint8_t> key = MakeKey(f, record + f.offset, position);
    if (IndexDelete(ix, key.data()) != 0) return -1;
  }
  return 0;
}

int DeleteCore(FolderBase* h) {
  // Once the record is deleted its field values and position could no longer be used to find its
  // keys.
  if (DeleteKeys(h) != 0) return -1;
  return RecordDelete(h->records);
}

// Builds the index of field k again by walking the record list and inserting one key per record.
// On success the new index and the record file stay write-locked; on failure the new index file is
// removed and indexes[k] is null.
int Rebuild(FolderBase* h, int k) {
  const FieldDef& f = h->fields[k];
  const char* path = h->indexPaths[k].c_str();
  KeyFieldDef defs[2];
  KeyDefsFor(f, defs);
  // A base opened read-only cannot take the write locks of a rebuild: fail
  // before anything is created, so the next open "r+" still rebuilds.
  if (!(h->mode & kModeWrite)) return Fail(Ec::kBaseRebuild);
  if (IndexCreate(path, kIndexOrder, f.length + 4, 2, defs) != 0) return Fail(Ec::kBaseRebuild);
  // A half-built index must not stay behind: an empty one would pass for
  // the index of a folder with records.
  auto discard = [&] {
    ::unlink(path);
    return Fail(Ec::kBaseRebuild);
  };
  IndexFile* ix = IndexOpen(path, "r+", 2, defs);
  if (!ix) return discard();
  h->indexes[k] = ix;
  // For failures after the index is open. It must be closed before the unlink, and the pointer
  // cleared so that CloseAll does not close it a second time.
  auto fail = [&] {
    IndexClose(ix);
    h->indexes[k] = nullptr;
    return discard();
  };
  if (IndexLock(ix, kWriteLock) != 0 || RecordLock(h->records, kWriteLock) != 0) return fail();
  // Only records of the size measured at open are read.
  if (h->records->header.recordSize != h->recordSize) return fail();
  if (IndexBeginUpdate(ix) != 0) return fail();
  if (RecordCount(h->records) > 0) {
    if (RecordFirst(h->records) != 0) return fail();
    // The walk ends when RecordNext leaves no current record: with 3 records, 3 keys are inserted
    // and the next test sees cursor 0.
    while (Cursor(h) != 0) {
      std::vector<uint8_t> key = MakeKey(f, h->records->current.data() + f.offset, Cursor(h));
      if (IndexInsert(ix, key.data()) != 0) return fail();
      if (RecordNext(h->records) != 0) return fail();
    }
  }
  if (IndexEndUpdate(ix) != 0) return fail();
  return 0;
}

}  // namespace

std::string BaseDirectory(const std::string& recordPath) {
  std::size_t slash = recordPath.rfind('/');
  // The slash is kept so that an index name can be appended directly: "/x/mail/mail.TAZ" gives
  // "/x/mail/". A bare file name gives "", which BaseCreate and BaseOpen refuse.
  return slash == std::string::npos ? std::string() : recordPath.substr(0, slash + 1);
}

std::string BaseTextPath(const std::string& recordPath) {
  std::size_t slash = recordPath.rfind('/');
  std::size_t dot = recordPath.rfind('.');
  // A dot before the last slash belongs to a directory, not to an extension: "/x.d/mail" becomes
  // "/x.d/mail.TZQ", while "/x/mail.TAZ" becomes "/x/mail.TZQ".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return recordPath + ".TZQ";
  }
  return recordPath.substr(0, dot) + ".TZQ";
}

bool ValidFieldDefs(uint16_t recordSize, int fieldCount, const FieldDef* fields) {
  if (recordSize <= 3 || fieldCount <= 0 || !fields) return false;
  uint32_t end = 0;
  for (int i = 0; i < fieldCount; ++i) {
    const FieldDef& f = fields[i];
    // Fields must come in ascending order without overlap, though gaps are allowed: after a field
    // at 0 of length 6, the next may start at 6 or later.
    if (f.length == 0 || f.offset < end || f.offset + f.length > recordSize) return false;
    if (f.type >= kKeyTypes || f.flags > 3) return false;
    if ((f.flags & kFieldKeyed) && (!f.indexName || !*f.indexName)) return false;
    // The field and the 4 position bytes must fit a 16-bit key size, so the longest keyed field is
    // 65531 bytes.
    if ((f.flags & kFieldKeyed) && f.length + 4u + 0u > 0xFFFFu) return false;
    end = f.offset + f.length;
  }
  return true;
}

uint16_t BaseRecordSize(int fieldCount, const FieldDef* fields) {
  // The last field is also the one reaching furthest, because valid definitions ascend. With
  // offset 90 and length 10 the record is 100 bytes.
  const FieldDef& last = fields[fieldCount - 1];
  return static_cast<uint16_t>(last.offset + last.length);
}

const std::string& BaseDamage() {
  return g_damage;
}

// Creates the record file, then the text file, then one empty index per keyed field. If an index
// cannot be created, what this call made so far is removed again. The base is not left open.
int BaseCreate(const char* path, uint16_t recordSize, int fieldCount, const FieldDef* fields) {
  if (!path || !ValidFieldDefs(recordSize, fieldCount, fields) ||
      recordSize != BaseRecordSize(fieldCount, fields)) {
    return Fail(Ec::kInvalid);
  }
  const std::string p = path;
  const std::string dir = BaseDirectory(p);
  if (dir.empty()) return Fail(Ec::kInvalid);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return FailCode(ec.value());
  if (RecordCreate(path, recordSize) != 0) return -1;
  // An existing message-text file is kept: it may be all that is left of a
  // folder whose record file was lost.
  const std::string text = BaseTextPath(p);
  // Must be asked before the open below, which creates the file. The answer decides whether a
  // failed create may delete it.
  const bool hadText = ::access(text.c_str(), F_OK) == 0;
  int fd = ::open(text.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    ::unlink(path);
    return FailCode(0);
  }
  ::close(fd);
  std::vector<std::string> made;
  for (int i = 0; i < fieldCount; ++i) {
    const FieldDef& f = fields[i];
    if (!(f.flags & kFieldKeyed)) continue;
    KeyFieldDef defs[2];
    KeyDefsFor(f, defs);
    std::string ipath = dir + f.indexName;
    if (IndexCreate(ipath.c_str(), kIndexOrder, f.length + 4, 2, defs) != 0) {
      int16_t code = EngineError;
      for (const auto& m : made) ::unlink(m.c_str());
      ::unlink(path);
      if (!hadText) ::unlink(text.c_str());
      return FailCode(code);
    }
    // Only indexes that were really created are listed, so the cleanup does not touch the one that
    // failed.
    made.push_back(ipath);
  }
  return 0;
}

FolderBase* BaseOpen(const char* path, const char* mode, int fieldCount, const FieldDef* fields,
                     void* recordBuffer) {
  g_damage.clear();
  if (!path || !mode || !IsHandleMode(mode)) {
    Fail(Ec::kInvalid);
    return nullptr;
  }
  FolderBase* h = FreeSlot(g_slots, Ec::kBaseNoSlot);
  if (!h) return nullptr;
  const std::string p = path;
  const std::string dir = BaseDirectory(p);
  if (dir.empty()) {
    Fail(Ec::kInvalid);
    return nullptr;
  }
  *h = FolderBase{};
  // From here on the slot holds state and later failures must leave through `fail`, which closes
  // what is open and frees the slot.
  h->mode = HandleModeBits(mode);
  auto fail = [&]() -> FolderBase* {
    // The closes in CloseAll may change EngineError, so the code that explains the failure is
    // saved and put back.
    int16_t code = EngineError;
    CloseAll(h);
    EngineError = code;
    return nullptr;
  };
  h->records = RecordOpen(path, mode);
  if (!h->records) {
    if (EngineError == static_cast<int16_t>(Ec::kRecCorrupt)) Fail(Ec::kBaseCorrupt);
    return fail();
  }
  // The record size is not known yet, so the fields are tested against the largest 16-bit size.
  // This must pass before BaseRecordSize looks at the last field.
  if (!ValidFieldDefs(0xFFFF, fieldCount, fields)) {
    Fail(Ec::kInvalid);
    return fail();
  }
  h->recordSize = BaseRecordSize(fieldCount, fields);
  // Nothing is read through the engine before the headers are known to fit
  // the fields and the lists to hold together: a record size larger than the
  // caller's records would be copied past them, and a list in a circle or a
  // free list into live records would be made worse by every change.
  g_damage = FindFolderDamage(p, fieldCount, fields);
  if (!g_damage.empty()) {
    Fail(Ec::kBaseCorrupt);
    return fail();
  }
  try {
    h->fieldCount = static_cast<uint16_t>(fieldCount);
    // The definitions are copied, but their indexName pointers still refer to the caller's
    // strings. The full paths kept in indexPaths are the base's own copies.
    h->fields.assign(fields, fields + fieldCount);
    h->indexes.assign(fieldCount, nullptr);
    h->indexPaths.assign(fieldCount, std::string());
    for (int i = 0; i < fieldCount; ++i) {
      if (fields[i].flags & kFieldKeyed) h->indexPaths[i] = dir + fields[i].indexName;
    }
  } catch (const std::bad_alloc&) {
    Fail(Ec::kNoMemory);
    return fail();
  }
  // The buffer stays the caller's: it is neither copied nor freed here and must outlive the base
  // if BaseRead is called with null.
  h->recordBuffer = recordBuffer;
  const std::string text = BaseTextPath(p);
  // There is no O_CREAT, so a missing text file makes the open fail; only indexes are rebuilt.
  h->textFile = ::open(text.c_str(), (h->mode & kModeWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (h->textFile < 0) {
    FailCode(errno);
    return fail();
  }
  for (int k = 0; k < fieldCount; ++k) {
    if (!(fields[k].flags & kFieldKeyed)) continue;
    KeyFieldDef defs[2];
    KeyDefsFor(fields[k], defs);
    h->indexes[k] = IndexOpen(h->indexPaths[k].c_str(), mode, 2, defs);
    if (h->indexes[k]) continue;
    // Only a missing index file leads to a rebuild. One that exists but is refused fails the open,
    // so it is never overwritten here.
    if (EngineError == static_cast<int16_t>(Ec::kNoFile)) {
      if (Rebuild(h, k) != 0) return fail();
      continue;
    }
    if (EngineError == static_cast<int16_t>(Ec::kIdxCorrupt)) Fail(Ec::kBaseCorrupt);
    return fail();
  }
  return h;
}

// Closing goes on after an error so that no file stays open, and the slot is freed even when -1 is
// returned. The handle is therefore finished either way.
int BaseClose(FolderBase* h) {
  if (!CheckOpen(h)) return -1;
  int rc = 0;
  int16_t code = 0;
  // The batch ends before the locks are dropped, because ending it still updates the indexes.
  if (h->batch && BaseEndBatch(h) != 0) {
    rc = -1;
    code = EngineError;
  }
  if (h->mode & kLocked) {
    rc = BaseLock(h, kUnlock);
    code = EngineError;
  }
  for (std::size_t i = h->indexes.size(); i-- > 0;) {
    if (h->indexes[i] && IndexClose(h->indexes[i]) != 0 && rc == 0) {
      rc = -1;
      code = EngineError;
    }
  }
  if (RecordClose(h->records) != 0 && rc == 0) {
    rc = -1;
    code = EngineError;
  }
  if (::close(h->textFile) != 0 && rc == 0) {
    rc = -1;
    code = static_cast<int16_t>(errno);
  }
  *h = FolderBase{};
  if (rc != 0) EngineError = code;
  return rc;
}

// Locks the record file first and then the indexes in field order; unlocking goes the opposite
// way. The lock bits in `mode`, which the other calls test, are set only after each file is locked
// and its size checked.
int BaseLock(FolderBase* h, int lockType) {
  if (!CheckOpen(h)) return -1;
  if (lockType == kUnlock) {
    int rc = 0;
    int16_t code = 0;
    if (h->batch && BaseEndBatch(h) != 0) {
      rc = -1;
      code = EngineError;
    }
    for (std::size_t i = h->indexes.size(); i-- > 0;) {
      if (h->indexes[i] && IndexLock(h->indexes[i], kUnlock) != 0 && rc == 0) {
        rc = -1;
        code = EngineError;
      }
    }
    if (RecordLock(h->records, kUnlock) != 0 && rc == 0) {
      rc = -1;
      code = EngineError;
    }
    // The bits are cleared even if a file failed to unlock, so the base counts as unlocked from
    // here on.
    h->mode &= ~(kLocked | kWriteLocked);
    if (rc != 0) EngineError = code;
    return rc;
  }
  if (lockType < 0 || lockType > 4) return Fail(Ec::kInvalid);
  const bool write = IsWriteLock(lockType);
  // The base must have been opened for the kind of access asked for: a write lock on a base opened
  // "r" is refused before any file is locked.
  if (!(h->mode & (write ? kModeWrite : kModeRead))) return Fail(Ec::kBaseNotOpen);
  if (RecordLock(h->records, lockType) != 0) {
    if (EngineError == static_cast<int16_t>(Ec::kRecCorrupt)) Fail(Ec::kBaseCorrupt);
    return -1;
  }
  // The sizes were checked at open; a file changed since is refused before
  // anything is read from it.
  auto refuse = [&] {
    // Locks are dropped only if the base was unlocked before this call; a lock from an earlier
    // call stays. Fail comes afterwards so that unlocking cannot replace its code.
    if (!(h->mode & kLocked)) BaseLock(h, kUnlock);
    return Fail(Ec::kBaseCorrupt);
  };
  if (h->records->header.recordSize != h->recordSize) return refuse();
  for (int k = 0; k < h->fieldCount; ++k) {
    IndexFile* ix = h->indexes[k];
    if (!ix) continue;
    if (IndexLock(ix, lockType) != 0) return -1;
    if (IndexKeySize(ix) != h->fields[k].length + 4u) return refuse();
  }
  SetLockBits(h->mode, write);
  return 0;
}

int BaseInsert(FolderBase* h, const void* record) {
  if (!CheckLocked(h, true)) return -1;
  if (!record) return Fail(Ec::kInvalid);
  const auto* r = static_cast<const uint8_t*>(record);
  // Checked before the hold begins, so a refused duplicate changes neither records nor flags. Self
  // is 0 because no stored record has that position, so any match counts.
  if (CheckUnique(h, r, 0) != 0) return -1;
  if (BeginHold(h) != 0) return -1;
  if (InsertCore(h, r) != 0) return Damaged(h);
  return EndHold(h);
}

int BaseDelete(FolderBase* h) {
  if (!CheckLocked(h, true)) return -1;
  if (Cursor(h) == 0) return Fail(Ec::kBaseNoCurrent);
  if (BeginHold(h) != 0) return -1;
  if (DeleteCore(h) != 0) return Damaged(h);
  return EndHold(h);
}

int BaseReplace(FolderBase* h, const void* record) {
  if (!CheckLocked(h, true)) return -1;
  if (!record) return Fail(Ec::kInvalid);
  const uint32_t self = Cursor(h);
  if (self == 0) return Fail(Ec::kBaseNoCurrent);
  const auto* r = static_cast<const uint8_t*>(record);
  // Refuse a duplicate before anything is deleted.
  if (CheckUnique(h, r, self) != 0) return -1;
  // The record is rewritten in its own block rather than deleted and
  // inserted again: it keeps its place and its position, and a change cut
  // short leaves either the old or the new record, never none.
  if (BeginHold(h) != 0) return -1;
  // The old keys must go while the old bytes are still in the record; after RecordUpdate they
  // could not be rebuilt. The new keys reuse `self`, since the position does not change.
  if (DeleteKeys(h) != 0) return Damaged(h);
  if (RecordUpdate(h->records, r) != 0) return Damaged(h);
  if (InsertKeys(h, r, self) != 0) return Damaged(h);
  return EndHold(h);
}

int BaseBeginBatch(FolderBase* h) {
  if (!CheckLocked(h, true)) return -1;
  // Batches are not counted: a second begin does nothing, and a single BaseEndBatch ends the run.
  if (h->batch) return 0;
  if (BeginHold(h) != 0) return -1;
  h->batch = true;
  return 0;
}

int BaseEndBatch(FolderBase* h) {
  if (!CheckOpen(h)) return -1;
  if (!h->batch) return 0;
  // Cleared first, because EndHold returns at once while `batch` is set and the flags would stay
  // on disk.
  h->batch = false;
  return EndHold(h);
}

// Goes to the start of the record file's own list, which need not be the order of any key. No
// index cursor moves.
int BaseFirst(FolderBase* h) {
  if (!CheckLocked(h, false)) return -1;
  if (RecordCount(h->records) == 0) return Fail(Ec::kBaseNoCurrent);
  return RecordFirst(h->records);
}

int BaseKeyFirst(FolderBase* h, int key) {
  if (!CheckLocked(h, false) || !CheckKey(h, key)) return -1;
  if (RecordCount(h->records) == 0) return Fail(Ec::kBaseNoCurrent);
  if (IndexFirst(h->indexes[key]) != 0) return -1;
  return FollowIndex(h, key);
}

int BaseKeyLast(FolderBase* h, int key) {
  if (!CheckLocked(h, false) || !CheckKey(h, key)) return -1;
  if (RecordCount(h->records) == 0) return Fail(Ec::kBaseNoCurrent);
  if (IndexLast(h->indexes[key]) != 0) return -1;
  return FollowIndex(h, key);
}

// Steps from the index's cursor, not from the current record. After the record was chosen another
// way, such as by BaseSetPos, call BaseKeyAlign first.
int BaseKeyNext(FolderBase* h, int key) {
  if (!CheckLocked(h, false) || !CheckKey(h, key)) return -1;
  if (IndexNext(h->indexes[key]) != 0) return -1;
  return FollowIndex(h, key);
}

int BaseKeyPrior(FolderBase* h, int key) {
  if (!CheckLocked(h, false) || !CheckKey(h, key)) return -1;
  if (IndexPrior(h->indexes[key]) != 0) return -1;
  return FollowIndex(h, key);
}

int BaseKeySearch(FolderBase* h, int key, const void* value) {
  if (!CheckLocked(h, false) || !CheckKey(h, key)) return -1;
  if (!value) return Fail(Ec::kInvalid);
  const FieldDef& f = h->fields[key];
  // Stored positions start at 1, so a search key with position 0 sorts before each real key of the
  // same value and lands on the first of them. With keys (5, 3), (5, 9) and (8, 1), searching 5
  // stops at position 3.
  std::vector<uint8_t> search = MakeKey(f, static_cast<const uint8_t*>(value), 0);
  IndexFile* ix = h->indexes[key];
  if (IndexSearch(ix, search.data()) < 0) return -1;
  if (!IndexHasCursor(ix)) {
    RecordSetPos(h->records, nullptr);
    return 0;
  }
  if (IndexKeySize(ix) != f.length + 4u) return Fail(Ec::kBaseInternal);
  std::vector<uint8_t> found(f.length + 4u);
  if (IndexReadKey(ix, found.data()) != 0) return -1;
  uint32_t position = GetU32(found.data() + f.length);
  if (position == 0) return Fail(Ec::kBaseInternal);
  if (RecordSetPos(h->records, &position) != 0) return -1;
  // Only the field part is compared, as the position part never matches. With the keys above, 5
  // returns 1, while 6 returns 0 with the record of value 8 current.
  return KeyCompareOf(f.type)(found.data(), search.data(), f.length) == 0 ? 1 : 0;
}

// Puts the index cursor on the current record's own key so that BaseKeyNext and BaseKeyPrior
// continue from there. The position is part of the search, so among equal values the right record
// is found.
int BaseKeyAlign(FolderBase* h, int key) {
  if (!CheckLocked(h, false) || !CheckKey(h, key)) return -1;
  IndexFile* ix = h->indexes[key];
  if (Cursor(h) == 0) return IndexClearCursor(ix);
  const FieldDef& f = h->fields[key];
  std::vector<uint8_t> k = MakeKey(f, h->records->current.data() + f.offset, Cursor(h));
  int found = IndexSearch(ix, k.data());
  if (found < 0) return -1;
  // A record without its key means that the index and the record file disagree.
  if (found == 0) return Fail(Ec::kBaseCorrupt);
  return 0;
}

int BaseRead(FolderBase* h, void* buffer) {
  if (!CheckLocked(h, false)) return -1;
  if (!buffer) buffer = h->recordBuffer;
  if (!buffer) return Fail(Ec::kInvalid);
  if (Cursor(h) == 0) return Fail(Ec::kBaseNoCurrent);
  return RecordRead(h->records, buffer);
}

// Works for any field, keyed or not. The buffer must hold that field's full length, because
// nothing is terminated or shortened here.
int BaseReadField(FolderBase* h, int field, void* buffer) {
  if (!CheckLocked(h, false)) return -1;
  if (field < 0 || field >= h->fieldCount || !buffer) return Fail(Ec::kInvalid);
  if (Cursor(h) == 0) return Fail(Ec::kBaseNoCurrent);
  const FieldDef& f = h->fields[field];
  return RecordReadField(h->records, f.offset, buffer, f.length);
}

int BaseGetPos(FolderBase* h, uint32_t* position) {
  if (!CheckLocked(h, false)) return -1;
  return RecordGetPos(h->records, position);
}

// Moves only the record cursor; the index cursors keep their old places.
int BaseSetPos(FolderBase* h, const uint32_t* position) {
  if (!CheckLocked(h, false)) return -1;
  return RecordSetPos(h->records, position);
}

uint32_t BaseRecordCount(const FolderBase* h) {
  return RecordCount(h->records);
}

int BaseTextFile(const FolderBase* h) {
  // The descriptor still belongs to the base: BaseClose closes it, so callers must not, and it is
  // of no use afterwards.
  return h->textFile;
}

}  // namespace tazlon::folder
