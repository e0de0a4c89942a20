// Archiving packet messages: the record filled from each QWK header, the
// texts appended to the .TZQ, texts of a lost record file kept.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "core/le.h"
#include "folder/folder_archive.h"
#include "folder/folder_check.h"
#include "packet/packet_reader.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon::folder {
namespace {
namespace fs = std::filesystem;

struct Archived {
  tazlon::test::TempDir tmp;
  std::string path = FolderRecordPath((tmp / "mail").string());
  tazlon::test::ScriptedPrompter prompter;
  PacketTables tables;
  std::vector<FolderRecord> records;  // in ptr order

  void Read(const tazlon::test::QwkPacketSpec& p) {
    fs::create_directories(tmp / "packet");
    p.WriteTo(tmp / "packet");
    ReadOptions options;
    options.workDir = tmp / "packet";
    ASSERT_EQ(ReadPacket(tables, options, prompter), 1);
  }
  void Archive(std::string_view keyword) {
    auto handle = FolderHandle::Open(fs::path(path).parent_path(), CreateMode::kAlways, prompter);
    ASSERT_NE(handle, nullptr) << EngineError;
    FolderBase* h = handle->base();
    const ArchiveRun run = ArchivePacket(*handle, tables, keyword, prompter);
    EXPECT_EQ(run.archived, tables.MessageCount());
    EXPECT_EQ(run.failed, 0);
    records.clear();
    ASSERT_EQ(BaseKeyFirst(h, kFieldPtr), 0);
    uint32_t pos = 0;
    while (BaseGetPos(h, &pos) == 0 && pos != 0) {
      FolderRecord r;
      ASSERT_EQ(BaseRead(h, r.bytes.data()), 0);
      records.push_back(r);
      ASSERT_EQ(BaseKeyNext(h, kFieldPtr), 0);
    }
    ASSERT_TRUE(handle->Close());
    EXPECT_EQ(OpenFolderCount(), 0);
    EXPECT_TRUE(CheckFolder(path).empty());
    for (const auto& e : prompter.errors()) ADD_FAILURE() << e;
  }
  std::string Field(const FolderRecord& r, int field) const {
    const FieldDef& f = kFolderFields[field];
    return std::string(reinterpret_cast<const char*>(r.bytes.data()) + f.offset, f.length);
  }
};

TEST(FolderArchive, RecordsAreFilledFromTheHeaders) {
  tazlon::test::QwkPacketSpec p;
  p.conferences = {{0, "Main"}, {5, "A conference with a long name"}};
  tazlon::test::QwkMessageSpec a;
  a.conference = 5;
  a.date = "12-31-99";
  a.from = "Sender Name";
  a.to = "Receiver";
  a.subject = "A subject of exactly 25 c";
  tazlon::test::QwkMessageSpec b;
  b.conference = 5;
  b.date = "01-02-03";
  tazlon::test::QwkMessageSpec big;  // more than a text buffer holds
  big.conference = 5;
  big.text = std::string(60000, 'x');
  p.messages = {a, b, big};

  Archived f;
  f.Read(p);
  f.tables.messages[0].flags = kMessageRead;
  f.Archive("A keyword longer than twelve");
  ASSERT_EQ(f.records.size(), 3u);
  const FolderRecord& ra = f.records[0];
  const FolderRecord& rb = f.records[1];
  const FolderRecord& rbig = f.records[2];

  EXPECT_EQ(ra.ptr(), 128);
  EXPECT_EQ(ra.length(), f.tables.messages[0].size);
  EXPECT_EQ(rb.ptr(), 128 + static_cast<int32_t>(ra.length()));
  EXPECT_EQ(rbig.ptr(), rb.ptr() + static_cast<int32_t>(rb.length()));
  // Cut at whole blocks (343), and its header says so: the text file reads
  // on past it.
  EXPECT_EQ(rbig.length(), 343u * 128u);

  EXPECT_EQ(ra.text(kFieldDate), "991231");
  EXPECT_EQ(rb.text(kFieldDate), "030102");
  // Names are the header's 25 bytes, blanks and all.
  EXPECT_EQ(f.Field(ra, kFieldFrom), "Sender Name              ");
  EXPECT_EQ(f.Field(ra, kFieldTo), "Receiver                 ");
  EXPECT_EQ(f.Field(ra, kFieldSubject), "A subject of exactly 25 c");
  EXPECT_EQ(f.Field(ra, kFieldArea), std::string("A conference w") + std::string(2, '\0'));
  // A conference the packet does not name.
  FolderRecord unknown;
  tazlon::test::QwkMessageSpec c;
  c.conference = 9;
  FillRecordFromHeader(unknown, tazlon::test::MakeHeader(c, 2),
                       AreaNameOf(f.tables, tazlon::test::MakeHeader(c, 2).Conference()));
  EXPECT_EQ(unknown.text(kFieldArea), "* unknow *");
  EXPECT_EQ(f.Field(ra, kFieldKeyword), "A keyword lo");
  EXPECT_EQ(ra.text(kFieldBbs), "TESTBBS");
  EXPECT_EQ(ra.status(), kMessageRead | kArchivedFlag);
  EXPECT_EQ(rb.status(), kArchivedFlag);

  // The .TZQ: leading block, then each message as the packet holds it, the
  // oversized one cut at whole blocks with its block count fixed.
  const std::string tzq = tazlon::test::ReadFileBytes(BaseTextPath(f.path));
  const std::string dat = tazlon::test::ReadFileBytes(f.tmp / "packet" / "MESSAGES.DAT");
  ASSERT_EQ(tzq.size(), 128u + ra.length() + rb.length() + rbig.length());
  const std::size_t at = static_cast<std::size_t>(rbig.ptr());
  EXPECT_EQ(tzq.substr(128, at - 128), dat.substr(128, at - 128));
  EXPECT_EQ(tzq.substr(at + 116, 6), "343   ");
  EXPECT_EQ(tzq.substr(at + 122), dat.substr(at + 122, tzq.size() - at - 122));
  EXPECT_TRUE(f.tables.messages[2].flags & kArchivedFlag);
}

// A .TZQ that outlived its record file keeps its texts: new messages go
// after them, and the old ones can still be recovered.
TEST(FolderArchive, TextsOfALostRecordFileAreKept) {
  tazlon::test::QwkPacketSpec p;
  p.messages = {tazlon::test::QwkMessageSpec{}};
  Archived f;
  f.Read(p);
  fs::create_directories(fs::path(f.path).parent_path());
  const std::string old = std::string(128, '\0') + std::string(1000, 'T');
  tazlon::test::WriteFileBytes(BaseTextPath(f.path), old);
  f.Archive("");
  ASSERT_EQ(f.records.size(), 1u);
  EXPECT_EQ(f.records[0].ptr(), static_cast<int32_t>(old.size()));
  const std::string tzq = tazlon::test::ReadFileBytes(BaseTextPath(f.path));
  EXPECT_EQ(tzq.substr(0, old.size()), old);

  // An empty or header-only .TZQ gets a fresh leading block.
  Archived g;
  g.Read(p);
  fs::create_directories(fs::path(g.path).parent_path());
  tazlon::test::WriteFileBytes(BaseTextPath(g.path), std::string(128, 'Z'));
  g.Archive("");
  ASSERT_EQ(g.records.size(), 1u);
  EXPECT_EQ(g.records[0].ptr(), 128);
  EXPECT_EQ(tazlon::test::ReadFileBytes(BaseTextPath(g.path)).substr(4, 124),
            std::string(124, '\0'));
}

}  // namespace
}  // namespace tazlon::folder

