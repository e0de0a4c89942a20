#include "packet/packet_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "core/paths.h"
#include "packet/bbs_profiles.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

namespace fs = std::filesystem;
using test::QwkMessageSpec;
using test::QwkPacketSpec;
using test::ReadFileBytes;
using test::WriteFileBytes;

// The windows around the session, recorded.
struct FakeView : SessionView {
  std::vector<std::string> titles;
  std::vector<int> shown;
  std::vector<bool> readWhenShown;  // the message's read mark as the header sees it
  int selectAreaCalls = 0;
  std::optional<int> chooseArea;  // the area Select Area picks; nullopt = Cancel
  PacketSession* session = nullptr;
  std::optional<std::string> renameTo;
  std::optional<std::string> board;
  int beeps = 0;
  int newFilesShown = 0;
  std::vector<std::string> renameProposals;

  void SetTitle(const std::string& t) override { titles.push_back(t); }
  void StateChanged() override {}
  bool SelectArea() override {
    ++selectAreaCalls;
    if (!chooseArea) return false;
    session->SetPosition(*chooseArea, 0);
    return true;
  }
  void ShowMessage(int index) override {
    shown.push_back(index);
    readWhenShown.push_back(
        (session->tables().messages[static_cast<std::size_t>(index)].flags & kMessageRead) != 0);
  }
  void ClearView() override {}
  void ShowNewFiles() override { ++newFilesShown; }
  void ShowWait(const std::string&) override {}
  void HideWait() override {}
  void StopSound() override {}
  void CloseModelessDialogs() override {}
  std::optional<std::string> AskRename(const std::string&, const std::string& p) override {
    renameProposals.push_back(p);
    auto r = renameTo;
    renameTo.reset();
    return r;
  }
  std::optional<std::string> SelectBoard() override { return board; }
  void DisplayCodePageChanged(int) override {}
  void MakeBeep(Beep) override { ++beeps; }
};

// An outside program that "runs" until the test lets it end.
struct FakeRunner : ProgramRunner {
  std::vector<std::vector<std::string>> started;
  bool running = false;
  bool fail = false;
  std::function<void(const std::vector<std::string>&)> onEnd;
  bool Start(const fs::path& program, const std::vector<std::string>& args) override {
    if (fail) return false;
    std::vector<std::string> all = {program.filename().string()};
    all.insert(all.end(), args.begin(), args.end());
    started.push_back(all);
    running = true;
    return true;
  }
  bool Running() override { return running; }
};

ZipResult InfoZipUnzip(const fs::path& archive, const fs::path& dir, Prompter&) {
  std::string cmd = "unzip -qq -o -j '" + archive.string() + "' -d '" + dir.string() + "'";
  return test::RunCommand(cmd) == 0 ? ZipResult::kOk : ZipResult::kNoArchive;
}

QwkMessageSpec Msg(std::uint16_t conf, std::string number, std::string to = "ALL") {
  QwkMessageSpec m;
  m.conference = conf;
  m.number = std::move(number);
  m.to = std::move(to);
  m.subject = "Subject " + m.number;
  return m;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = test::MissingPrograms({"zip", "unzip"});
    ASSERT_TRUE(missing.empty()) << missing;
    ::setenv("TAZLON_INI_DIR", (root / "ini").c_str(), 1);
    ::setenv("TAZLON_PROGRAM_DIR", (root / "prog").c_str(), 1);
    fs::create_directories(root / "prog");
    fs::create_directories(root / "dn");
    settings = LoadSettings(GlobalIni());
    settings.dirWork = (root / "work").string();
    settings.dirUp = (root / "up").string();
    settings.dirSave = (root / "save").string();
    MakeDirectories(settings.dirWork);
    Restart();
  }
  void TearDown() override {
    ::unsetenv("TAZLON_INI_DIR");
    ::unsetenv("TAZLON_PROGRAM_DIR");
  }
  // A new run of the program (the work directory stays as it was).
  void Restart() {
    session = std::make_unique<PacketSession>(settings, prompter, view, runner);
    session->hooks().unzip = InfoZipUnzip;
    view.session = session.get();
  }
  // Writes `pkt` as a zipped packet in the download directory.
  std::string MakePacket(const QwkPacketSpec& pkt, const std::string& name) {
    fs::path src = root / ("src-" + name);
    fs::create_directories(src);
    pkt.WriteTo(src);
    fs::path out = root / "dn" / name;
    EXPECT_EQ(test::RunCommand("cd '" + src.string() + "' && zip -qq -j '" + out.string() + "' *"),
              0);
    return out.string();
  }
  static QwkPacketSpec ThreeAreas() {
    QwkPacketSpec pkt;
    pkt.bbsIdLine = "0,DEMO";
    pkt.conferences = {{0, "Main"}, {1, "Empty"}, {2, "Other"}};
    pkt.messages = {Msg(0, "1"), Msg(0, "2"), Msg(2, "3"), Msg(2, "4", "JOHN DOE")};
    return pkt;
  }

  test::TempDir root;
  Settings settings;
  test::ScriptedPrompter prompter;
  FakeView view;
  FakeRunner runner;
  std::unique_ptr<PacketSession> session;
};

