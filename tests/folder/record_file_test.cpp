// Block files and linked record files: the bytes on disk, the free list, the
// cursor and the error codes.
#include "folder/record_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace tazlon::folder {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}
std::string Le16(uint16_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string Header(uint32_t freeHead, uint16_t size, uint16_t flags, uint32_t first, uint32_t last,
                   uint32_t count) {
  return Le32(freeHead) + Le16(size) + Le16(flags) + Le32(first) + Le32(last) + Le32(count);
}

std::string Block(uint32_t next, uint32_t prior, const std::string& data) {
  return Le32(next) + Le32(prior) + data;
}

// An open, write-locked record file of 6-byte records.
struct Fixture {
  TempDir dir;
  std::string path = (dir / "r.TAZ").string();
  RecordFile* h = nullptr;

  Fixture() {
    EXPECT_EQ(RecordCreate(path.c_str(), 6), 0);
    h = RecordOpen(path.c_str(), "r+");
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(RecordLock(h, kWriteLock), 0);
  }
  ~Fixture() {
    if (h) RecordClose(h);
  }
  std::string Current() {
    char buf[6];
    EXPECT_EQ(RecordRead(h, buf), 0);
    return std::string(buf, 6);
  }
  std::vector<std::string> Walk() {
    std::vector<std::string> out;
    EXPECT_EQ(RecordSetPos(h, nullptr), 0);
    for (;;) {
      EXPECT_EQ(RecordNext(h), 0);
      uint32_t pos;
      RecordGetPos(h, &pos);
      if (pos == 0) break;
      out.push_back(Current());
    }
    return out;
  }
};

TEST(RecordFile, NewFileAndFirstInsertOnDisk) {
  Fixture f;
  EXPECT_EQ(ReadFileBytes(f.path), Header(0, 6, 0, 0, 0, 0));
  EXPECT_EQ(f.h->file->endBlock, 1u);
  ASSERT_EQ(RecordInsert(f.h, "ABCDEF"), 0);
  // Every insert ends with a flush: the bytes are on disk while still locked.
  EXPECT_EQ(ReadFileBytes(f.path), Header(0, 6, 0, 1, 1, 1) + Block(0, 0, "ABCDEF"));
  uint32_t pos;
  ASSERT_EQ(RecordGetPos(f.h, &pos), 0);
  EXPECT_EQ(pos, 1u);
}

TEST(RecordFile, InsertLinksAfterCursorAndAtFront) {
  Fixture f;
  ASSERT_EQ(RecordInsert(f.h, "AAAAAA"), 0);  // block 1
  ASSERT_EQ(RecordInsert(f.h, "CCCCCC"), 0);  // block 2, after A
  uint32_t one = 1;
  ASSERT_EQ(RecordSetPos(f.h, &one), 0);
  ASSERT_EQ(RecordInsert(f.h, "BBBBBB"), 0);  // block 3, between A and C
  ASSERT_EQ(RecordSetPos(f.h, nullptr), 0);
  ASSERT_EQ(RecordInsert(f.h, "000000"), 0);  // block 4, at the front
  EXPECT_EQ(f.Walk(), (std::vector<std::string>{"000000", "AAAAAA", "BBBBBB", "CCCCCC"}));
  ASSERT_EQ(RecordLock(f.h, kUnlock), 0);
  EXPECT_EQ(ReadFileBytes(f.path), Header(0, 6, 0, 4, 2, 4) + Block(3, 4, "AAAAAA") +
                                       Block(0, 3, "CCCCCC") + Block(2, 1, "BBBBBB") +
                                       Block(1, 0, "000000"));
}

TEST(RecordFile, DeletedBlockIsReusedLastInFirstOut) {
  Fixture f;
  for (const char* d : {"AAAAAA", "BBBBBB", "CCCCCC"}) ASSERT_EQ(RecordInsert(f.h, d), 0);
  uint32_t two = 2;
  ASSERT_EQ(RecordSetPos(f.h, &two), 0);
  ASSERT_EQ(RecordDelete(f.h), 0);
  uint32_t pos;
  RecordGetPos(f.h, &pos);
  EXPECT_EQ(pos, 3u);  // the record that followed
  std::string bytes = ReadFileBytes(f.path);
  EXPECT_EQ(bytes.substr(0, 20), Header(2, 6, 0, 1, 3, 2));
  EXPECT_EQ(bytes.substr(20 + 14, 14), std::string(14, '\0'));  // freed: next free 0, zeros
  const auto size = bytes.size();
  ASSERT_EQ(RecordInsert(f.h, "DDDDDD"), 0);
  RecordGetPos(f.h, &pos);
  EXPECT_EQ(pos, 2u);
  bytes = ReadFileBytes(f.path);
  EXPECT_EQ(bytes.size(), size);
  EXPECT_EQ(bytes.substr(0, 4), Le32(0));
  EXPECT_EQ(f.Walk(), (std::vector<std::string>{"AAAAAA", "CCCCCC", "DDDDDD"}));
}

TEST(RecordFile, CursorWrapsAndDeletingTheOnlyRecordEmptiesTheList) {
  Fixture f;
  ASSERT_EQ(RecordInsert(f.h, "AAAAAA"), 0);
  ASSERT_EQ(RecordInsert(f.h, "BBBBBB"), 0);
  uint32_t pos;
  ASSERT_EQ(RecordNext(f.h), 0);  // past the last
  RecordGetPos(f.h, &pos);
  EXPECT_EQ(pos, 0u);
  ASSERT_EQ(RecordNext(f.h), 0);  // and round to the first
  EXPECT_EQ(f.Current(), "AAAAAA");
  ASSERT_EQ(RecordPrior(f.h), 0);
  RecordGetPos(f.h, &pos);
  EXPECT_EQ(pos, 0u);
  ASSERT_EQ(RecordPrior(f.h), 0);
  EXPECT_EQ(f.Current(), "BBBBBB");
  ASSERT_EQ(RecordDelete(f.h), 0);
  ASSERT_EQ(RecordFirst(f.h), 0);
  ASSERT_EQ(RecordDelete(f.h), 0);
  RecordGetPos(f.h, &pos);
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(RecordFirst(f.h), -1);
  EXPECT_EQ(EngineError, -26);
  EXPECT_EQ(ReadFileBytes(f.path).substr(4, 16), Header(0, 6, 0, 0, 0, 0).substr(4));
}

TEST(RecordFile, ErrorCodes) {
  Fixture f;
  char buf[8];
  struct Case {
    const char* what;
    int rc;
    int code;
  };
  uint32_t none = 0;
  RecordSetPos(f.h, &none);
  const Case cases[] = {
      {"read without cursor", RecordRead(f.h, buf), -26},
      {"field past the record", RecordReadField(f.h, 4, buf, 3), -27},
      {"delete without cursor", RecordDelete(f.h), -26},
      {"bad lock type", RecordLock(f.h, 5), 22},
      {"handle outside the table", RecordFirst(reinterpret_cast<RecordFile*>(buf)), 22},
      {"handle inside a slot",
       RecordFirst(reinterpret_cast<RecordFile*>(reinterpret_cast<char*>(f.h) + 4)), 22},
      {"record size 3", RecordCreate((f.dir / "x").c_str(), 3), 22},
      {"file exists", RecordCreate(f.path.c_str(), 6), 17},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rc, -1) << c.what;
  }
  // The codes are checked one call at a time (the calls above all ran first).
  EngineError = 0;
  EXPECT_EQ(RecordRead(f.h, buf), -1);
  EXPECT_EQ(EngineError, -26);
  EXPECT_EQ(RecordReadField(f.h, 4, buf, 3), -1);
  EXPECT_EQ(EngineError, -27);
  EXPECT_EQ(RecordLock(f.h, 5), -1);
  EXPECT_EQ(EngineError, 22);
  EXPECT_EQ(RecordFirst(reinterpret_cast<RecordFile*>(reinterpret_cast<char*>(f.h) + 4)), -1);
  EXPECT_EQ(EngineError, 22);
  EXPECT_EQ(RecordCreate(f.path.c_str(), 6), -1);
  EXPECT_EQ(EngineError, 17);
  EXPECT_EQ(RecordOpen(f.path.c_str(), "w"), nullptr);
  EXPECT_EQ(EngineError, 22);
  EXPECT_EQ(RecordOpen((f.dir / "missing").c_str(), "r"), nullptr);
  EXPECT_EQ(EngineError, 2);

  ASSERT_EQ(RecordLock(f.h, kReadLock), 0);  // a read lock refuses changes
  ASSERT_EQ(RecordLock(f.h, kUnlock), 0);
  ASSERT_EQ(RecordLock(f.h, kReadLockWait), 0);
  EXPECT_EQ(RecordInsert(f.h, "AAAAAA"), -1);
  EXPECT_EQ(EngineError, -25);
  ASSERT_EQ(RecordLock(f.h, kUnlock), 0);
  EXPECT_EQ(RecordNext(f.h), -1);
  EXPECT_EQ(EngineError, -25);

  RecordFile* ro = RecordOpen(f.path.c_str(), "r");
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(RecordLock(ro, kWriteLock), -1);
  EXPECT_EQ(EngineError, -23);
  RecordClose(ro);
}

