// A process killed in the middle of a change: the next lock reports the
// folder corrupt, or the folder is whole (before or after the change); it is
// never quietly wrong. Deleting the indexes and opening again rebuilds them,
// and the message texts stay.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "folder_fixture.h"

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

}  // namespace
}  // namespace tazlon::folder
