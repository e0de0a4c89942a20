// The reply packet of a current board: replies with an addressee or subject
// longer than the header's 25 characters also go out in a HEADERS.DAT, one
// section a reply at its header's offset; Info-ZIP checks the packet and our
// reading of it finds the whole names again.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "core/codepage.h"
#include "core/profile_file.h"
#include "reply/rep_packet.h"
#include "reply/reply_file.h"
#include "reply/reply_header.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

namespace fs = std::filesystem;
using test::Quoted;
using test::ReadFileBytes;
using test::RunCommand;

const std::string kSubject = "Re: a subject of sixty characters, longer than QWK can hold";
const std::string kTo = "Someone With A Very Long Name Indeed";

StoredReply Reply(const std::string& to, const std::string& subject) {
  ReplyHeader h;
  h.to = to;
  h.from = "JOHN DOE";
  h.subject = subject;
  h.conference = 1001;
  std::tm when{};
  when.tm_year = 126;
  when.tm_mday = 15;
  return PadToBlock(std::string(150, 'x') + "\xE3", h, kCp437, when);
}

TEST(RepHeaders, LongNamesGoOutInHeadersDatAndReadBack) {
  const std::string missing = test::MissingPrograms({"unzip"});
  ASSERT_TRUE(missing.empty()) << missing;
  test::TempDir dir;
  const fs::path work = dir / "work";
  fs::create_directories(work);
  // The packet's own HEADERS.DAT lies in the work directory: it stays.
  test::WriteFileBytes(work / "HEADERS.DAT", "[80]\r\nSubject: the packet's own\r\n");
  test::ScriptedPrompter prompter;
  ReplyFile store{prompter};
  store.SetBoard(work, "DEMO", kCp437);
  store.SetReplyId("b0b");
  ASSERT_TRUE(store.AppendReply(Reply(kTo, kSubject)));   // at 0x80, 4 blocks
  ASSERT_TRUE(store.AppendReply(Reply("SAM", "Short")));  // at 0x280
  ASSERT_TRUE(store.AppendReply(Reply("SAM", "Caf\xE9 " + std::string(30, 'y'))));  // 0x400
  ProfileFile profile{dir / "DEMO.PRO"};
  RepJob job;
  job.workDir = work;
  job.upDir = dir / "up";
  job.bbsId = "DEMO";
  job.profile = &profile;
  ASSERT_EQ(BuildRepPacket(job, prompter), RepOutcome::kMade);
  EXPECT_TRUE(prompter.texts().empty());

  const fs::path rep = dir / "up" / "DEMO.REP";
  EXPECT_EQ(RunCommand("unzip -tqq " + Quoted(rep)), 0);
  const fs::path out = dir / "headers.out";
  RunCommand("unzip -p " + Quoted(rep) + " HEADERS.DAT > " + Quoted(out));
  EXPECT_EQ(ReadFileBytes(out), "[80]\r\nTo: " + kTo + "\r\nSubject: " + kSubject +
                                    "\r\n\r\n[400]\r\nSubject: Caf\x82 " + std::string(30, 'y') +
                                    "\r\n\r\n");
  EXPECT_EQ(ReadFileBytes(work / "HEADERS.DAT"), "[80]\r\nSubject: the packet's own\r\n");

  const ReplyListing l = ListRepFile(rep);
  EXPECT_FALSE(l.damaged()) << l.damage;
  EXPECT_EQ(l.members, (std::vector<std::string>{"DEMO.MSG", "HEADERS.DAT"}));
  ASSERT_EQ(l.replies.size(), 3u);
  EXPECT_EQ(l.replies[0].offset, 0x80u);
  EXPECT_EQ(l.replies[0].wholeTo, kTo);
  EXPECT_EQ(l.replies[0].wholeSubject, kSubject);
  EXPECT_EQ(l.replies[0].subject, kSubject.substr(0, 25));
  EXPECT_EQ(l.replies[1].wholeSubject, "");
  EXPECT_EQ(l.replies[2].offset, 0x400u);
  EXPECT_EQ(l.replies[2].wholeSubject, "Caf\x82 " + std::string(30, 'y'));

  // Names that fit: no HEADERS.DAT at all.
  test::TempDir other;
  fs::create_directories(other / "work");
  ReplyFile plain{prompter};
  plain.SetBoard(other / "work", "DEMO", kCp437);
  plain.SetReplyId("b0b");
  ASSERT_TRUE(plain.AppendReply(Reply("SAM", "Short")));
  job.workDir = other / "work";
  job.upDir = other / "up";
  ASSERT_EQ(BuildRepPacket(job, prompter), RepOutcome::kMade);
  EXPECT_EQ(ListRepFile(other / "up" / "DEMO.REP").members, (std::vector<std::string>{"DEMO.MSG"}));
}

}  // namespace
}  // namespace tazlon
