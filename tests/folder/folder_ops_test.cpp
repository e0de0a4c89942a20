// Folders as the reader uses them: names and places, the one owner of an
// open folder and its locks, appending that never leaves a text without its
// record, Del Old by real dates, Pack, Export, and damaged records.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "folder/folder_archive.h"
#include "folder/folder_check.h"
#include "folder/folder_ops.h"
#include "folder_fixture.h"
#include "packet/packet_reader.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon::folder {
namespace {
namespace fs = std::filesystem;
using tazlon::test::ReadFileBytes;
using tazlon::test::WriteFileBytes;

// A folder "mail" filled from a packet of `count` messages with the given dates.
struct Filled {
  tazlon::test::TempDir tmp;
  fs::path dir = tmp / "mail";
  std::string path = FolderRecordPath(dir.string());
  tazlon::test::ScriptedPrompter prompter;
  PacketTables tables;

  explicit Filled(std::vector<std::string> dates) {
    tazlon::test::QwkPacketSpec p;
    for (std::size_t i = 0; i < dates.size(); ++i) {
      tazlon::test::QwkMessageSpec m;
      m.date = dates[i];
      m.number = std::to_string(i + 1);
      m.subject = "Subject " + std::to_string(i);
      m.text = std::string(50 + i * 97 % 600, static_cast<char>('a' + i % 26)) + "\xE3";
      p.messages.push_back(m);
    }
    test::ArchiveBuiltPacket(p, tmp / "packet", dir, tables, prompter);
  }
  // Every record with its message, in offset order.
  std::vector<std::pair<FolderRecord, std::string>> Messages() {
    return test::FolderMessages(dir, prompter);
  }
};

TEST(FolderOps, NamesArePlainAndPlacesAreFolders) {
  for (const char* good : {"mail", "for_me", "A1", "thirteen_char"}) {
    EXPECT_TRUE(ValidFolderName(good)) << good;
  }
  for (std::string_view bad :
       {std::string_view(""), std::string_view(".."), std::string_view("."),
        std::string_view("a/b"), std::string_view("a\\b"), std::string_view(".hidden"),
        std::string_view("fourteen_chars"), std::string_view("a\0b", 3)}) {
    EXPECT_FALSE(ValidFolderName(bad)) << bad;
  }
  // An empty save directory is a place under the home directory.
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(FolderSaveDir(""), fs::path(home) / "MSG");
  EXPECT_EQ(FolderSaveDir("/x/save"), fs::path("/x/save"));

  // Only directories holding their folder base are listed; the first is not
  // dropped.
  tazlon::test::ScriptedPrompter prompter;
  tazlon::test::TempDir save;
  for (const char* name : {"alpha", "beta"}) {
    ASSERT_NE(FolderHandle::Open(save / name, CreateMode::kAlways, prompter), nullptr);
  }
  fs::create_directories(save / "empty");
  fs::create_directories(save / ".beta.pack");
  WriteFileBytes(save / "file.TAZ", "x");
  EXPECT_EQ(ListFolders(save.path()), (std::vector<std::string>{"alpha", "beta"}));

  // Delete removes the folder's own files and leaves anything else.
  WriteFileBytes(save / "beta" / "notes.txt", "mine");
  std::string error;
  ASSERT_TRUE(DeleteFolderFiles(save / "beta", &error)) << error;
  EXPECT_EQ(ListFolders(save.path()), std::vector<std::string>{"alpha"});
  EXPECT_EQ(ReadFileBytes(save / "beta" / "notes.txt"), "mine");
  ASSERT_TRUE(DeleteFolderFiles(save / "alpha", &error)) << error;
  EXPECT_FALSE(fs::exists(save / "alpha"));
  // A bad name opens nothing and creates nothing.
  EXPECT_EQ(FolderHandle::Open(save / "..", CreateMode::kAlways, prompter), nullptr);
  EXPECT_EQ(prompter.errors().size(), 1u);
  EXPECT_EQ(OpenFolderCount(), 0);
}

TEST(FolderOps, OneWriterAtATimeInThisProcessAndAnother) {
  Filled f({"01-15-26"});
  auto first = FolderHandle::Open(f.dir, CreateMode::kNever, f.prompter);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(OpenFolderCount(), 1);
  // The same folder again (the browser holds it): refused, not corrupted.
  EXPECT_EQ(FolderHandle::Open(f.dir, CreateMode::kNever, f.prompter), nullptr);
  EXPECT_EQ(FolderHandle::OpenRead(f.dir / "." / "", f.prompter), nullptr);
  ASSERT_EQ(f.prompter.errors().size(), 2u);
  EXPECT_EQ(f.prompter.errors()[0].rfind("Lock/unlock folder:\n", 0), 0u);
  // Another process meets the flock.
  pid_t child = fork();
  if (child == 0) {
    tazlon::test::ScriptedPrompter p;
    _exit(FolderHandle::Open(f.dir, CreateMode::kNever, p) == nullptr ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  first.reset();
  EXPECT_EQ(OpenFolderCount(), 0);
  // Two readers may share it.
  auto r1 = FolderHandle::OpenRead(f.dir, f.prompter);
  auto r2 = FolderHandle::OpenRead(f.dir, f.prompter);
  EXPECT_NE(r1, nullptr);
  EXPECT_NE(r2, nullptr);
  EXPECT_EQ(OpenFolderCount(), 2);
  r1.reset();
  r2.reset();
  EXPECT_EQ(OpenFolderCount(), 0);
}

// An insert that fails takes its text back out of the .TZQ.
TEST(FolderOps, FailedInsertCutsTheTextBack) {
  Filled f({"01-15-26", "01-16-26"});
  const auto before = f.Messages();
  ASSERT_EQ(before.size(), 2u);
  // A .TZQ cut under the second message: the next append lands on its offset
  // and the unique offset key refuses the record.
  const uint32_t second = static_cast<uint32_t>(before[1].first.ptr());
  fs::resize_file(BaseTextPath(f.path), second);
  auto h = FolderHandle::Open(f.dir, CreateMode::kNever, f.prompter);
  ASSERT_NE(h, nullptr);
  FolderRecord r = before[0].first;
  EXPECT_EQ(AppendMessage(*h, before[0].second, r, f.prompter), AppendResult::kInsertFailed);
  EXPECT_EQ(fs::file_size(BaseTextPath(f.path)), second);
  EXPECT_EQ(BaseRecordCount(h->base()), 2u);
  const auto errors = f.prompter.errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Message base messed:\nmail");
  EXPECT_EQ(errors[1], "Can't insert message- 2007");
}

TEST(FolderOps, DelOldComparesRealDates) {
  struct Case {
    const char* limit;
    std::size_t left;
  };
  // MM-DD-YY as the headers hold them.
  const std::vector<std::string> dates = {"06-30-85", "01-01-99", "12-31-99",
                                          "01-01-00", "07-04-26", "03-01-79"};
  for (const Case& c : {Case{"990101", 5}, Case{"000101", 3}, Case{"260705", 1}, Case{"850630", 6},
                        Case{"800101", 6}}) {
    Filled f(dates);
    auto h = FolderHandle::Open(f.dir, CreateMode::kNever, f.prompter);
    ASSERT_NE(h, nullptr);
    const auto older = OlderRecords(*h, c.limit);
    EXPECT_EQ(DeleteRecords(*h, older, f.prompter), static_cast<int>(older.size()));
    EXPECT_EQ(BaseRecordCount(h->base()), c.left) << c.limit;
    h.reset();
    EXPECT_TRUE(CheckFolder(f.path).empty());
  }
  EXPECT_EQ(FolderDateValue("790101"), 20790101);
  EXPECT_EQ(FolderDateValue("800101"), 19800101);
  EXPECT_EQ(FolderDateValue("99013x"), -1);
}

TEST(FolderOps, PackKeepsTheTextsInOrderAndDropsTheDeleted) {
  std::vector<std::string> dates(40, "01-15-26");
  Filled f(dates);
  auto all = f.Messages();
  {
    auto h = FolderHandle::Open(f.dir, CreateMode::kNever, f.prompter);
    ASSERT_NE(h, nullptr);
    for (std::size_t i = 0; i < all.size(); i += 2) {
      ASSERT_EQ(BaseKeySearch(h->base(), kFieldPtr, all[i].first.bytes.data()), 1);
      ASSERT_EQ(BaseDelete(h->base()), 0);
    }
  }
  const std::string lead = ReadFileBytes(BaseTextPath(f.path)).substr(0, 128);
  const PackResult r = PackFolder(f.dir, f.prompter);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(OpenFolderCount(), 0);
  EXPECT_TRUE(f.prompter.errors().empty());
  EXPECT_TRUE(CheckFolder(f.path).empty());
  const auto kept = f.Messages();
  ASSERT_EQ(kept.size(), 20u);
  uint64_t sum = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].second, all[2 * i + 1].second);
    EXPECT_EQ(kept[i].first.text(kFieldSubject), all[2 * i + 1].first.text(kFieldSubject));
    EXPECT_EQ(kept[i].first.ptr(), static_cast<int32_t>(128 + sum));
    sum += kept[i].first.length();
  }
  const std::string tzq = ReadFileBytes(BaseTextPath(f.path));
  EXPECT_EQ(tzq.size(), 128 + sum);
  EXPECT_EQ(tzq.substr(0, 128), lead);
  EXPECT_FALSE(fs::exists(f.tmp / ".mail.pack"));
  EXPECT_EQ(r.after, tzq.size());
}