namespace tazlon::folder {
namespace {

// Offsets past 2 GB do not fit a record's signed ptr: archiving stops with an
// error box and no record gets a wrapped offset.
TEST(FolderArchive, TextFileNearTwoGigabytesStopsTheRun) {
  tazlon::test::QwkPacketSpec p;
  p.messages = {tazlon::test::QwkMessageSpec{}, tazlon::test::QwkMessageSpec{}};
  Archived f;
  f.Read(p);
  f.Archive("");
  const uint32_t size = f.tables.messages[0].size;
  // A sparse .TZQ with room for one more message below 2^31.
  fs::resize_file(BaseTextPath(f.path), static_cast<uintmax_t>(INT32_MAX) - size - 10);
  FolderRecord buffer;
  const fs::path dir = fs::path(f.path).parent_path();
  auto handle = FolderHandle::Open(dir, CreateMode::kNever, f.prompter);
  ASSERT_NE(handle, nullptr);
  FolderBase* h = handle->base();
  const ArchiveRun run = ArchivePacket(*handle, f.tables, "", f.prompter);
  EXPECT_EQ(run.archived, 1);
  EXPECT_EQ(run.failed, 1);
  EXPECT_EQ(f.prompter.errors().size(), 1u);
  EXPECT_EQ(BaseRecordCount(h), 3u);
  ASSERT_EQ(BaseKeyLast(h, kFieldPtr), 0);
  ASSERT_EQ(BaseRead(h, buffer.bytes.data()), 0);
  EXPECT_EQ(buffer.ptr(), INT32_MAX - static_cast<int32_t>(size) - 10);
  ASSERT_TRUE(handle->Close());

  // Past 2 GB nothing at all is archived.
  fs::resize_file(BaseTextPath(f.path), static_cast<uintmax_t>(INT32_MAX) + 1);
  handle = FolderHandle::Open(dir, CreateMode::kNever, f.prompter);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(ArchivePacket(*handle, f.tables, "", f.prompter).archived, 0);
  EXPECT_EQ(BaseRecordCount(handle->base()), 3u);
  ASSERT_TRUE(handle->Close());
}

}  // namespace
}  // namespace tazlon::folder
