// The folder engine's error code.
//
// Every engine call that fails stores a code in EngineError and returns -1
// (calls that answer a handle answer nullptr). A call that succeeds leaves the
// code as it was. Positive codes are the system's own errno values (2 no such
// file, 17 file exists, 28 no space); 12 is out of memory and 22 an invalid
// argument or handle. The negative codes belong to the layer that raised them:
// block files -1..-8, record files -21..-29, index files -41..-49, folder
// bases -77 and -1001..-1009.
#pragma once

#include <cstdint>
#include <cstring>

namespace tazlon::folder {

extern int16_t EngineError;

enum class Ec : int16_t {
  kNone = 0,
  kNoFile = 2,     // ENOENT
  kNoMemory = 12,  // ENOMEM
  kExists = 17,    // EEXIST
  kInvalid = 22,   // EINVAL: bad argument, handle, mode or lock type
  kNoSpace = 28,   // ENOSPC

  // Block files.
  kBlockNoSlot = -1,    // no free handle slot (32)
  kBlockNotOpen = -2,   // not open, or not open for the access asked
  kBlockPastEnd = -5,   // access past the end of a block, header write past the header
  kBlockBeyond = -6,    // block beyond the end of the file, short read, no header
  kBlockNoFree = -7,    // free list impossible (header or block under 4 bytes)
  kBlockInternal = -8,  // damaged buffer list, dirty invalid buffer, odd short write

  // Linked record files.
  kRecNoSlot = -21,     // no free handle slot (32)
  kRecCorrupt = -22,    // update-in-progress flag found set
  kRecNotOpen = -23,    // not open, or not open for the lock asked
  kRecNotLocked = -25,  // not locked, or not write-locked for a change
  kRecNoCursor = -26,   // no current record, or the file is empty
  kRecPastEnd = -27,    // field access past the end of the record
  kRecInternal = -29,   // records counted but no first or last

  // Index files.
  kIdxNoSlot = -41,     // no free handle slot (18)
  kIdxCorrupt = -42,    // update-in-progress flag found set
  kIdxNotOpen = -43,    // not open, or not open for the lock asked
  kIdxNotLocked = -45,  // not locked, or not write-locked for a change
  kIdxNoCursor = -46,   // empty tree, key to delete missing, read without cursor
  kIdxDuplicate = -47,  // the key is already in the tree
  kIdxInternal = -49,   // child 0 above the leaves, overfull shift

  // Folder bases.
  kBaseRebuild = -77,      // rebuilding a missing index failed
  kBaseNoSlot = -1001,     // no free handle slot (32)
  kBaseCorrupt = -1002,    // a file with the flag set, or an index out of step
  kBaseNotOpen = -1003,    // not open, or not open for the lock asked
  kBaseNotLocked = -1004,  // not locked, or not write-locked for a change
  kBaseNoCurrent = -1005,  // no current record, or no record at all
  kBaseNoIndex = -1006,    // the field has no index
  kBaseDuplicate = -1007,  // a unique field's value is already present
  kBaseInternal = -1009,   // key size not field length + 4, key with position 0
};

// Stores `code` and answers -1, the failure result of every engine call.
inline int Fail(Ec code) {
  EngineError = static_cast<int16_t>(code);
  return -1;
}
inline int FailCode(int code) {
  EngineError = static_cast<int16_t>(code);
  return -1;
}

// Open modes and lock types shared by every layer.
enum LockType : int {
  kUnlock = 0,
  kReadLock = 1,
  kWriteLock = 2,
  kReadLockWait = 3,
  kWriteLockWait = 4
};

// Mode and lock bits of record, index and base handles.
inline constexpr uint16_t kModeRead = 1;
inline constexpr uint16_t kModeWrite = 2;
inline constexpr uint16_t kLocked = 8;
inline constexpr uint16_t kWriteLocked = 16;

// Checks that `h` points exactly at one slot of `table`; the slot may be free.
template <typename T, std::size_t N>
bool IsSlotOf(const T* h, const T (&table)[N]) {
  auto p = reinterpret_cast<std::uintptr_t>(h);
  auto b = reinterpret_cast<std::uintptr_t>(&table[0]);
  return p >= b && p < b + N * sizeof(T) && (p - b) % sizeof(T) == 0;
}

// Checks that `h` is a slot of `table` in use: kInvalid for any other
// pointer, `notOpen` for a free slot.
template <typename T, std::size_t N>
bool CheckOpenSlot(const T* h, const T (&table)[N], Ec notOpen) {
  if (!IsSlotOf(h, table)) {
    Fail(Ec::kInvalid);
    return false;
  }
  if (h->mode == 0) {
    Fail(notOpen);
    return false;
  }
  return true;
}

// Checks the lock bits of an open handle's mode: some lock, and the write
// lock when `write`; `notLocked` otherwise.
inline bool CheckLockBits(uint16_t mode, bool write, Ec notLocked) {
  if (!(mode & kLocked) || (write && !(mode & kWriteLocked))) {
    Fail(notLocked);
    return false;
  }
  return true;
}

// Marks an open handle's mode locked, write-locked when `write`.
inline void SetLockBits(uint16_t& mode, bool write) {
  mode |= kLocked;
  if (write)
    mode |= kWriteLocked;
  else
    mode &= ~kWriteLocked;
}

inline bool IsWriteLock(int lockType) {
  return lockType == kWriteLock || lockType == kWriteLockWait;
}

// The first free slot of `table`, or nullptr with `noSlot` stored.
template <typename T, std::size_t N>
T* FreeSlot(T (&table)[N], Ec noSlot) {
  for (auto& slot : table) {
    if (slot.mode == 0) return &slot;
  }
  Fail(noSlot);
  return nullptr;
}

// The open modes of record, index and base handles: "r" and "r+".
inline bool IsHandleMode(const char* mode) {
  return std::strcmp(mode, "r") == 0 || std::strcmp(mode, "r+") == 0;
}
inline uint16_t HandleModeBits(const char* mode) {
  return mode[1] == '+' ? (kModeRead | kModeWrite) : kModeRead;
}

}  // namespace tazlon::folder