// Damaged records are named and never read: the damage table, Pack refuses
// and leaves every file as it was, Export leaves them out.
TEST(FolderOps, DamagedRecordsAreReportedNeverRead) {
  struct Case {
    int32_t ptr;
    uint16_t length;
    const char* says;
  };
  const uint64_t textSize = 1000;
  for (const Case& c : {Case{128, 127, "outside 128..44018"}, Case{128, 44019, "outside"},
                        Case{0, 200, "leading block"}, Case{900, 200, "past the end"},
                        Case{-5, 200, "leading block"}}) {
    FolderRecord r;
    r.setPtr(c.ptr);
    r.setLength(c.length);
    EXPECT_NE(RecordDamage(r, textSize).find(c.says), std::string::npos)
        << c.ptr << " " << c.length;
  }
  FolderRecord sound;
  sound.setPtr(128);
  sound.setLength(872);
  EXPECT_EQ(RecordDamage(sound, textSize), "");

  Filled f({"01-15-26", "01-16-26", "01-17-26"});
  // The last message's text is lost from the end of the .TZQ.
  const auto all = f.Messages();
  fs::resize_file(BaseTextPath(f.path), static_cast<uint64_t>(all[2].first.ptr()) + 10);
  auto files = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(f.dir)) out.push_back(ReadFileBytes(e.path()));
    return out;
  };
  const auto before = files();
  EXPECT_FALSE(PackFolder(f.dir, f.prompter).ok);
  ASSERT_EQ(f.prompter.errors().size(), 1u);
  EXPECT_EQ(f.prompter.errors()[0].rfind("Error packing folder\nmail\nrecord at offset", 0), 0u)
      << f.prompter.errors()[0];
  EXPECT_EQ(files(), before);
  EXPECT_FALSE(CheckFolder(f.path).empty());  // the check sees it too

  auto h = FolderHandle::OpenRead(f.dir, f.prompter);
  ASSERT_NE(h, nullptr);
  const fs::path out = f.tmp / "out.txt";
  EXPECT_EQ(ExportFolder(*h, out, kFieldPtr, f.prompter), 2);
  EXPECT_EQ(f.prompter.errors().size(), 2u);
}

