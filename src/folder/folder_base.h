// Folder bases: one linked record file, one index per keyed field and the
// message-text file, opened, locked and closed together and kept in step.
//
// Files of a base whose record file is P (e.g. /x/mail/mail.TAZ):
//   P                          the records
//   P with extension .TZQ      message texts (their layout belongs to the caller)
//   dir(P)/<index file name>   one index per keyed field: order 11, key = the
//                              field's bytes + the record position (uint32 LE),
//                              so equal field values are kept apart and ordered
//                              by position.
//
// A record is exactly its fields: the record size is the end of the last
// field, and it is what BaseRead copies out and BaseInsert takes in. A base
// whose headers say otherwise (the record size, an index's key size), or
// whose lists are broken, is refused at open as corrupt (-1002) before any
// record or key is read; BaseDamage() then tells what was found.
//
// Changes keep the update-in-progress flag of every index set from before the
// record file is touched until the last index is done, so a change cut short
// (a crash, a full disk) leaves the base refused as corrupt at the next lock
// instead of quietly out of step. Deleting the index files and opening again
// rebuilds them from the records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "folder/index_file.h"
#include "folder/record_file.h"

namespace tazlon::folder {

inline constexpr int kBaseSlots = 32;
inline constexpr uint16_t kIndexOrder = 11;

inline constexpr uint16_t kFieldKeyed = 1;
inline constexpr uint16_t kFieldUnique = 2;

struct FieldDef {
  uint16_t offset = 0;
  uint16_t length = 0;
  uint16_t type = 0;                // key type 0..11 (index_file.h)
  uint16_t flags = 0;               // kFieldKeyed, kFieldUnique
  const char* indexName = nullptr;  // required for keyed fields
};

struct FolderBase {
  RecordFile* records = nullptr;
  uint16_t mode = 0;  // 0 = free slot
  uint16_t recordSize = 0;
  uint16_t fieldCount = 0;
  std::vector<FieldDef> fields;
  std::vector<std::string> indexPaths;  // empty for fields without index
  std::vector<IndexFile*> indexes;      // null for fields without index
  int textFile = -1;
  void* recordBuffer = nullptr;
  bool damaged = false;  // a change failed half-way: the flags stay set
  bool batch = false;    // BaseBeginBatch: the flags stay set between changes
};

// recordSize must be BaseRecordSize of the fields (else 22).
int BaseCreate(const char* path, uint16_t recordSize, int fieldCount, const FieldDef* fields);
// mode "r" or "r+". A damaged base is -1002 (see BaseDamage). Missing indexes
// are rebuilt (needs "r+"; failure is -77); the record file and rebuilt
// indexes are then left write-locked.
// REQUIRES: recordBuffer, when given, holds BaseRecordSize(fields) bytes.
FolderBase* BaseOpen(const char* path, const char* mode, int fieldCount, const FieldDef* fields,
                     void* recordBuffer);
int BaseClose(FolderBase* h);
int BaseLock(FolderBase* h, int lockType);
int BaseInsert(FolderBase* h, const void* record);
int BaseDelete(FolderBase* h);
// Rewrites the current record in place (same position, same place in the
// list) and moves its keys; a duplicate unique value is refused first (-1007).
int BaseReplace(FolderBase* h, const void* record);
// A run of changes under one hold: the indexes' update flags are set once
// before the first change and cleared (the nodes written) once after the
// last, instead of around every change. A crash in between leaves the base
// refused as corrupt, as a crash inside one change does. BaseClose ends a
// batch still open.
int BaseBeginBatch(FolderBase* h);
int BaseEndBatch(FolderBase* h);
int BaseFirst(FolderBase* h);
int BaseKeyFirst(FolderBase* h, int key);
int BaseKeyLast(FolderBase* h, int key);
int BaseKeyNext(FolderBase* h, int key);
int BaseKeyPrior(FolderBase* h, int key);
// Current record = first whose field is not less than `value`; 1 when equal.
int BaseKeySearch(FolderBase* h, int key, const void* value);
int BaseKeyAlign(FolderBase* h, int key);
// buffer null reads into the record buffer given at open.
int BaseRead(FolderBase* h, void* buffer);
int BaseReadField(FolderBase* h, int field, void* buffer);
int BaseGetPos(FolderBase* h, uint32_t* position);
int BaseSetPos(FolderBase* h, const uint32_t* position);
uint32_t BaseRecordCount(const FolderBase* h);
int BaseTextFile(const FolderBase* h);

// Paths derived from the record file's path ("" when it has no directory).
std::string BaseDirectory(const std::string& recordPath);
std::string BaseTextPath(const std::string& recordPath);

// True when the definitions are acceptable for a record of `recordSize` bytes.
bool ValidFieldDefs(uint16_t recordSize, int fieldCount, const FieldDef* fields);

// The size of the record the fields make: the end of the last field.
// REQUIRES: valid definitions.
uint16_t BaseRecordSize(int fieldCount, const FieldDef* fields);

// What the last BaseOpen refused as corrupt found wrong, in one line naming
// the file ("" after an open that found nothing).
const std::string& BaseDamage();

}  // namespace tazlon::folder
