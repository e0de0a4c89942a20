// Index files: a B+-tree of fixed-size keys in a block file (header 30 bytes,
// one node a block). Every key lives in a leaf; interior keys are separator
// copies; the leaves (and every interior level) are chained both ways.
//
//   Header
//   OFFSET  SIZE  DESCRIPTION
//   0       4     free-list head (the block file's)
//   4       2     order m: most children of a node; a node holds at most m - 1 keys
//   6       2     key size in bytes
//   8       2     flags; bit 0 = update in progress
//   10      4     root node (0 = empty tree)
//   14      4     first leaf
//   18      4     last leaf
//   22      4     number of keys
//   26      4     height (0 = empty, 1 = the root is a leaf)
//
//   Node block (10 + (m - 1) * key size + 4 * m bytes)
//   0       4     left sibling (0 = none)
//   4       4     right sibling (0 = none)
//   8       2     number of keys n
//   10      ...   keys 1 .. m - 1 (slots past n zero)
//   ...     4 * m child pointers 0 .. m - 1 (slots past n zero; all 0 in a leaf)
//
// Key i separates child i - 1 (keys less than key i) from child i (keys not
// less). Keys compare field by field through typed comparisons (KeyFieldDef).
// Navigation and reading need a lock, insert and delete a write lock (-45).
#pragma once

#include <cstdint>
#include <vector>

#include "folder/block_file.h"

namespace tazlon::folder {

inline constexpr int kIndexSlots = 18;
inline constexpr uint16_t kIndexHeaderSize = 30;
inline constexpr uint16_t kIndexBuffers = 12;

// Compares a stored key field with a search key field: negative, 0 or positive
// as the stored one is less than, equal to or greater than the search one.
using KeyCompareFn = int (*)(const uint8_t* stored, const uint8_t* search, uint16_t length);

// The key types:
//  0 int8, 1 uint8, 2 int16, 3 uint16, 4 int16, 5 uint16, 6 int32, 7 uint32,
//  8 float, 9 double, 10 text (bytes unsigned, up to the first zero of the
//  stored field), 11 text with A-Z folded to a-z (nothing else folded).
inline constexpr int kKeyTypes = 12;
KeyCompareFn KeyCompareOf(int type);  // nullptr outside 0..11

inline constexpr uint16_t kAscending = 1;
inline constexpr uint16_t kDescending = 2;

struct KeyFieldDef {
  uint16_t offset = 0;
  uint16_t length = 0;
  KeyCompareFn compare = nullptr;
  uint16_t flags = kAscending;
};

struct IndexHeader {
  uint32_t freeHead = 0;
  uint16_t order = 0;
  uint16_t keySize = 0;
  uint16_t flags = 0;
  uint32_t root = 0;
  uint32_t firstLeaf = 0;
  uint32_t lastLeaf = 0;
  uint32_t count = 0;
  uint32_t height = 0;
};

// A node in memory: room for one key and one child more than on disk, so a
// node may overflow by one before it is split or shifted.
struct IndexNode {
  uint32_t left = 0;
  uint32_t right = 0;
  uint16_t n = 0;
  std::vector<uint8_t> keys;    // m * key size
  std::vector<uint32_t> child;  // m + 1
};

struct IndexPathEntry {
  uint32_t node = 0;
  uint16_t pos = 0;
};

struct IndexFile {
  IndexHeader header;
  BlockFile* file = nullptr;
  uint16_t mode = 0;  // 0 = free slot
  std::vector<KeyFieldDef> fields;
  uint32_t curNode = 0;
  uint16_t curKey = 0;
  IndexNode curImage;
  std::vector<IndexPathEntry> path;  // entry 0 = leaf level
  IndexNode work[4];
  std::vector<uint8_t> blockBuf;
  bool hold = false;  // the update flag stays set across several changes
};

int IndexCreate(const char* path, uint16_t order, uint16_t keySize, int fieldCount,
                const KeyFieldDef* fields);
IndexFile* IndexOpen(const char* path, const char* mode, int fieldCount, const KeyFieldDef* fields);
int IndexClose(IndexFile* h);
int IndexLock(IndexFile* h, int lockType);
int IndexInsert(IndexFile* h, const void* key);
int IndexDelete(IndexFile* h, const void* key);
// 1 found (cursor on it); 0 not found (cursor on the next greater key, or cleared).
int IndexSearch(IndexFile* h, const void* key);
int IndexFirst(IndexFile* h);
int IndexLast(IndexFile* h);
int IndexNext(IndexFile* h);
int IndexPrior(IndexFile* h);
int IndexClearCursor(IndexFile* h);
int IndexReadKey(IndexFile* h, void* buffer);
bool IndexHasCursor(const IndexFile* h);
uint32_t IndexKeySize(const IndexFile* h);

// Sets the update-in-progress flag on disk and keeps it set across the
// following inserts and deletes until IndexEndUpdate, so that a change that
// spans several files shows as unfinished in every index until it is done.
int IndexBeginUpdate(IndexFile* h);
int IndexEndUpdate(IndexFile* h);

// Compares two whole keys by the field definitions (the tree's order).
int CompareKeys(const std::vector<KeyFieldDef>& fields, const uint8_t* stored,
                const uint8_t* search);

}  // namespace tazlon::folder