TEST(FolderOps, ExportWritesTheTextAndAppends) {
  Filled f({"01-15-26"});
  auto h = FolderHandle::OpenRead(f.dir, f.prompter);
  ASSERT_NE(h, nullptr);
  const fs::path out = f.tmp / "out.txt";
  ASSERT_EQ(ExportFolder(*h, out, kFieldPtr, f.prompter), 1);
  const std::string one = ReadFileBytes(out);
  auto pad = [](std::string s) { return s + std::string(25 - s.size(), ' '); };
  const std::string expected = std::string(24, '-') + ">8" + std::string(12, '=') + " " +
                               pad("Main Board - TESTBBS") + "\r\n From: " + pad("SYSOP") +
                               "   To: " + pad("ALL") + "\r\n Subj: " + pad("Subject 0") +
                               " Date: 01-15-26  Number: 1      \r\n\r\n" + std::string(50, 'a') +
                               "\r\n" + std::string(77, ' ') + "\r\n";
  EXPECT_EQ(one, expected);
  ASSERT_EQ(ExportFolder(*h, out, kFieldPtr, f.prompter), 1);
  EXPECT_EQ(ReadFileBytes(out), one + one);
  EXPECT_TRUE(f.prompter.errors().empty());
}

}  // namespace
}  // namespace tazlon::folder

