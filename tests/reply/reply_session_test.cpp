// The reply store in an open packet's life: which replies are taken over at
// the open, what the close packs, and what is never emptied away.
#include "reply/reply_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <memory>

#include "core/codepage.h"
#include "core/paths.h"
#include "reply/rep_packet.h"
#include "support/quiet_session.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

namespace fs = std::filesystem;
using test::Quoted;
using test::QwkPacketSpec;
using test::ReadFileBytes;
using test::RunCommand;
using test::WriteFileBytes;

using test::QuietView;

// The outside packer: ends when the test says, with the code it says.
struct ScriptedRunner : ProgramRunner {
  std::vector<std::vector<std::string>> started;
  bool running = false;
  int exitCode = 0;
  bool Start(const fs::path&, const std::vector<std::string>& args) override {
    started.push_back(args);
    running = true;
    return true;
  }
  bool Running() override { return running; }
  int ExitCode() override { return exitCode; }
};

StoredReply Reply(const std::string& to) {
  ReplyHeader h;
  h.to = to;
  h.from = "JOHN DOE";
  h.subject = "Hello";
  std::tm when{};
  return PadToBlock("Hi\xE3", h, kCp437, when);
}

class ReplySessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = test::MissingPrograms({"zip", "unzip"});
    ASSERT_TRUE(missing.empty()) << missing;
    ::setenv("TAZLON_INI_DIR", (root / "ini").c_str(), 1);
    ::setenv("TAZLON_PROGRAM_DIR", (root / "prog").c_str(), 1);
    for (const char* d : {"prog", "dn", "up", "work", "save"}) fs::create_directories(root / d);
    settings = LoadSettings(GlobalIni());
    settings.dirWork = (root / "work").string();
    settings.dirUp = (root / "up").string();
    settings.dirSave = (root / "save").string();
    settings.askDel = 0;
    Restart();
  }
  void TearDown() override {
    ::unsetenv("TAZLON_INI_DIR");
    ::unsetenv("TAZLON_PROGRAM_DIR");
  }
  // A new run of the program; the work directory stays as it was.
  void Restart() {
    session = std::make_unique<PacketSession>(settings, prompter, view, runner);
    store = std::make_unique<ReplyFile>(prompter);
    ConnectReplyStore(*session, *store);
  }
  std::string MakePacket(const QwkPacketSpec& pkt, const std::string& name) {
    const fs::path src = root / ("src-" + name);
    fs::create_directories(src);
    pkt.WriteTo(src);
    const fs::path out = root / "dn" / name;
    EXPECT_EQ(RunCommand("cd " + Quoted(src) + " && zip -qq -j " + Quoted(out) + " *"), 0);
    return out.string();
  }
  static QwkPacketSpec Packet(const std::string& bbsId) {
    QwkPacketSpec pkt;
    pkt.bbsIdLine = "0," + bbsId;
    pkt.messages = {test::QwkMessageSpec{}};
    return pkt;
  }
  // What the reader does when a reply is stored.
  void Store(const std::string& to) {
    ASSERT_TRUE(store->AppendReply(Reply(to)));
    session->SetReplyCount(store->count());
    session->SetRepliesChanged();
  }

  test::TempDir root;
  fs::path work = root / "work";
  fs::path up = root / "up";
  Settings settings;
  test::ScriptedPrompter prompter;
  QuietView view;
  ScriptedRunner runner;
  std::unique_ptr<PacketSession> session;
  std::unique_ptr<ReplyFile> store;
};

