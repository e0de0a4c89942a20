// A folder base in a temporary directory, opened and write-locked, for tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/prompter.h"
#include "folder/folder_archive.h"
#include "folder/folder_base.h"
#include "folder/folder_check.h"
#include "folder/folder_ops.h"
#include "folder/folder_record.h"
#include "packet/packet_reader.h"
#include "support/qwk_builder.h"
#include "support/temp_dir.h"

namespace tazlon::folder::test {

// Writes packet `p` into `packetDir`, reads it into `tables` and archives all
// of it into the folder in `dir` (created).
inline void ArchiveBuiltPacket(const tazlon::test::QwkPacketSpec& p,
                               const std::filesystem::path& packetDir,
                               const std::filesystem::path& dir, PacketTables& tables,
                               Prompter& prompter) {
  std::filesystem::create_directories(packetDir);
  p.WriteTo(packetDir);
  ReadOptions options;
  options.workDir = packetDir;
  EXPECT_EQ(ReadPacket(tables, options, prompter), 1);
  auto h = FolderHandle::Open(dir, CreateMode::kAlways, prompter);
  EXPECT_NE(h, nullptr);
  if (h) {
    EXPECT_EQ(ArchivePacket(*h, tables, "", prompter).archived, tables.MessageCount());
  }
}

// Every record of the folder in `dir` with its message, in offset order.
inline std::vector<std::pair<FolderRecord, std::string>> FolderMessages(
    const std::filesystem::path& dir, Prompter& prompter) {
  std::vector<std::pair<FolderRecord, std::string>> out;
  auto h = FolderHandle::OpenRead(dir, prompter);
  EXPECT_NE(h, nullptr);
  if (!h || BaseRecordCount(h->base()) == 0) return out;
  EXPECT_EQ(BaseKeyFirst(h->base(), kFieldPtr), 0);
  uint32_t pos = 0;
  while (BaseGetPos(h->base(), &pos) == 0 && pos != 0) {
    FolderRecord r;
    EXPECT_EQ(BaseRead(h->base(), r.bytes.data()), 0);
    std::string m;
    EXPECT_TRUE(ReadFolderMessage(*h, r, m));
    out.emplace_back(r, m);
    if (BaseKeyNext(h->base(), kFieldPtr) != 0) break;
  }
  return out;
}

struct OpenFolder {
  tazlon::test::TempDir tmp;
  std::string dir = (tmp / "mail").string();
  std::string path = FolderRecordPath(dir);
  FolderRecord buffer;
  FolderBase* h = nullptr;

  OpenFolder() {
    EXPECT_EQ(BaseCreate(path.c_str(), kFolderRecordSize, kFolderFieldCount, kFolderFields), 0);
    Open();
  }
  ~OpenFolder() { Close(); }
  void Open(const char* mode = "r+") {
    h = BaseOpen(path.c_str(), mode, kFolderFieldCount, kFolderFields, buffer.bytes.data());
    ASSERT_NE(h, nullptr) << EngineError;
    ASSERT_EQ(BaseLock(h, kWriteLock), 0) << EngineError;
  }
  void Close() {
    if (h) {
      EXPECT_EQ(BaseClose(h), 0) << EngineError;
    }
    h = nullptr;
  }
  uint32_t Pos() {
    uint32_t p = 0;
    EXPECT_EQ(BaseGetPos(h, &p), 0);
    return p;
  }
  void SetPos(uint32_t p) { ASSERT_EQ(BaseSetPos(h, &p), 0); }
  FolderRecord Current() {
    FolderRecord r;
    EXPECT_EQ(BaseRead(h, r.bytes.data()), 0) << EngineError;
    return r;
  }
  // The engine tests write no message texts: their offsets are not checked.
  std::vector<std::string> Check() { return CheckFolder(path, false); }
  // Every file of the folder, for "nothing changed" comparisons.
  std::vector<std::string> Files() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      out.push_back(e.path().filename().string() + ":" + tazlon::test::ReadFileBytes(e.path()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

inline FolderRecord MakeRecord(int32_t ptr, std::string_view subject = "Subject",
                               std::string_view date = "260115") {
  FolderRecord r;
  r.setPtr(ptr);
  r.setText(kFieldKeyword, "KEY");
  r.setText(kFieldSubject, subject);
  r.setText(kFieldFrom, "SYSOP");
  r.setText(kFieldTo, "ALL");
  r.setText(kFieldDate, date);
  r.setText(kFieldBbs, "TESTBBS");
  r.setText(kFieldArea, "Main Board");
  r.setLength(200);
  r.setStatus(4);
  return r;
}

}  // namespace tazlon::folder::test