TEST(RecordFile, FlagSetOpensButFirstLockFails) {
  TempDir dir;
  std::string path = (dir / "r.TAZ").string();
  WriteFileBytes(path, Header(0, 6, 1, 0, 0, 0));
  RecordFile* h = RecordOpen(path.c_str(), "r+");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(RecordLock(h, kReadLock), -1);
  EXPECT_EQ(EngineError, -22);
  EXPECT_EQ(RecordClose(h), 0);
}

TEST(RecordFile, HandleTableHoldsThirtyTwo) {
  Fixture f;  // one slot taken
  std::vector<RecordFile*> open;
  for (int i = 0; i < 40; ++i) {
    RecordFile* h = RecordOpen(f.path.c_str(), "r");
    if (!h) break;
    open.push_back(h);
  }
  EXPECT_EQ(open.size(), 31u);
  EXPECT_EQ(EngineError, -21);
  for (RecordFile* h : open) RecordClose(h);
  EXPECT_EQ(RecordClose(open[0]), -1);  // a closed slot is no longer open
  EXPECT_EQ(EngineError, -23);
}

TEST(BlockFile, EndBlockFreeAndShortFiles) {
  TempDir dir;
  std::string path = (dir / "b").string();
  // Shorter than its header: EndBlock 0, no header to read, a whole header may be written.
  WriteFileBytes(path, "xy");
  BlockFile* h = BlockOpen(path.c_str(), "r+", 8, 6, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->endBlock, 0u);
  char buf[8];
  EXPECT_EQ(BlockReadHeader(h, 0, buf, 8), -1);
  EXPECT_EQ(EngineError, -6);
  EXPECT_EQ(BlockWriteHeader(h, 2, "ab", 2), -1);
  EXPECT_EQ(EngineError, -6);
  ASSERT_EQ(BlockWriteHeader(h, 0, std::string(8, '\0').data(), 8), 0);
  EXPECT_EQ(h->endBlock, 1u);
  ASSERT_EQ(BlockClose(h), 0);

  // A trailing partial block is not counted and is overwritten by the next append.
  WriteFileBytes(path, std::string(8, '\0') + "AAAAAA" + "BBB");
  for (uint16_t buffers : {0, 3}) {
    h = BlockOpen(path.c_str(), "r+", 8, 6, buffers);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->endBlock, 2u);
    EXPECT_EQ(BlockRead(h, 2, 0, buf, 1), -1);
    EXPECT_EQ(EngineError, -6);
    EXPECT_EQ(BlockWrite(h, 2, 0, "CCC", 3), -1);  // appending needs the whole block
    EXPECT_EQ(EngineError, -6);
    EXPECT_EQ(BlockWrite(h, 1, 4, "CCC", 3), -1);
    EXPECT_EQ(EngineError, -5);
    uint32_t n;
    ASSERT_EQ(BlockAlloc(h, &n), 0);
    EXPECT_EQ(n, 2u);
    // Freeing the block just handed out from the end changes nothing.
    ASSERT_EQ(BlockFree(h, n), 0);
    ASSERT_EQ(BlockFlush(h), 0);
    EXPECT_EQ(ReadFileBytes(path), std::string(8, '\0') + "AAAAAA" + "BBB");
    ASSERT_EQ(BlockWrite(h, 2, 0, "DDDDDD", 6), 0);
    EXPECT_EQ(h->endBlock, 3u);
    ASSERT_EQ(BlockClose(h), 0);
    EXPECT_EQ(ReadFileBytes(path), std::string(8, '\0') + "AAAAAA" + "DDDDDD");
    WriteFileBytes(path, std::string(8, '\0') + "AAAAAA" + "BBB");
  }
}