TEST_F(ReplySessionTest, ALowerCaseBoardKeepsItsEarlierReplies) {
  const std::string qwk = MakePacket(Packet("mybbs"), "MYBBS.QWK");
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(session->Open(qwk), 1);
    EXPECT_EQ(session->replyCount(), round - 1);
    EXPECT_EQ(store->count(), round - 1);
    Store("REPLY " + std::to_string(round));
    ASSERT_EQ(session->Close(), 1);
    EXPECT_TRUE(fs::is_empty(work));
    ASSERT_TRUE(fs::exists(up / "MYBBS.REP"));
    EXPECT_EQ(ListRepFile(up / "MYBBS.REP").replies.size(), static_cast<std::size_t>(round));
  }
  // A packet spelt otherwise (by hand, or by another reader) is found too,
  // and the next one keeps its spelling, alone.
  fs::rename(up / "MYBBS.REP", up / "mybbs.rep");
  ASSERT_EQ(session->Open(qwk), 1);
  EXPECT_EQ(session->replyCount(), 3);
  Store("REPLY 4");
  ASSERT_EQ(session->Close(), 1);
  EXPECT_EQ(ListRepFile(up / "mybbs.rep").replies.size(), 4u);
  EXPECT_FALSE(fs::exists(up / "MYBBS.REP"));
  EXPECT_TRUE(prompter.texts().empty());
}

TEST_F(ReplySessionTest, AReplyFileInsideTheDownloadedPacketIsNotTheUsers) {
  // Someone else's replies, shipped inside the QWK packet under the name of
  // the user's own reply file (in another letter case too).
  const std::string foreign = ReplyBlockZero("DEMO", "77") +
                              std::string(Reply("X").header.bytes.data(), 128) +
                              std::string(128, ' ');
  QwkPacketSpec pkt = Packet("DEMO");
  pkt.files["demo.msg"] = foreign;
  pkt.files["ATTXREF.DAT"] = "EVIL.EXE,EVIL.EXE\r\n";
  ASSERT_EQ(session->Open(MakePacket(pkt, "DEMO.QWK")), 1);
  EXPECT_EQ(session->replyCount(), 0);
  EXPECT_TRUE(FindFileNoCase(work, "DEMO.MSG").empty());
  EXPECT_TRUE(FindFileNoCase(work, "ATTXREF.DAT").empty());
  EXPECT_FALSE(session->repliesPending());
}

TEST_F(ReplySessionTest, AReplyPacketThatCannotBeUnpackedIsKeptAside) {
  const std::string unreadable = "PK\x03\x04 these replies are cut short";
  WriteFileBytes(up / "DEMO.REP", unreadable);
  ASSERT_EQ(session->Open(MakePacket(Packet("DEMO"), "DEMO.QWK")), 1);
  EXPECT_EQ(session->replyCount(), 0);
  EXPECT_FALSE(fs::exists(up / "DEMO.REP"));
  EXPECT_EQ(ReadFileBytes(up / "DEMO.BAD"), unreadable);
  ASSERT_FALSE(prompter.boxes().empty());
  EXPECT_EQ(prompter.boxes().back().text,
            "The replies of DEMO.REP could not be unpacked.\nThe packet is kept as\n" +
                (up / "DEMO.BAD").string());
  // A new reply makes a new packet; the old one stays where it was put.
  Store("NEW");
  ASSERT_EQ(session->Close(), 1);
  EXPECT_EQ(ListRepFile(up / "DEMO.REP").replies.size(), 1u);
  EXPECT_EQ(ReadFileBytes(up / "DEMO.BAD"), unreadable);
}

TEST_F(ReplySessionTest, AnOutsideUnpackerThatFailsLeavesNoHalfReplyFile) {
  settings.inZip = 0;
  const std::string rep = "PK\x03\x04 an earlier reply packet";
  WriteFileBytes(up / "DEMO.REP", rep);
  const std::string qwk = MakePacket(Packet("DEMO"), "DEMO.QWK");
  ASSERT_EQ(session->Open(qwk), 1);
  ASSERT_EQ(session->waitState(), WaitState::Unpack);
  ASSERT_EQ(RunCommand("unzip -qq -o -j " + Quoted(qwk) + " -d " + Quoted(work)), 0);
  runner.running = false;
  session->Complete(session->Tick());  // 91: read, then unpack the reply packet
  ASSERT_EQ(session->waitState(), WaitState::UnpackReplies);
  // The unpacker gives up half-way: part of a reply file, and an error code.
  WriteFileBytes(work / "DEMO.MSG", ReplyBlockZero("DEMO", "1") + "half a rep");
  runner.exitCode = 2;
  runner.running = false;
  session->Complete(session->Tick());  // 93
  EXPECT_TRUE(session->packetOpen());
  EXPECT_EQ(session->replyCount(), 0);
  EXPECT_TRUE(FindFileNoCase(work, "DEMO.MSG").empty());
  EXPECT_EQ(ReadFileBytes(up / "DEMO.BAD"), rep);
  EXPECT_FALSE(fs::exists(up / "DEMO.REP"));
}

