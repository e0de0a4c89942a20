#include "folder/block_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/le.h"

namespace tazlon::folder {

int16_t EngineError = 0;

namespace {

BlockFile g_slots[kBlockSlots];
BlockWriteHook g_writeHook = nullptr;

constexpr uint16_t kValid = 1;
constexpr uint16_t kDirty = 2;

// A handle of an open block file, or nullptr with EngineError set.
bool Check(BlockFile* h) {
  return CheckOpenSlot(h, g_slots, Ec::kBlockNotOpen);
}

off_t FileOffset(const BlockFile* h, uint32_t block, uint16_t offset) {
  if (block == 0) return offset;
  return static_cast<off_t>(h->headerSize) +
         static_cast<off_t>(block - 1) * static_cast<off_t>(h->blockSize) + offset;
}

int RawRead(BlockFile* h, uint32_t block, uint16_t offset, void* buffer, uint16_t length) {
  ssize_t n = pread(h->fd, buffer, length, FileOffset(h, block, offset));
  if (n < 0) return FailCode(errno);
  if (n < length) return Fail(Ec::kBlockBeyond);
  return 0;
}

int RawWrite(BlockFile* h, uint32_t block, uint16_t offset, const void* buffer, uint16_t length) {
  if (g_writeHook) g_writeHook();
  off_t at = FileOffset(h, block, offset);
  ssize_t n = pwrite(h->fd, buffer, length, at);
  if (n < 0) return FailCode(errno);
  if (n < length) {
    // One more byte tells us what the system ran into.
    const auto* rest = static_cast<const uint8_t*>(buffer) + n;
    if (pwrite(h->fd, rest, 1, at + n) < 0) return FailCode(errno);
    return Fail(Ec::kBlockInternal);
  }
  return 0;
}

uint32_t ComputeEndBlock(const BlockFile* h) {
  struct stat st {};
  if (fstat(h->fd, &st) != 0) return h->endBlock;
  if (st.st_size < h->headerSize) return 0;
  return static_cast<uint32_t>((st.st_size - h->headerSize) / h->blockSize + 1);
}

uint8_t* BufferAt(BlockFile* h, uint16_t i) {
  return h->memory.data() + h->headerSize + static_cast<std::size_t>(i - 1) * h->blockSize;
}

void FreshCache(BlockFile* h) {
  std::size_t count = h->bufferCount;
  h->desc.assign(count + 1, BufferDesc{});
  h->memory.assign(h->headerSize + count * h->blockSize, 0);
  for (uint16_t i = 1; i <= count; ++i) {
    h->desc[i].next = i < count ? i + 1 : 0;
    h->desc[i].prev = i - 1;
  }
  h->lru = count ? 1 : 0;
  h->mru = static_cast<uint16_t>(count);
}

int MakeCache(BlockFile* h) {
  try {
    FreshCache(h);
  } catch (const std::bad_alloc&) {
    h->bufferCount = 0;
    h->desc.clear();
    h->memory.clear();
    return Fail(Ec::kNoMemory);
  }
  return 0;
}

// Moves buffer i to the most recently used end of the recency list.
int Touch(BlockFile* h, uint16_t i) {
  const uint16_t count = h->bufferCount;
  BufferDesc& d = h->desc[i];
  if (d.next > count || d.prev > count) return Fail(Ec::kBlockInternal);
  if (h->mru == i) return 0;
  // Unlink.
  if (d.prev)
    h->desc[d.prev].next = d.next;
  else
    h->lru = d.next;
  if (d.next)
    h->desc[d.next].prev = d.prev;
  else
    h->mru = d.prev;
  // Append after the current most recently used.
  d.prev = h->mru;
  d.next = 0;
  if (h->mru)
    h->desc[h->mru].next = i;
  else
    h->lru = i;
  h->mru = i;
  return 0;
}

int WriteOut(BlockFile* h, uint16_t i) {
  BufferDesc& d = h->desc[i];
  if (!(d.state & kDirty)) return 0;
  if (!(d.state & kValid)) return Fail(Ec::kBlockInternal);
  uint8_t* mem = i == 0 ? h->memory.data() : BufferAt(h, i);
  uint16_t len = i == 0 ? h->headerSize : h->blockSize;
  if (RawWrite(h, d.block, 0, mem, len) != 0) return -1;
  d.state &= ~kDirty;
  return 0;
}

// The buffer holding `block`, or a buffer taken over for it (its old
// contents written out first). `found` says whether the block was there.
int FindBuffer(BlockFile* h, uint32_t block, uint16_t* out, bool* found) {
  for (uint16_t i = 1; i <= h->bufferCount; ++i) {
    if ((h->desc[i].state & kValid) && h->desc[i].block == block) {
      *out = i;
      *found = true;
      return 0;
    }
  }
  uint16_t victim = h->lru;
  if (victim == 0 || victim > h->bufferCount) return Fail(Ec::kBlockInternal);
  if (WriteOut(h, victim) != 0) return -1;
  h->desc[victim].block = block;
  h->desc[victim].state = 0;
  *out = victim;
  *found = false;
  return 0;
}

int LoadHeader(BlockFile* h) {
  if (h->desc[0].state & kValid) return 0;
  if (RawRead(h, 0, 0, h->memory.data(), h->headerSize) != 0) return -1;
  h->desc[0].state = kValid;
  return 0;
}

}  // namespace

void SetBlockWriteHook(BlockWriteHook hook) {
  g_writeHook = hook;
}

void BlockWriteHookPoint() {
  if (g_writeHook) g_writeHook();
}

bool WriteAll(int fd, const void* data, std::size_t length, off_t offset) {
  const auto* p = static_cast<const char*>(data);
  while (length > 0) {
    BlockWriteHookPoint();
    ssize_t n = pwrite(fd, p, length, offset);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t length, off_t offset) {
  auto* p = static_cast<char*>(data);
  while (length > 0) {
    ssize_t n = pread(fd, p, length, offset);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

BlockFile* BlockOpen(const char* path, const char* mode, uint16_t headerSize, uint16_t blockSize,
                     uint16_t bufferCount) {
  if (!path || !mode || blockSize == 0) {
    Fail(Ec::kInvalid);
    return nullptr;
  }
  int flags;
  uint16_t bits;
  if (std::strcmp(mode, "r") == 0) {
    flags = O_RDONLY;
    bits = 1;
  } else if (std::strcmp(mode, "r+") == 0) {
    flags = O_RDWR;
    bits = 3;
  } else if (std::strcmp(mode, "c") == 0) {
    flags = O_RDWR | O_CREAT | O_EXCL;
    bits = 3;
  } else if (std::strcmp(mode, "w+") == 0) {
    flags = O_RDWR | O_CREAT | O_TRUNC;
    bits = 3;
  } else {
    Fail(Ec::kInvalid);
    return nullptr;
  }
  BlockFile* h = FreeSlot(g_slots, Ec::kBlockNoSlot);
  if (!h) return nullptr;
  int fd = ::open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    FailCode(errno);
    return nullptr;
  }
  h->fd = fd;
  h->mode = bits;
  h->headerSize = headerSize;
  h->blockSize = blockSize;
  h->bufferCount = bufferCount;
  h->endBlock = ComputeEndBlock(h);
  if (bufferCount > 0 && MakeCache(h) != 0) {
    ::close(fd);
    *h = BlockFile{};
    return nullptr;
  }
  return h;
}

int BlockClose(BlockFile* h) {
  if (!Check(h)) return -1;
  int rc = BlockFlush(h);
  int16_t code = EngineError;
  if (::close(h->fd) != 0 && rc == 0) {
    code = static_cast<int16_t>(errno);
    rc = -1;
  }
  *h = BlockFile{};
  if (rc != 0) EngineError = code;
  return rc;
}

int BlockCreate(const char* path, uint16_t headerSize, uint16_t blockSize, const void* header) {
  BlockFile* f = BlockOpen(path, "c", headerSize, blockSize, 0);
  if (!f) return -1;
  int rc = BlockWriteHeader(f, 0, header, headerSize);
  int16_t code = EngineError;  // the write's failure outlives the close's
  if (BlockClose(f) != 0 && rc == 0) return -1;
  if (rc != 0) EngineError = code;
  return rc;
}

int BlockReadHeader(BlockFile* h, uint16_t offset, void* buffer, uint16_t length) {
  if (!Check(h)) return -1;
  if (!buffer || length == 0) return Fail(Ec::kInvalid);
  if (!(h->mode & 1)) return Fail(Ec::kBlockNotOpen);
  if (offset + length > h->headerSize) return Fail(Ec::kInvalid);
  if (h->endBlock < 1) return Fail(Ec::kBlockBeyond);
  if (h->bufferCount == 0) return RawRead(h, 0, offset, buffer, length);
  if (LoadHeader(h) != 0) return -1;
  std::memcpy(buffer, h->memory.data() + offset, length);
  return 0;
}

int BlockWriteHeader(BlockFile* h, uint16_t offset, const void* buffer, uint16_t length) {
  if (!Check(h)) return -1;
  if (!buffer || length == 0) return Fail(Ec::kInvalid);
  if (!(h->mode & 2)) return Fail(Ec::kBlockNotOpen);
  if (offset + length > h->headerSize) return Fail(Ec::kBlockPastEnd);
  const bool whole = offset == 0 && length == h->headerSize;
  if (!whole && h->endBlock < 1) return Fail(Ec::kBlockBeyond);
  if (h->bufferCount == 0) {
    if (RawWrite(h, 0, offset, buffer, length) != 0) return -1;
  } else {
    if (!whole && LoadHeader(h) != 0) return -1;
    std::memcpy(h->memory.data() + offset, buffer, length);
    h->desc[0].block = 0;
    h->desc[0].state = kValid | kDirty;
  }
  if (h->endBlock < 1) h->endBlock = 1;
  return 0;
}

int BlockRead(BlockFile* h, uint32_t block, uint16_t offset, void* buffer, uint16_t length) {
  if (!Check(h)) return -1;
  if (block < 1 || !buffer || length == 0) return Fail(Ec::kInvalid);
  if (!(h->mode & 1)) return Fail(Ec::kBlockNotOpen);
  if (offset + length > h->blockSize) return Fail(Ec::kBlockPastEnd);
  if (block >= h->endBlock) return Fail(Ec::kBlockBeyond);
  if (h->bufferCount == 0) return RawRead(h, block, offset, buffer, length);
  uint16_t i;
  bool found;
  if (FindBuffer(h, block, &i, &found) != 0) return -1;
  if (!found) {
    if (RawRead(h, block, 0, BufferAt(h, i), h->blockSize) != 0) {
      h->desc[i].state = 0;
      return -1;
    }
    h->desc[i].state = kValid;
  }
  std::memcpy(buffer, BufferAt(h, i) + offset, length);
  return Touch(h, i);
}

int BlockWrite(BlockFile* h, uint32_t block, uint16_t offset, const void* buffer, uint16_t length) {
  if (!Check(h)) return -1;
  if (block < 1 || !buffer || length == 0) return Fail(Ec::kInvalid);
  if (!(h->mode & 2)) return Fail(Ec::kBlockNotOpen);
  if (offset + length > h->blockSize) return Fail(Ec::kBlockPastEnd);
  const bool whole = offset == 0 && length == h->blockSize;
  if (block > h->endBlock || (block == h->endBlock && !whole)) return Fail(Ec::kBlockBeyond);
  if (h->bufferCount == 0) {
    if (RawWrite(h, block, offset, buffer, length) != 0) return -1;
  } else {
    uint16_t i;
    bool found;
    if (FindBuffer(h, block, &i, &found) != 0) return -1;
    if (!found && !whole) {
      if (RawRead(h, block, 0, BufferAt(h, i), h->blockSize) != 0) {
        h->desc[i].state = 0;
        return -1;
      }
    }
    std::memcpy(BufferAt(h, i) + offset, buffer, length);
    h->desc[i].state = kValid | kDirty;
    if (Touch(h, i) != 0) return -1;
  }
  if (block >= h->endBlock) h->endBlock = block + 1;
  return 0;
}

int BlockAlloc(BlockFile* h, uint32_t* block) {
  if (!Check(h)) return -1;
  if (!block) return Fail(Ec::kInvalid);
  if (h->headerSize < 4 || h->blockSize < 4) return Fail(Ec::kBlockNoFree);
  if (!(h->mode & 2)) return Fail(Ec::kBlockNotOpen);
  if (h->endBlock < 1) return Fail(Ec::kBlockBeyond);
  uint8_t raw[4];
  if (BlockReadHeader(h, 0, raw, 4) != 0) return -1;
  uint32_t head = GetU32(raw);
  if (head >= h->endBlock) return Fail(Ec::kBlockBeyond);
  if (head == 0) {
    *block = h->endBlock;
    return 0;
  }
  uint8_t next[4];
  if (BlockRead(h, head, 0, next, 4) != 0) return -1;
  if (BlockWriteHeader(h, 0, next, 4) != 0) return -1;
  *block = head;
  return 0;
}

int BlockFree(BlockFile* h, uint32_t block) {
  if (!Check(h)) return -1;
  if (h->headerSize < 4 || h->blockSize < 4) return Fail(Ec::kBlockNoFree);
  if (!(h->mode & 2)) return Fail(Ec::kBlockNotOpen);
  if (h->endBlock < 1) return Fail(Ec::kBlockBeyond);
  if (block == 0) return Fail(Ec::kInvalid);
  if (block > h->endBlock) return Fail(Ec::kBlockBeyond);
  if (block == h->endBlock) return 0;  // handed out, never written
  uint8_t head[4];
  if (BlockReadHeader(h, 0, head, 4) != 0) return -1;
  std::vector<uint8_t> image(h->blockSize, 0);
  std::memcpy(image.data(), head, 4);
  if (BlockWrite(h, block, 0, image.data(), h->blockSize) != 0) return -1;
  uint8_t raw[4];
  PutU32(raw, block);
  return BlockWriteHeader(h, 0, raw, 4);
}

int BlockFlush(BlockFile* h) {
  if (!Check(h)) return -1;
  if (!(h->mode & 2) || h->bufferCount == 0) return 0;
  for (uint16_t i = 1; i <= h->bufferCount; ++i) {
    if (WriteOut(h, i) != 0) return -1;
  }
  return WriteOut(h, 0);
}

int BlockSync(BlockFile* h) {
  if (!Check(h)) return -1;
  if (!(h->mode & 2) || h->bufferCount == 0) return 0;
  if (BlockFlush(h) != 0) return -1;
  for (auto& d : h->desc) d.state = 0;
  return 0;
}

int BlockSetBuffers(BlockFile* h, uint16_t blockSize, uint16_t bufferCount) {
  if (!Check(h)) return -1;
  if (blockSize == 0) return Fail(Ec::kInvalid);
  if (BlockFlush(h) != 0) return -1;
  h->desc.clear();
  h->memory.clear();
  h->blockSize = blockSize;
  h->bufferCount = bufferCount;
  h->endBlock = ComputeEndBlock(h);
  h->mru = h->lru = 0;
  if (bufferCount > 0) return MakeCache(h);
  return 0;
}

int BlockLock(BlockFile* h, int lockType) {
  if (!Check(h)) return -1;
  switch (lockType) {
    case kUnlock:
      return BlockSync(h);
    case kReadLock:
    case kReadLockWait:
      if (!(h->mode & 1)) return Fail(Ec::kBlockNotOpen);
      break;
    case kWriteLock:
    case kWriteLockWait:
      if (!(h->mode & 2)) return Fail(Ec::kBlockNotOpen);
      break;
    default:
      return Fail(Ec::kInvalid);
  }
  h->endBlock = ComputeEndBlock(h);
  return 0;
}

}  // namespace tazlon::folder
