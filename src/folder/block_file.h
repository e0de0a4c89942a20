// Block files: a header of fixed size followed by numbered blocks of fixed
// size, with a free list threaded through the file and an optional
// write-back cache.
//
//   OFFSET                              SIZE         DESCRIPTION
//   0                                   header size  header; the layer above owns its layout
//   0                                   4            free-list head (0 = none), where used
//   header size + (n - 1) * block size  block size   block n, n = 1, 2, ...
//   first 4 bytes of a free block       4            next free block (0 = end); rest zero
//
// All integers are little-endian. Block 0 means "no block". EndBlock is the
// number the next block appended at the end gets: (length - header) / block
// size + 1, or 0 while the file is shorter than its header.
//
// The cache holds the header image (entry 0) and `buffer count` block buffers
// on a recency list; writes stay in it until BlockFlush, which writes the
// block buffers first and the header last.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "folder/engine_error.h"

namespace tazlon::folder {

inline constexpr int kBlockSlots = 32;

struct BufferDesc {
  uint32_t block = 0;
  uint16_t state = 0;  // bit 0 valid, bit 1 dirty
  uint16_t next = 0;   // towards the most recently used end
  uint16_t prev = 0;   // towards the least recently used end
};

struct BlockFile {
  int fd = -1;
  uint16_t mode = 0;  // 1 readable, 2 writable; 0 = free slot
  uint16_t headerSize = 0;
  uint16_t blockSize = 0;
  uint16_t bufferCount = 0;
  uint32_t endBlock = 0;
  uint16_t mru = 0;
  uint16_t lru = 0;
  std::vector<BufferDesc> desc;  // bufferCount + 1 entries; 0 is the header
  std::vector<uint8_t> memory;   // header image, then the block buffers
};

// mode: "r", "r+", "c" (new file, 17 when it exists), "w+" (create or truncate).
BlockFile* BlockOpen(const char* path, const char* mode, uint16_t headerSize, uint16_t blockSize,
                     uint16_t bufferCount);
int BlockClose(BlockFile* h);
// Makes a new file ("c") of `headerSize` bytes, `header`, and no blocks.
int BlockCreate(const char* path, uint16_t headerSize, uint16_t blockSize, const void* header);
int BlockReadHeader(BlockFile* h, uint16_t offset, void* buffer, uint16_t length);
int BlockWriteHeader(BlockFile* h, uint16_t offset, const void* buffer, uint16_t length);
int BlockRead(BlockFile* h, uint32_t block, uint16_t offset, void* buffer, uint16_t length);
int BlockWrite(BlockFile* h, uint32_t block, uint16_t offset, const void* buffer, uint16_t length);
// Takes the head of the free list, or answers EndBlock (nothing written: the
// caller appends the block by writing it whole).
int BlockAlloc(BlockFile* h, uint32_t* block);
int BlockFree(BlockFile* h, uint32_t block);
int BlockFlush(BlockFile* h);
int BlockSync(BlockFile* h);
int BlockSetBuffers(BlockFile* h, uint16_t blockSize, uint16_t bufferCount);
int BlockLock(BlockFile* h, int lockType);

// Test hook: called before every write the engine makes to a file, so that a
// test can stop a process in the middle of a change. Null (the default) is off.
using BlockWriteHook = void (*)();
void SetBlockWriteHook(BlockWriteHook hook);
// Calls the hook: layers above that write files of their own (message texts,
// a pack's rename) call it before each write too.
void BlockWriteHookPoint();

// Whole reads and writes at an offset of a file of the folder (a text file,
// a pack's copy): false when the file ends first or the system fails (errno
// says why). Every write goes past the test hook.
bool WriteAll(int fd, const void* data, std::size_t length, off_t offset);
bool ReadAll(int fd, void* data, std::size_t length, off_t offset);

}  // namespace tazlon::folder