namespace tazlon::folder {
namespace {

// Automatic archiving: a personal message into "for_me" and a stored reply
// into "reply", both created without asking, nothing while folders are busy.
TEST(FolderOps, AutomaticFoldersForMeAndReply) {
  Filled f({"01-15-26", "02-16-26"});
  const fs::path save = f.tmp / "save";
  for (MessageEntry& m : f.tables.messages) m.flags = 0;  // as the packet came
  ASSERT_TRUE(ArchivePersonalMessage(save, f.tables, 1, f.prompter));
  EXPECT_TRUE(f.tables.messages[1].flags & kArchivedFlag);
  EXPECT_FALSE(f.tables.messages[0].flags & kArchivedFlag);
  tazlon::test::QwkMessageSpec reply;
  reply.date = "03-17-26";
  reply.subject = "Re: Subject 0";
  reply.to = "SYSOP";
  reply.from = "JOHN DOE";
  const std::string bytes = tazlon::test::MessageBytes(reply);
  {
    // Two folders open: the reply waits for nobody and is not archived.
    auto a = FolderHandle::Open(f.dir, CreateMode::kNever, f.prompter);
    auto b = FolderHandle::Open(save / "other", CreateMode::kAlways, f.prompter);
    EXPECT_FALSE(ArchiveReply(save, bytes, "TESTBBS", "kw", "Main Board", f.prompter));
  }
  ASSERT_TRUE(ArchiveReply(save, bytes, "TESTBBS", "kw", "Main Board", f.prompter));
  EXPECT_TRUE(f.prompter.boxes().empty());
  for (const char* name : {"for_me", "reply"}) {
    auto h = FolderHandle::OpenRead(save / name, f.prompter);
    ASSERT_NE(h, nullptr) << name;
    ASSERT_EQ(BaseRecordCount(h->base()), 1u);
    ASSERT_EQ(BaseKeyFirst(h->base(), kFieldPtr), 0);
    FolderRecord r;
    ASSERT_EQ(BaseRead(h->base(), r.bytes.data()), 0);
    std::string m;
    ASSERT_TRUE(ReadFolderMessage(*h, r, m));
    if (std::string(name) == "for_me") {
      EXPECT_EQ(r.status(), kArchivedFlag);
      EXPECT_EQ(r.text(kFieldKeyword), "TESTBBS");
      EXPECT_EQ(r.text(kFieldDate), "260216");
    } else {
      EXPECT_EQ(r.status(), kReplyStatus);
      EXPECT_EQ(r.text(kFieldDate), "260317");
      EXPECT_EQ(r.text(kFieldKeyword), "kw");
      EXPECT_EQ(r.text(kFieldArea), "Main Board");
      EXPECT_EQ(m, bytes);
    }
  }
  EXPECT_EQ(OpenFolderCount(), 0);
}

}  // namespace
}  // namespace tazlon::folder
