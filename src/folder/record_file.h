// Linked record files: fixed-size records on a doubly linked list inside a
// block file (header 20 bytes, block size = record size + 8), with a cursor
// on the current record. A folder's .TAZ file is one.
//
//   Header
//   OFFSET  SIZE  DESCRIPTION
//   0       4     free-list head (the block file's)
//   4       2     record size in bytes (at least 4)
//   6       2     flags; bit 0 = update in progress
//   8       4     first record (block number, 0 = none)
//   12      4     last record
//   16      4     number of records
//
//   Record block
//   0       4     next record (0 = none)
//   4       4     previous record (0 = none)
//   8       size  record data
//
// A record is known by its block number (its position) for its whole life.
// Navigation and reading need a lock; insert and delete a write lock (-25).
#pragma once

#include <cstdint>
#include <vector>

#include "folder/block_file.h"

namespace tazlon::folder {

inline constexpr int kRecordSlots = 32;
inline constexpr uint16_t kRecordHeaderSize = 20;
inline constexpr uint16_t kRecordBuffers = 10;
inline constexpr uint16_t kUpdateFlag = 1;

struct RecordHeader {
  uint32_t freeHead = 0;
  uint16_t recordSize = 0;
  uint16_t flags = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t count = 0;
};

struct RecordFile {
  RecordHeader header;
  BlockFile* file = nullptr;
  uint16_t mode = 0;  // kModeRead, kModeWrite, kLocked, kWriteLocked; 0 = free slot
  uint32_t cursor = 0;
  uint32_t curNext = 0;
  uint32_t curPrior = 0;
  std::vector<uint8_t> current;  // data of the current record
};

int RecordCreate(const char* path, uint16_t recordSize);
RecordFile* RecordOpen(const char* path, const char* mode);
int RecordClose(RecordFile* h);
int RecordLock(RecordFile* h, int lockType);
int RecordFirst(RecordFile* h);
int RecordNext(RecordFile* h);
int RecordPrior(RecordFile* h);
int RecordGetPos(RecordFile* h, uint32_t* position);
// position null (or pointing at 0) clears the cursor.
int RecordSetPos(RecordFile* h, const uint32_t* position);
int RecordRead(RecordFile* h, void* buffer);
int RecordReadField(RecordFile* h, uint16_t offset, void* buffer, uint16_t length);
int RecordInsert(RecordFile* h, const void* data);
int RecordDelete(RecordFile* h);
// Rewrites the current record's data in place (one block; the links stay).
// Needs a write lock (-25) and a cursor (-26).
int RecordUpdate(RecordFile* h, const void* data);

// The record count of the header image (valid while locked).
uint32_t RecordCount(const RecordFile* h);

}  // namespace tazlon::folder
