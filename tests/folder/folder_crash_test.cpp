// A process killed in the middle of a change: the next lock reports the
// folder corrupt, or the folder is whole (before or after the change); it is
// never quietly wrong. Deleting the indexes and opening again rebuilds them,
// and the message texts stay.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "folder/folder_ops.h"
#include "folder_fixture.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"

namespace tazlon::folder {
namespace {

namespace fs = std::filesystem;
using test::MakeRecord;

int g_countdown = 0;
void KillAtCountdown() {
  if (--g_countdown == 0) raise(SIGKILL);
}

enum class Op { kInsert, kDelete, kReplace };

// The records in list order, or an empty list with `code` set when the base
// cannot be opened and locked.
std::vector<std::string> Records(const std::string& path, int* code) {
  *code = 0;
  FolderBase* h = BaseOpen(path.c_str(), "r+", kFolderFieldCount, kFolderFields, nullptr);
  if (!h) {
    *code = EngineError;
    return {};
  }
  std::vector<std::string> out;
  if (BaseLock(h, kWriteLock) != 0) {
    *code = EngineError;
  } else if (BaseRecordCount(h) > 0 && BaseFirst(h) == 0) {
    uint32_t pos = 1;
    while (BaseGetPos(h, &pos) == 0 && pos != 0) {
      FolderRecord r;
      BaseRead(h, r.bytes.data());
      out.emplace_back(reinterpret_cast<char*>(r.bytes.data()), r.bytes.size());
      RecordNext(h->records);
    }
  }
  BaseClose(h);
  return out;
}

// Runs `op` on a copy of the template folder in a child process that is
// killed at its `kill`-th file write. Answers false when the child ended by
// itself (the change needs fewer writes).
bool RunKilled(const std::string& path, Op op, int kill) {
  pid_t pid = fork();
  if (pid == 0) {
    FolderBase* h = BaseOpen(path.c_str(), "r+", kFolderFieldCount, kFolderFields, nullptr);
    if (!h || BaseLock(h, kWriteLock) != 0) _exit(3);
    uint32_t pos = 20;
    BaseSetPos(h, &pos);
    g_countdown = kill;
    SetBlockWriteHook(KillAtCountdown);
    int rc = 0;
    switch (op) {
      case Op::kInsert:
        rc = BaseInsert(h, MakeRecord(5, "Zzz", "260101").bytes.data());
        break;
      case Op::kDelete:
        rc = BaseDelete(h);
        break;
      case Op::kReplace:
        rc = BaseReplace(h, MakeRecord(6, "Aaa", "990101").bytes.data());
        break;
    }
    rc |= BaseClose(h);
    _exit(rc == 0 ? 0 : 4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return false;
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  return true;
}

TEST(FolderCrash, KilledChangeIsReportedOrWholeAndIndexesRebuild) {
  test::OpenFolder tmpl;
  for (int i = 0; i < 90; ++i) {
    // Dates and subjects that fill some leaves to the brim.
    ASSERT_EQ(BaseInsert(tmpl.h, MakeRecord(1000 + i * 3, "S" + std::to_string(i % 4),
                                            "2601" + std::to_string(10 + i % 3))
                                     .bytes.data()),
              0);
  }
  tmpl.Close();
  const std::string texts(5000, 'T');
  tazlon::test::WriteFileBytes(BaseTextPath(tmpl.path), texts);
  int code;
  const std::vector<std::string> before = Records(tmpl.path, &code);
  ASSERT_EQ(before.size(), 90u);

  int corrupt = 0, whole = 0, rebuilt = 0;
  for (Op op : {Op::kInsert, Op::kDelete, Op::kReplace}) {
    // The finished change, for comparison.
    const std::string done = (tmpl.tmp / "done" / "mail").string();
    fs::remove_all(tmpl.tmp / "done");
    fs::create_directories(done);
    fs::copy(tmpl.dir, done);
    const std::string donePath = FolderRecordPath(done);
    ASSERT_FALSE(RunKilled(donePath, op, 100000));
    const std::vector<std::string> after = Records(donePath, &code);
    ASSERT_EQ(code, 0);
    ASSERT_NE(after, before);

    for (int kill = 1;; ++kill) {
      const std::string dir = (tmpl.tmp / "k" / "mail").string();
      fs::remove_all(tmpl.tmp / "k");
      fs::create_directories(dir);
      fs::copy(tmpl.dir, dir);
      const std::string path = FolderRecordPath(dir);
      if (!RunKilled(path, op, kill)) break;
      std::vector<std::string> now = Records(path, &code);
      if (code == 0) {
        // Whole: clean, and either untouched or finished.
        ++whole;
        EXPECT_TRUE(CheckFolder(path, false).empty()) << kill;
        EXPECT_TRUE(now == before || now == after) << "kill at write " << kill;
      } else {
        ++corrupt;
        EXPECT_TRUE(code == -22 || code == -42 || code == -1002) << code;
        EXPECT_FALSE(CheckFolder(path, false).empty());  // the check sees it too
        if (code == -42) {
          for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().extension() == ".ndx") fs::remove(e.path());
          }
          now = Records(path, &code);
          EXPECT_EQ(code, 0);
          auto problems = CheckFolder(path, false);
          EXPECT_TRUE(problems.empty()) << kill << ": " << problems.front();
          EXPECT_TRUE(now == before || now == after) << "kill at write " << kill;
          ++rebuilt;
        }
      }
      EXPECT_EQ(tazlon::test::ReadFileBytes(BaseTextPath(path)), texts);
      fs::remove_all(dir);
    }
  }
  EXPECT_GT(corrupt, 10);
  EXPECT_GT(rebuilt, 10);
  EXPECT_GT(whole, 0);
}

// The messages of a folder in offset order (subject and bytes), and whether
// it is whole: it opens, checks clean with its texts, and reads back.
std::vector<std::string> Contents(const fs::path& dir, bool* whole) {
  tazlon::test::ScriptedPrompter p;
  std::vector<std::string> out;
  *whole = CheckFolder(FolderRecordPath(dir.string())).empty();
  auto h = FolderHandle::OpenRead(dir, p);
  if (!h) {
    *whole = false;
    return out;
  }
  if (BaseRecordCount(h->base()) > 0 && BaseKeyFirst(h->base(), kFieldPtr) == 0) {
    uint32_t pos = 0;
    while (BaseGetPos(h->base(), &pos) == 0 && pos != 0) {
      FolderRecord r;
      std::string m;
      if (BaseRead(h->base(), r.bytes.data()) != 0 || !ReadFolderMessage(*h, r, m)) *whole = false;
      out.push_back(r.text(kFieldSubject) + ":" + m);
      if (BaseKeyNext(h->base(), kFieldPtr) != 0) break;
    }
  }
  return out;
}

// Pack builds the new folder beside the old one and exchanges them in one
// rename: killed at any write, the folder is the old one or the new one,
// whole, and the next pack finishes the work.
TEST(FolderCrash, PackKilledAtEveryWriteLeavesOldOrNewWhole) {
  tazlon::test::TempDir tmp;
  const fs::path dir = tmp / "mail";
  tazlon::test::ScriptedPrompter prompter;
  {
    auto h = FolderHandle::Open(dir, CreateMode::kAlways, prompter);
    ASSERT_NE(h, nullptr);
    std::vector<int32_t> ptrs;
    for (int i = 0; i < 24; ++i) {
      tazlon::test::QwkMessageSpec m;
      m.subject = "S" + std::to_string(i);
      m.text = std::string(static_cast<std::size_t>(30 + i * 41), static_cast<char>('a' + i));
      FolderRecord r;
      r.setText(kFieldSubject, m.subject);
      r.setText(kFieldDate, "260101");
      ASSERT_EQ(AppendMessage(*h, tazlon::test::MessageBytes(m), r, prompter), AppendResult::kOk);
      ptrs.push_back(r.ptr());
    }
    // Every other message deleted.
    for (std::size_t i = 0; i < ptrs.size(); i += 2) {
      FolderRecord key;
      key.setPtr(ptrs[i]);
      ASSERT_EQ(BaseKeySearch(h->base(), kFieldPtr, key.bytes.data()), 1);
      ASSERT_EQ(BaseDelete(h->base()), 0);
    }
  }
  bool whole = false;
  const std::vector<std::string> expected = Contents(dir, &whole);
  ASSERT_TRUE(whole);
  ASSERT_EQ(expected.size(), 12u);
  const uintmax_t oldSize = fs::file_size(BaseTextPath(FolderRecordPath(dir.string())));
  const fs::path templ = tmp / "template";
  fs::copy(dir, templ);

  int oldSeen = 0, newSeen = 0;
  for (int kill = 1;; ++kill) {
    fs::remove_all(dir);
    fs::remove_all(tmp / ".mail.pack");
    fs::copy(templ, dir);
    pid_t pid = fork();
    if (pid == 0) {
      tazlon::test::ScriptedPrompter p;
      g_countdown = kill;
      SetBlockWriteHook(KillAtCountdown);
      _exit(PackFolder(dir, p).ok ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const bool killed = WIFSIGNALED(status);
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << kill;
    const std::vector<std::string> now = Contents(dir, &whole);
    EXPECT_TRUE(whole) << "kill at write " << kill;
    EXPECT_EQ(now, expected) << "kill at write " << kill;
    const uintmax_t size = fs::file_size(BaseTextPath(FolderRecordPath(dir.string())));
    EXPECT_TRUE(size == oldSize || size < oldSize) << kill;
    (size == oldSize ? oldSeen : newSeen)++;
    // The next pack cleans up after the one cut short.
    ASSERT_TRUE(PackFolder(dir, prompter).ok) << kill;
    EXPECT_EQ(Contents(dir, &whole), expected);
    EXPECT_TRUE(whole);
    EXPECT_FALSE(fs::exists(tmp / ".mail.pack"));
    if (!killed) break;
  }
  EXPECT_GT(oldSeen, 10);
  EXPECT_GT(newSeen, 0);
  EXPECT_EQ(OpenFolderCount(), 0);
}

}  // namespace
}  // namespace tazlon::folder