TEST_F(SessionTest, OpensShowsTheChosenAreaAndMarksTheWorkArea) {
  std::string qwk = MakePacket(ThreeAreas(), "DEMO.QWK");
  view.chooseArea = 2;
  EXPECT_EQ(session->Open(qwk), 1);
  EXPECT_TRUE(session->packetOpen());
  EXPECT_EQ(view.selectAreaCalls, 1);
  EXPECT_EQ(view.shown, (std::vector<int>{2}));
  EXPECT_EQ(view.titles.back(), "Tazlon - Test BBS");
  EXPECT_EQ(ReadFileBytes(root / "work" / "FLAG.OK"), FlagFileBytes(qwk));
  EXPECT_EQ(settings.lru.front(), qwk);
  EXPECT_TRUE(prompter.texts().empty());
}

TEST_F(SessionTest, NextCrossesAreasAndAsksToRereadWhenAllAreRead) {
  std::string qwk = MakePacket(ThreeAreas(), "DEMO.QWK");
  view.chooseArea = 0;
  session->Open(qwk);
  session->Next();  // message 2 of Main
  session->Next();  // Other, skipping the empty area
  session->Next();
  session->Next();  // "Selected Msgs": the personal message again
  EXPECT_EQ(view.shown, (std::vector<int>{0, 1, 2, 3, 3}));
  EXPECT_EQ(session->area(), 3);
  prompter.Answer(Answer::Cancel);
  session->Next();  // everything read: "Reread Messages?" - Cancel stays
  EXPECT_EQ(prompter.texts().back(), "Reread Messages?");
  EXPECT_EQ(session->area(), 3);
  EXPECT_EQ(view.shown.back(), 3);
  prompter.Answer(Answer::Ok);
  session->Next();
  EXPECT_EQ(session->area(), 0);
  EXPECT_EQ(view.shown.back(), 0);
  session->Previous();  // before the first area: stays, beeps
  EXPECT_EQ(view.beeps, 1);
}

TEST_F(SessionTest, SpaceAtTheEndMovesToTheNextUnread) {
  std::string qwk = MakePacket(ThreeAreas(), "DEMO.QWK");
  view.chooseArea = 2;
  session->Open(qwk);  // shows message 2 (Other)
  session->Next();     // message 3
  session->SetPosition(0, 0);
  session->ShowCurrent();  // message 0; 1 is the only unread one
  session->SetPosition(2, 1);
  session->Next(true);  // from the end of Other: skips read ones, wraps with a beep
  EXPECT_EQ(view.shown.back(), 1);
  EXPECT_EQ(view.beeps, 1);
}