TEST_F(ReplySessionTest, UnpackedRepliesAreNeverEmptiedAwayWithoutAQuestion) {
  const std::string qwk = MakePacket(Packet("DEMO"), "DEMO.QWK");
  ASSERT_EQ(session->Open(qwk), 1);
  Store("ONE");
  Store("TWO");
  const std::string replies = ReadFileBytes(work / "DEMO.MSG");
  Restart();  // the program ended without closing

  const std::string lost =
      "The work area holds 2 replies.\nAny not yet packed will be lost.\nEmpty it?";
  prompter.Answers({Answer::No, Answer::No});  // Recover? No. Empty it? No.
  EXPECT_EQ(session->Open(qwk), 1);
  EXPECT_FALSE(session->packetOpen());
  ASSERT_EQ(prompter.boxes().size(), 2u);
  EXPECT_EQ(prompter.boxes()[1].text, lost);
  EXPECT_EQ(prompter.boxes()[1].defaultButton, 2);
  EXPECT_EQ(ReadFileBytes(work / "DEMO.MSG"), replies);

  prompter.clear();
  prompter.Answers({Answer::No, Answer::Yes});  // Recover? No. Empty it? Yes.
  session->Open(qwk);
  EXPECT_TRUE(session->packetOpen());
  EXPECT_EQ(prompter.texts().back(), lost);
  EXPECT_EQ(session->replyCount(), 0);
  EXPECT_TRUE(prompter.allAnswered());
}

TEST_F(ReplySessionTest, TheOutsidePackersWorkIsCheckedBeforeTheWorkDirectoryIsEmptied) {
  ASSERT_EQ(session->Open(MakePacket(Packet("DEMO"), "DEMO.QWK")), 1);
  Store("ONE");
  settings.inZip = 0;
  const std::string replies = ReadFileBytes(work / "DEMO.MSG");
  struct Case {
    const char* name;
    int exitCode;
    std::string made;  // what the packer leaves at the packet's path; "" nothing
    bool zipped;       // the packer really packs
    const char* error;
  };
  const Case cases[] = {
      {"exit code", 2, "", true, "(exit code 2)"},
      {"nothing made", 0, "", false, ""},
      {"not the replies", 0, "garbage", false, "does not hold the replies"},
      {"packed", 0, "", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter.clear();
    ASSERT_EQ(session->Close(), 1);
    ASSERT_EQ(session->waitState(), WaitState::Pack);
    const std::vector<std::string>& args = runner.started.back();
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[0], (up / "DEMO.REP").string());
    if (c.zipped) RunCommand("zip -qq -j " + Quoted(args[0]) + " " + Quoted(args[1]));
    if (!c.made.empty()) WriteFileBytes(args[0], c.made);
    runner.exitCode = c.exitCode;
    runner.running = false;
    session->Complete(session->Tick());
    if (!c.error) {
      EXPECT_TRUE(prompter.errors().empty());
      EXPECT_TRUE(fs::is_empty(work));
      EXPECT_FALSE(session->repliesPending());
      EXPECT_EQ(ListRepFile(up / "DEMO.REP").replies.size(), 1u);
      break;
    }
    ASSERT_EQ(prompter.errors().size(), 1u);
    EXPECT_EQ(prompter.errors()[0].rfind("Can't pack file " + (up / "DEMO.REP").string(), 0), 0u);
    EXPECT_NE(prompter.errors()[0].find(c.error), std::string::npos) << prompter.errors()[0];
    EXPECT_EQ(ReadFileBytes(work / "DEMO.MSG"), replies);
    EXPECT_TRUE(session->repliesChanged());
  }
}

}  // namespace
}  // namespace tazlon