TEST(BlockFile, CacheEvictsLeastRecentlyUsedAndWritesBack) {
  TempDir dir;
  std::string path = (dir / "b").string();
  BlockFile* h = BlockOpen(path.c_str(), "c", 4, 4, 2);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(BlockWriteHeader(h, 0, "\0\0\0\0", 4), 0);
  ASSERT_EQ(BlockWrite(h, 1, 0, "1111", 4), 0);
  ASSERT_EQ(BlockWrite(h, 2, 0, "2222", 4), 0);
  EXPECT_EQ(ReadFileBytes(path), "");  // all still in the cache
  char buf[4];
  ASSERT_EQ(BlockRead(h, 1, 0, buf, 4), 0);      // 1 is now the most recent
  ASSERT_EQ(BlockWrite(h, 3, 0, "3333", 4), 0);  // evicts 2, which is written
  EXPECT_EQ(ReadFileBytes(path).size(), 12u);
  EXPECT_EQ(ReadFileBytes(path).substr(8, 4), "2222");
  ASSERT_EQ(BlockWrite(h, 2, 1, "x", 1), 0);  // a partial write loads the block first
  ASSERT_EQ(BlockSync(h), 0);
  EXPECT_EQ(ReadFileBytes(path), std::string(4, '\0') + "1111" + "2x22" + "3333");
  ASSERT_EQ(BlockClose(h), 0);
}

}  // namespace
}  // namespace tazlon::folder