TEST_F(SessionTest, AMessageIsUnreadWhenFirstShownAndReadLater) {
  std::string qwk = MakePacket(ThreeAreas(), "DEMO.QWK");
  view.chooseArea = 0;
  session->Open(qwk);      // message 0
  session->Next();         // message 1
  session->Previous();     // message 0 again
  session->ShowCurrent();  // shown again where it stands (a new code page, a new font)
  EXPECT_EQ(view.shown, (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(view.readWhenShown, (std::vector<bool>{false, false, true, true}));
  EXPECT_TRUE(IsRead(session->tables(), 0, 1));

  // Read in an earlier opening: read already the first time it is shown again.
  prompter.Answer(Answer::Yes);  // Save Position
  ASSERT_EQ(session->Close(), 1);
  Restart();
  view.readWhenShown.clear();
  session->Open(qwk);
  EXPECT_EQ(view.shown.back(), 0);
  EXPECT_EQ(view.readWhenShown, (std::vector<bool>{true}));
}

TEST_F(SessionTest, SavedPositionAndReadMarksComeBack) {
  std::string qwk = MakePacket(ThreeAreas(), "DEMO.QWK");
  view.chooseArea = 2;
  session->Open(qwk);
  session->Next();               // Other, message 4
  prompter.Answer(Answer::Yes);  // Save Position
  EXPECT_EQ(session->Close(), 1);
  EXPECT_EQ(prompter.texts().back(), "Save Position Test BBS ?");
  EXPECT_TRUE(fs::is_empty(root / "work"));
  EXPECT_EQ(KnownBoards(GlobalIni()), (std::vector<std::string>{"DEMO"}));

  Restart();
  view.shown.clear();
  session->Open(qwk);
  EXPECT_EQ(view.selectAreaCalls, 1);  // not asked again
  EXPECT_EQ(view.shown, (std::vector<int>{3}));
  EXPECT_TRUE(IsRead(session->tables(), 2, 0));
  EXPECT_FALSE(IsRead(session->tables(), 0, 0));

  // A packet file with another date starts at Select Area.
  prompter.Answer(Answer::No);
  session->Close();
  fs::last_write_time(qwk, fs::last_write_time(qwk) + std::chrono::hours(30));
  session->Open(qwk);
  EXPECT_EQ(view.selectAreaCalls, 2);
}

TEST_F(SessionTest, ACrashLeavesThePacketForRecovery) {
  std::string qwk = MakePacket(ThreeAreas(), "DEMO.QWK");
  view.chooseArea = 0;
  session->Open(qwk);
  Restart();  // the program died: nothing was closed
  QwkPacketSpec other = ThreeAreas();
  other.bbsIdLine = "0,OTHER";
  std::string second = MakePacket(other, "OTHER.QWK");
  prompter.Answer(Answer::Yes);  // Recover?
  session->Open(second);
  ASSERT_FALSE(prompter.texts().empty());
  EXPECT_EQ(prompter.texts()[0].rfind("Packet " + qwk + " at work area\nDate: ", 0), 0u);
  EXPECT_EQ(session->bbsId(), "DEMO");
  EXPECT_EQ(session->currentPacket(), qwk);
}

TEST_F(SessionTest, ACloseWithNothingOpenLeavesACrashedPacketAlone) {
  std::string qwk = MakePacket(ThreeAreas(), "DEMO.QWK");
  view.chooseArea = 0;
  session->Open(qwk);
  Restart();  // the program died
  EXPECT_EQ(session->Close(), 1);
  EXPECT_EQ(ReadFileBytes(root / "work" / "FLAG.OK"), FlagFileBytes(qwk));
  EXPECT_TRUE(fs::exists(root / "work" / "MESSAGES.DAT"));
}

TEST_F(SessionTest, OpeningASecondPacketClosesTheFirstAndCancelKeepsIt) {
  std::string qwk = MakePacket(ThreeAreas(), "DEMO.QWK");
  QwkPacketSpec other = ThreeAreas();
  other.bbsIdLine = "0,OTHER";
  other.bbsName = "Other BBS";
  std::string second = MakePacket(other, "OTHER.QWK");
  view.chooseArea = 0;
  session->Open(qwk);
  prompter.Answer(Answer::Cancel);
  EXPECT_EQ(session->Open(second), 0);
  EXPECT_EQ(session->bbsId(), "DEMO");
  EXPECT_TRUE(session->packetOpen());
  prompter.Answer(Answer::No);
  EXPECT_EQ(session->Open(second), 1);
  EXPECT_EQ(session->bbsId(), "OTHER");
  EXPECT_EQ(view.titles.back(), "Tazlon - Other BBS");
}

TEST_F(SessionTest, CloseOfANewPacketWritesTheBoardKeepingLookalikeAreas) {
  QwkPacketSpec pkt = ThreeAreas();
  pkt.conferences = {
      {10, "Fidonet [**U] Europe"}, {11, "Fidonet [**U] Elsewhere"}, {12, "fidonet [**u] e"}};
  pkt.messages = {Msg(10, "501"), Msg(10, "507"), Msg(12, "9")};
  std::string qwk = MakePacket(pkt, "DEMO.QWK");
  view.chooseArea = 0;
  session->Open(qwk);
  prompter.Answer(Answer::No);
  session->Close();
  ProfileFile pro = BoardProfileFile("DEMO");
  EXPECT_EQ(GlobalIni().GetInt("BBSs", "DEMO", 0), 3);
  EXPECT_EQ(pro.KeyList("DEMO"), (std::vector<std::string>{"Fidonet [**U] E", "Fidonet [**U] E~2",
                                                           "fidonet [**u] e~3", "Name", "LastUp"}));
  EXPECT_EQ(pro.GetString("DEMO", "Name"), "JOHN DOE");
  EXPECT_EQ(pro.GetString("PTR", "10"), "507");
  EXPECT_EQ(pro.GetString("PTR", "12"), "9");
  EXPECT_FALSE(pro.HasKey("PTR", "11"));

  // Replies without a packet see all three areas again.
  BoardProfile b = LoadProfile(pro, "DEMO", 2, 2, true, GlobalIni());
  ASSERT_EQ(b.areas.size(), 4u);
  EXPECT_EQ(b.areas[1].name, "Fidonet [**U] E");
  EXPECT_EQ(b.areas[1].conference, 11);
  EXPECT_EQ(b.areas[2].conference, 12);
}

TEST_F(SessionTest, OutsideUnpackerIsWaitedForAndCompletes) {
  std::string qwk = MakePacket(ThreeAreas(), "DEMO.QWK");
  settings.inZip = 0;
  view.chooseArea = 0;
  session->Open(qwk);
  ASSERT_EQ(runner.started.size(), 1u);
  EXPECT_EQ(runner.started[0],
            (std::vector<std::string>{"zedizuro.pif", qwk, (root / "work").string()}));
  EXPECT_EQ(session->waitState(), WaitState::Unpack);
  EXPECT_EQ(session->Tick(), 0);
  // The "unpacker" does its work and ends.
  InfoZipUnzip(qwk, root / "work", prompter);
  runner.running = false;
  EXPECT_EQ(session->Tick(), 91);
  session->Complete(91);
  EXPECT_TRUE(session->packetOpen());

  runner.fail = true;
  settings.askDel = 0;
  session->Close();
  session->Open(qwk);
  EXPECT_EQ(prompter.errors().back().rfind("Can't unpack file zedizuro.pif ", 0), 0u);
  EXPECT_FALSE(session->packetOpen());
}

TEST_F(SessionTest, ExistingReplyPacketIsTakenOverAndOldOneOffered) {
  std::string qwk = MakePacket(ThreeAreas(), "DEMO.QWK");
  // A reply file of two replies, packed into DEMO.REP.
  std::string msg(128, ' ');
  msg.replace(0, 4, "DEMO");
  msg.replace(32, 4, std::string("1a2\0", 4));
  for (int i = 0; i < 2; ++i) msg += test::MessageBytes(Msg(0, "0"));
  fs::create_directories(root / "up");
  fs::path src = root / "repsrc";
  fs::create_directories(src);
  WriteFileBytes(src / "DEMO.MSG", msg);
  ASSERT_EQ(test::RunCommand("cd '" + src.string() + "' && zip -qq -j '" +
                             (root / "up" / "DEMO.REP").string() + "' DEMO.MSG"),
            0);
  // The reply set's id matches the board's: the replies keep their attachments.
  BoardProfileFile("DEMO").PutString("Tazlon", "id", "1a2");
  BoardProfileFile("DEMO").PutString("Ata", "PIC.GIF", "WORK");
  view.chooseArea = 0;
  session->Open(qwk);
  EXPECT_EQ(session->replyCount(), 2);
  EXPECT_TRUE(session->repliesPending());
  EXPECT_EQ(session->replyId(), "1a2");
  EXPECT_TRUE(BoardProfileFile("DEMO").HasKey("Ata", "PIC.GIF"));

  // An older reply packet is offered for deletion (No is the default).
  settings.askDel = 0;
  session->Close();  // replies unchanged: nothing packed
  fs::last_write_time(root / "up" / "DEMO.REP", fs::last_write_time(qwk) - std::chrono::hours(48));
  settings.askDel = 1;
  prompter.Answer(Answer::Yes);
  session->Open(qwk);
  const auto& box = prompter.boxes().back();
  EXPECT_EQ(box.text.rfind("\"Old file DEMO.REP found \nDate: ", 0), 0u);
  EXPECT_EQ(box.defaultButton, 2);
  EXPECT_FALSE(fs::exists(root / "up" / "DEMO.REP"));
  EXPECT_EQ(session->replyCount(), 0);
  // No replies: a new reply set, the old attachments forgotten.
  EXPECT_NE(session->replyId(), "1a2");
  EXPECT_EQ(BoardProfileFile("DEMO").GetString("Tazlon", "id"), session->replyId());
  EXPECT_FALSE(BoardProfileFile("DEMO").HasKey("Ata", "PIC.GIF"));
}

TEST_F(SessionTest, TakingOverRepliesKeepsThePacketsHeadersDat) {
  // The reply packet of a current board holds a HEADERS.DAT of its own: it
  // must not take the place of the packet's in the work directory.
  QwkPacketSpec packet = ThreeAreas();
  packet.files["HEADERS.DAT"] = "[80]\r\nSubject: the packet's own\r\n";
  std::string qwk = MakePacket(packet, "DEMO.QWK");
  std::string msg(128, ' ');
  msg.replace(0, 4, "DEMO");
  msg += test::MessageBytes(Msg(0, "0"));
  fs::create_directories(root / "up");
  fs::path src = root / "repsrc";
  fs::create_directories(src);
  WriteFileBytes(src / "DEMO.MSG", msg);
  WriteFileBytes(src / "HEADERS.DAT", "[80]\r\nSubject: the replies' own\r\n");
  ASSERT_EQ(test::RunCommand("cd '" + src.string() + "' && zip -qq -j '" +
                             (root / "up" / "DEMO.REP").string() + "' DEMO.MSG HEADERS.DAT"),
            0);
  view.chooseArea = 0;
  session->Open(qwk);
  EXPECT_EQ(session->replyCount(), 1);
  EXPECT_EQ(test::ReadFileBytes(FindFileNoCase(session->workDir(), "HEADERS.DAT")),
            "[80]\r\nSubject: the packet's own\r\n");
  EXPECT_TRUE(FindFileNoCase(session->workDir(), "HEADERS.QWK").empty());
}

// With the outside programs every step waits for its completion command, in
// the fixed order: 91 then 93 on opening, 95 and then 91 when closing opens
// the next packet, 96 for reply-only mode.
TEST_F(SessionTest, OutsideProgramsCompleteInOrder) {
  settings.inZip = 0;
  std::string qwk = MakePacket(ThreeAreas(), "DEMO.QWK");
  QwkPacketSpec other = ThreeAreas();
  other.bbsIdLine = "0,OTHER";
  std::string second = MakePacket(other, "OTHER.QWK");
  std::string msg(128, ' ');
  msg += test::MessageBytes(Msg(0, "0"));
  fs::create_directories(root / "up");
  WriteFileBytes(root / "DEMO.MSG", msg);
  ASSERT_EQ(
      test::RunCommand("cd '" + root.path().string() + "' && zip -qq -j up/DEMO.REP DEMO.MSG"), 0);
  fs::last_write_time(root / "up" / "DEMO.REP", fs::last_write_time(qwk) + std::chrono::hours(1));
  // The outside programs: the unpacker unzips, the packer zips.
  auto finish = [&] {
    const auto& args = runner.started.back();
    if (args[0] == "zedizuro.pif") {
      InfoZipUnzip(args[1], args[2], prompter);
    } else {
      std::string files;
      for (std::size_t i = 2; i < args.size(); ++i) files += " '" + args[i] + "'";
      test::RunCommand("zip -qq -j '" + args[1] + "'" + files);
    }
    runner.running = false;
    const int command = session->Tick();
    runner.running = true;
    return command;
  };

  view.chooseArea = 0;
  session->Open(qwk);
  EXPECT_EQ(session->waitState(), WaitState::Unpack);
  const int first = finish();
  EXPECT_EQ(first, 91);
  session->Complete(first);
  EXPECT_EQ(session->waitState(), WaitState::UnpackReplies);  // the reply packet next
  EXPECT_EQ(runner.started.back()[1], (root / "up" / "DEMO.REP").string());
  EXPECT_EQ(view.selectAreaCalls, 0);
  const int second93 = finish();
  EXPECT_EQ(second93, 93);
  session->Complete(second93);
  EXPECT_EQ(view.selectAreaCalls, 1);
  EXPECT_EQ(session->replyCount(), 1);

  // A changed reply: opening the other packet packs first (95), then unpacks it.
  session->SetRepliesChanged();
  prompter.Answer(Answer::No);  // Save Position
  EXPECT_EQ(session->Open(second), 1);
  EXPECT_EQ(session->waitState(), WaitState::PackThenOpen);
  EXPECT_EQ(runner.started.back()[0], "ravivo.pif");
  const int packed = finish();
  EXPECT_EQ(packed, 95);
  session->Complete(packed);
  EXPECT_TRUE(fs::exists(root / "up" / "DEMO.REP"));
  EXPECT_EQ(session->waitState(), WaitState::Unpack);
  EXPECT_EQ(runner.started.back()[1], second);
  const int read = finish();
  session->Complete(read);
  EXPECT_EQ(session->bbsId(), "OTHER");

  // Reply-only mode for DEMO unpacks its reply packet outside too (96).
  settings.askDel = 0;
  session->Close();
  view.board = "DEMO";
  session->Make();
  EXPECT_EQ(session->waitState(), WaitState::UnpackMake);
  EXPECT_FALSE(session->replyOnly());
  const int made = finish();
  EXPECT_EQ(made, 96);
  session->Complete(made);
  EXPECT_TRUE(session->replyOnly());
  EXPECT_EQ(session->replyCount(), 1);
}

TEST_F(SessionTest, MakeChoosesABoardAndCloses) {
  view.board.reset();
  session->Make();
  EXPECT_FALSE(session->replyOnly());
  view.board = "DEMO";
  session->Make();
  EXPECT_TRUE(session->replyOnly());
  EXPECT_EQ(view.titles.back(), "Tazlon - .REP to DEMO");
  EXPECT_EQ(session->Close(), 1);
  EXPECT_FALSE(session->replyOnly());
  EXPECT_EQ(view.titles.back(), "Tazlon");
}

TEST_F(SessionTest, ChangedRepliesArePackedByTheOutsidePackerOrKept) {
  view.board = "DEMO";
  settings.inZip = 0;
  session->Make();
  std::string msg(128, ' ');
  msg += test::MessageBytes(Msg(0, "0"));
  WriteFileBytes(root / "work" / "DEMO.MSG", msg);
  session->SetReplyCount(1);
  session->SetRepliesChanged();
  fs::create_directories(root / "up");
  WriteFileBytes(root / "up" / "DEMO.REP", "an older reply packet");
  session->Close();
  ASSERT_EQ(runner.started.size(), 1u);
  EXPECT_EQ(runner.started[0][0], "ravivo.pif");
  EXPECT_EQ(runner.started[0][1], (root / "up" / "DEMO.REP").string());
  EXPECT_EQ(session->waitState(), WaitState::Pack);
  // The packer starts from no archive, so one that makes nothing has failed.
  EXPECT_FALSE(fs::exists(root / "up" / "DEMO.REP"));
  // The packer ends without a reply packet: the replies stay for the next close.
  runner.running = false;
  session->Complete(session->Tick());
  EXPECT_EQ(prompter.errors().back().rfind("Can't pack file ", 0), 0u);
  EXPECT_TRUE(fs::exists(root / "work" / "DEMO.MSG"));
  EXPECT_TRUE(session->replyOnly());
  EXPECT_TRUE(session->repliesChanged());
  // "Make" now must not empty the work directory under the kept replies.
  session->Make();
  EXPECT_TRUE(fs::exists(root / "work" / "DEMO.MSG"));
}

TEST_F(SessionTest, WithEveryReplyDeletedTheCloseRemovesTheReplyPacket) {
  view.board = "DEMO";
  fs::create_directories(root / "up");
  std::string msg(128, ' ');
  msg += test::MessageBytes(Msg(0, "0"));
  WriteFileBytes(root / "repsrc.MSG", msg);
  ASSERT_EQ(test::RunCommand("cd '" + root.path().string() + "' && cp repsrc.MSG DEMO.MSG && " +
                             "zip -qq -j up/DEMO.REP DEMO.MSG"),
            0);
  session->Make();
  EXPECT_EQ(session->replyCount(), 1);
  session->SetReplyCount(0);  // the user deleted it
  session->SetRepliesChanged();
  EXPECT_EQ(session->Close(), 1);
  EXPECT_FALSE(fs::exists(root / "up" / "DEMO.REP"));
  EXPECT_TRUE(runner.started.empty());
}

TEST_F(SessionTest, NewFilesListIsSavedWhole) {
  QwkPacketSpec pkt = ThreeAreas();
  std::string big(100000, 'x');
  pkt.files["NEWFILES.DAT"] = big;
  std::string qwk = MakePacket(pkt, "DEMO.QWK");
  view.chooseArea = 0;
  session->Open(qwk);
  session->SaveNewFiles();
  EXPECT_EQ(ReadFileBytes(root / "save" / "DEMO.NEW"), big);
  EXPECT_FALSE(session->newFilesPresent());
  for (int i = 0; i < 2; ++i) {
    fs::rename(root / "save" / "DEMO.NEW", root / "save" / "x");
    WriteFileBytes(root / "save" / "DEMO.NEW", std::string(200000, 'y'));
  }
  session->SaveNewFiles();  // nothing left to save: the flag is clear
  session->tables().facts.newFilesPresent = true;
  session->SaveNewFiles();
  EXPECT_EQ(prompter.texts().back(),
            "File " + (root / "save" / "DEMO.NEW").string() + " \n  is getting quite large");

  // A list that cannot be written is reported and stays on offer.
  fs::remove_all(root / "save");
  WriteFileBytes(root / "save", "a file where the directory should be");
  session->tables().facts.newFilesPresent = true;
  session->SaveNewFiles();
  EXPECT_EQ(prompter.errors().back().rfind("Writing File:\n ", 0), 0u);
  EXPECT_TRUE(session->newFilesPresent());
}

TEST_F(SessionTest, DeleteAndRename) {
  std::string qwk = MakePacket(ThreeAreas(), "MYBBS.QWK");
  view.renameTo = (root / "dn" / "taken").string();
  WriteFileBytes(root / "dn" / "taken", "x");
  view.renameTo.reset();
  session->RenameFile(qwk);  // Cancel
  ASSERT_EQ(view.renameProposals.size(), 1u);
  EXPECT_EQ(view.renameProposals[0], (root / "dn" / ("MY" + TodayYymmdd() + ".QWK")).string());
  view.renameTo = (root / "dn" / "NEW.QWK").string();
  session->RenameFile(qwk);
  EXPECT_TRUE(fs::exists(root / "dn" / "NEW.QWK"));
  prompter.Answer(Answer::No);
  session->DeleteFile((root / "dn" / "NEW.QWK").string());
  EXPECT_TRUE(fs::exists(root / "dn" / "NEW.QWK"));
  EXPECT_EQ(prompter.boxes().back().defaultButton, 2);
  prompter.Answer(Answer::Yes);
  session->DeleteFile((root / "dn" / "NEW.QWK").string());
  EXPECT_FALSE(fs::exists(root / "dn" / "NEW.QWK"));
}

TEST(RenameProposal, Table) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {{"/dn/MYBBS.QWK", "/dn/MY261216.QWK"},
               {"/dn/A.QW1", "/dn/A261216.QW1"},
               {"/dn/mybbs.qwk", "/dn/mybbs.qwk"},  // the search is case-sensitive
               {"c:\\dn\\MYBBS.QWK", "c:\\dn\\MY261216.QWK"}};
  for (const auto& c : cases) EXPECT_EQ(RenameProposal(c.path, "261216"), c.want) << c.path;
}

TEST(ConferenceKeys, DistinctKeysThatReadBackAsTheName) {
  EXPECT_EQ(ConferenceKeys({"Main", "MAIN", "Other", "Main", "  Other"}),
            (std::vector<std::string>{"Main           ", "MAIN           ~2", "Other          ",
                                      "Main           ~3", "Other          ~2"}));
}

}  // namespace
}  // namespace tazlon
