// Fuzzing the folder engine: the input is the files of a folder base, each a
// 4-byte little-endian length and that many bytes, in the order record file,
// .TZQ and then the seven index files (the last file takes what is left;
// files past the end of the input are missing, so the open rebuilds their
// indexes). The base is opened, its records walked in the order of each key,
// checked, and closed; and the input is read as an OLX saved-message file.
// Nothing may crash, hang or read outside a file.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "folder/engine_error.h"
#include "folder/folder_base.h"
#include "folder/folder_check.h"
#include "folder/folder_import.h"
#include "folder/folder_record.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tazlon::folder;

using fuzz_support::Scratch;

const char* const kFiles[] = {"FUZZ.TAZ", "FUZZ.TZQ", "ptr.ndx",  "keyw.ndx", "subj.ndx",
                              "from.ndx", "to.ndx",   "date.ndx", "bbs.ndx"};

void Walk(FolderBase* h) {
  FolderRecord buffer;
  const uint32_t count = BaseRecordCount(h);
  for (int key = -1; key < kFolderKeyCount; ++key) {
    if (count == 0) break;
    if ((key < 0 ? BaseFirst(h) : BaseKeyFirst(h, key)) != 0) continue;
    uint32_t pos = 0;
    uint32_t seen = 0;
    while (BaseGetPos(h, &pos) == 0 && pos != 0 && ++seen <= count) {
      if (BaseRead(h, buffer.bytes.data()) != 0) break;
      for (int field = kFieldKeyword; field <= kFieldArea; ++field) buffer.text(field);
      if (key < 0) break;  // the record list is walked by the check
      if (BaseKeyNext(h, key) != 0) break;
    }
    if (key >= 0 && BaseKeyLast(h, key) == 0) BaseKeyPrior(h, key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path dir = Scratch() / "FUZZ";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directory(dir, ec);
  for (const char* name : kFiles) {
    if (size == 0) break;
    std::size_t length = size;
    if (size >= 4) {
      length = std::size_t{data[0]} | std::size_t{data[1]} << 8 | std::size_t{data[2]} << 16 |
               std::size_t{data[3]} << 24;
      data += 4;
      size -= 4;
      length = std::min(length, size);
    }
    if (FILE* f = std::fopen((dir / name).c_str(), "wb")) {
      if (length > 0) std::fwrite(data, 1, length, f);
      std::fclose(f);
    }
    data += length;
    size -= length;
  }

  const std::string path = FolderRecordPath(dir.string());
  FolderRecord buffer;
  FolderBase* h = BaseOpen(path.c_str(), "r", kFolderFieldCount, kFolderFields, nullptr);
  if (!h && EngineError == static_cast<int16_t>(Ec::kBaseRebuild)) {
    h = BaseOpen(path.c_str(), "r+", kFolderFieldCount, kFolderFields, buffer.bytes.data());
  }
  if (h) {
    if (BaseLock(h, kReadLock) == 0) Walk(h);
    BaseClose(h);
  }
  CheckFolder(path);
  fs::remove_all(dir, ec);
  // The same bytes as an OLX saved-message file.
  const std::vector<SavMessage> saved =
      ParseSav(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const SavMessage& m : saved) {
    if (m.header.size() != 128 || m.text.size() % 128 != 0) abort();
  }
  return 0;
}
