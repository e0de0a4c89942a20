// The folder commands as the user meets them, on an open packet: archive the
// shown message, an area and the whole packet into new folders, Del Old with
// its question, Pack, Export, Import of a reply packet; and the error paths.
// After every flow `tazlon-tool folder check` passes and no folder is left
// open, no long operation left counted.
#include <stdlib.h>
#include <sys/wait.h>

#include <QApplication>
#include <QTest>
#include <ctime>
#include <deque>
#include <filesystem>

#include "core/busy.h"
#include "core/commands.h"
#include "core/le.h"
#include "core/paths.h"
#include "core/settings.h"
#include "folder/folder_archive.h"
#include "folder/folder_ops.h"
#include "folder/ui/folder_commands.h"
#include "packet/packet_session.h"
#include "support/quiet_session.h"
#include "support/qwk_builder.h"
#include "support/temp_dir.h"

namespace tazlon::test {
namespace {
namespace fs = std::filesystem;
using namespace folder;

// Plays the user in front of message boxes. Each box is recorded, and questions take their answers
// from the front of the queue, so a test must queue them in the order the questions will come.
class Script : public Prompter {
 public:
  std::deque<Answer> answers;
  std::vector<Box> boxes;
  Answer Show(const Box& box) override {
    boxes.push_back(box);
    // A box with only an OK button takes nothing from the queue, so error and summary boxes need
    // no scripted answer.
    if (box.buttons == Buttons::Ok) return Answer::Ok;
    // A question nobody scripted is answered No, which lets the flow end instead of hanging. Its
    // text is kept in unexpected, and ExpectSound fails on it later.
    if (answers.empty()) {
      unexpected.push_back(box.text);
      return Answer::No;
    }
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void pump() override {}
  // Counts the boxes with exactly this text since the fixture was made. The record is not cleared
  // between commands, so a count that stays at 1 proves the question did not come again.
  int Count(const std::string& text) const {
    int n = 0;
    for (const Box& b : boxes) n += b.text == text;
    return n;
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const Box& b : boxes)
      if (b.caption == kCaptionError) out.push_back(b.text);
    return out;
  }
  std::vector<std::string> unexpected;
};

using NullView = test::QuietView;

using NoRunner = test::IdleRunner;

// The command host without a main window. settingsRef must be set before a command asks for
// settings(), which the Fixture constructor does before it registers the commands.
struct Host : CommandHost {
  QWidget window;
  Script script;
  Settings* settingsRef = nullptr;
  QWidget* dialogParent() override { return &window; }
  Prompter& prompter() override { return script; }
  Settings& settings() override { return *settingsRef; }
  void SetHelpContext(int) override {}
  void OpenHelp(int) override {}
  void UpdateMenus() override {}
  void PostCommand(int, int) override {}
  void ShowTextFile(const fs::path&) override {}
};

// The session is built on the settings, script, view and runner, so it is declared after them and
// destroyed before them.
struct Fixture {
  TempDir root;
  Settings settings;
  NullView view;
  NoRunner runner;
  Host host;
  CommandRegistry registry;
  std::unique_ptr<PacketSession> session;
  FolderCommands* commands = nullptr;
  QwkPacketSpec packet;
  std::deque<FolderChoice> folders;  // what Select Folder answers, in turn

  Fixture() {
    ::setenv("TAZLON_INI_DIR", (root / "ini").c_str(), 1);
    ::setenv("TAZLON_PROGRAM_DIR", (root / "prog").c_str(), 1);
    for (const char* d : {"prog", "ini", "work", "up", "save", "dn"})
      fs::create_directories(root / d);
    // The two environment variables are set before this load, and the four directories are then
    // pointed into the temporary root, so the flows work there.
    settings = LoadSettings(GlobalIni());
    settings.dirWork = (root / "work").string();
    settings.dirUp = (root / "up").string();
    settings.dirSave = (root / "save").string();
    settings.dirDn = (root / "dn").string();
    host.settingsRef = &settings;
    session = std::make_unique<PacketSession>(settings, host.script, view, runner);
    // Writes the packet description into the work directory instead of unpacking a file. It reads
    // packet only when a packet is opened, so the messages can be filled in further down.
    session->hooks().unzip = [this](const fs::path&, const fs::path& dir, Prompter&) {
      packet.WriteTo(dir);
      return ZipResult::kOk;
    };
    commands = RegisterFolderCommands(registry, host, *session, &host.window);
    commands->selectFolder = [this]() -> std::optional<FolderChoice> {
      // An empty queue acts like a dialog left without a choice. A test therefore needs one entry
      // for each command that asks for a folder.
      if (folders.empty()) return std::nullopt;
      FolderChoice c = folders.front();
      folders.pop_front();
      return c;
    };
    packet.conferences = {{0, "Main Board"}, {1, "Programming"}};
    // Messages 0, 3 and 6 go to conference 1 and the other six to conference 0. The first four are
    // dated 1999, the last five 2026. Text lengths run from 41 to 1241 bytes with the end mark, so
    // the messages take different numbers of 128-byte blocks. The month is a "0" and one digit,
    // which holds for nine messages at most.
    for (int i = 0; i < 9; ++i) {
      QwkMessageSpec m;
      m.conference = static_cast<uint16_t>(i % 3 == 0 ? 1 : 0);
      m.number = std::to_string(100 + i);
      m.subject = "Subject " + std::to_string(i);
      m.date = "0" + std::to_string(1 + i) + "-15-" + (i < 4 ? "99" : "26");
      m.text =
          std::string(static_cast<std::size_t>(40 + i * 150), static_cast<char>('a' + i)) + "\xE3";
      packet.messages.push_back(m);
    }
  }
  ~Fixture() {
    ::unsetenv("TAZLON_INI_DIR");
    ::unsetenv("TAZLON_PROGRAM_DIR");
  }
  bool Open() {
    const fs::path qwk = root / "dn" / "TESTBBS.QWK";
    // The content does not matter, because the unzip hook ignores the file it is given.
    WriteFileBytes(qwk, "stand-in");
    return session->Open(qwk.string()) == 1 && session->packetOpen();
  }
  fs::path Dir(const std::string& name) { return root / "save" / name; }
  std::string Tzq(const std::string& name) { return ReadFileBytes(Dir(name) / (name + ".TZQ")); }
  // The message's bytes as the packet holds them.
  std::string Bytes(int index) {
    const PacketTables& t = session->tables();
    return std::string(reinterpret_cast<const char*>(MessageTextPointer(t, index)),
                       t.messages[static_cast<std::size_t>(index)].size);
  }
  void Run(int command) { QVERIFY(registry.Run(command, 0)); }
  // After every flow: the folder checks clean, nothing is left open or busy.
  void ExpectSound(const std::string& name) {
    QCOMPARE(OpenFolderCount(), 0);
    QCOMPARE(BusyCount(), 0);
    const std::string cmd =
        std::string(TAZLON_TOOL) + " folder check '" + Dir(name).string() + "' > /dev/null";
    // std::system returns a wait status and not the exit code, so a normal exit is checked first
    // and the code is taken out after it.
    const int rc = std::system(cmd.c_str());
    QVERIFY(WIFEXITED(rc));
    QCOMPARE(WEXITSTATUS(rc), 0);
    const auto& u = host.script.unexpected;
    // The message is an argument and may be evaluated even when the check passes, so front() is
    // called only on a filled list.
    QVERIFY2(u.empty(), u.empty() ? "" : u.front().c_str());
  }
  // Gives 0 also when the folder cannot be opened. The handle is local, so the folder is closed
  // again before the caller checks OpenFolderCount().
  uint32_t Records(const std::string& name) {
    auto h = FolderHandle::OpenRead(Dir(name), host.script);
    return h ? BaseRecordCount(h->base()) : 0;
  }
};

class FolderFlowTest : public QObject {
  Q_OBJECT
 private slots:
  void archiveShownMessageIntoANewFolder() {
    Fixture f;
    QVERIFY(f.Open());
    f.session->SetPosition(1, 2);
    f.session->ShowCurrent();
    const int shown = f.session->shownMessage();
    QVERIFY(shown >= 0);
    // Two choices for the two runs of the command below; each run takes one.
    f.folders = {{"kept", "mine"}, {"kept", "mine"}};
    f.host.script.answers = {Answer::Yes};  // "Create new folder?"
    const std::time_t before = std::time(nullptr);
    f.Run(cmd::kArchiveMsg);
    QCOMPARE(f.host.script.Count("Create new folder?"), 1);
    const std::string tzq = f.Tzq("kept");
    // The text file is a 128-byte header followed by the message bytes as the packet holds them.
    // The header starts with a four-byte creation time, and its other 124 bytes are zero.
    QCOMPARE(tzq.size(), 128 + f.Bytes(shown).size());
    const uint32_t stamp = GetU32(reinterpret_cast<const uint8_t*>(tzq.data()));
    QVERIFY(stamp >= before && stamp <= std::time(nullptr));
    QCOMPARE(tzq.substr(4, 124), std::string(124, '\0'));
    QCOMPARE(tzq.substr(128), f.Bytes(shown));
    QVERIFY(f.session->tables().messages[static_cast<std::size_t>(shown)].flags & kArchivedFlag);
    f.ExpectSound("kept");

    // Again: "Message already saved", and no second "Create new folder?".
    f.host.script.answers = {Answer::Yes};
    f.Run(cmd::kArchiveMsg);
    QCOMPARE(f.host.script.Count("Message already saved\nSave again?"), 1);
    QCOMPARE(f.host.script.Count("Create new folder?"), 1);
    QCOMPARE(f.Records("kept"), 2u);
    // The second copy lies directly behind the first, so skipping the header and one message
    // length must land on the same bytes again.
    QCOMPARE(f.Tzq("kept").substr(128 + f.Bytes(shown).size()), f.Bytes(shown));
    f.ExpectSound("kept");
  }

  void archiveAnAreaAndThePacket() {
    Fixture f;
    QVERIFY(f.Open());
    f.session->SetPosition(0, 1);
    // Choosing an area moves the session to area 1, as the real choice would. The command has to
    // bring back area 0, position 1 afterwards.
    f.commands->selectArea = [&f] {
      f.session->SetPosition(1, 0);
      return true;
    };
    f.folders = {{"area", ""}, {"Reply", ""}};
    f.host.script.answers = {Answer::Yes};
    f.Run(cmd::kArchiveArea);
    QCOMPARE(f.session->area(), 0);  // the reading place comes back
    QCOMPARE(f.session->position(), 1);
    std::string expected;
    int n = 0;
    // MessageAt gives a negative index past the end of the area, so n stops at the number of
    // messages: 3, for messages 0, 3 and 6.
    for (int m; (m = MessageAt(f.session->tables(), 1, n)) >= 0; ++n) expected += f.Bytes(m);
    QCOMPARE(n, 3);
    QCOMPARE(f.Tzq("area").substr(128), expected);
    f.ExpectSound("area");

    // The whole packet into "Reply": created without a question.
    f.Run(cmd::kArchiveAll);
    QCOMPARE(f.host.script.Count("Create new folder?"), 1);
    expected.clear();
    for (int m : PacketOrder(f.session->tables())) expected += f.Bytes(m);
    QCOMPARE(f.Tzq("Reply").substr(128), expected);
    QCOMPARE(f.Records("Reply"), 9u);
    f.ExpectSound("Reply");
  }

  void errorPathsLeaveNothingOpen() {
    Fixture f;
    QVERIFY(f.Open());
    f.session->SetPosition(0, 0);
    f.session->ShowCurrent();
    // A name that is no plain name.
    f.folders = {{"../out", ""}};
    f.Run(cmd::kArchiveMsg);
    QCOMPARE(f.host.script.Errors().size(), std::size_t{1});
    // From the save directory, "../out" would land directly under the root, so that is the place
    // to look for a stray folder.
    QVERIFY(!fs::exists(f.root / "out"));
    // "Create new folder?" answered No.
    f.folders = {{"never", ""}};
    f.host.script.answers = {Answer::No};
    f.Run(cmd::kArchiveAll);
    QVERIFY(!fs::exists(f.Dir("never")));
    QCOMPARE(OpenFolderCount(), 0);
    QCOMPARE(BusyCount(), 0);
    // A folder someone holds: refused with the lock message, nothing written.
    f.folders = {{"held", ""}, {"held", ""}};
    f.host.script.answers = {Answer::Yes};
    f.Run(cmd::kArchiveMsg);
    const std::string before = f.Tzq("held");
    {
      auto held = FolderHandle::Open(f.Dir("held"), CreateMode::kNever, f.host.script);
      QVERIFY(held != nullptr);
      f.Run(cmd::kArchiveAll);  // nothing while a folder is open
      // The second "held" is still queued, so the command stopped before it even asked for a
      // folder.
      QCOMPARE(f.folders.size(), std::size_t{1});
    }
    // A second process takes the lock, because a folder open in this one stops the command
    // earlier, as just shown. The child holds it for three seconds and the parent tries after half
    // a second.
    pid_t child = fork();
    if (child == 0) {
      Script p;
      auto h = FolderHandle::Open(f.Dir("held"), CreateMode::kNever, p);
      ::sleep(3);
      // _exit runs no destructors, so the child does not remove the temporary directory the parent
      // still uses.
      _exit(h ? 0 : 1);
    }
    QTest::qWait(500);
    f.Run(cmd::kArchiveAll);
    QCOMPARE(f.host.script.Errors().back(), std::string("Lock/unlock folder:\nheld"));
    int status = 0;
    // The child must be gone before ExpectSound, or the check tool would meet the lock as well.
    waitpid(child, &status, 0);
    QCOMPARE(f.Tzq("held"), before);
    f.ExpectSound("held");
  }

  void delOldPackExportImport() {
    Fixture f;
    QVERIFY(f.Open());
    // Seven entries for seven commands: archive, Del Old twice, Pack, Export, Import and Delete.
    f.folders = {{"mail", ""}, {"mail", ""}, {"mail", ""}, {"mail", ""},
                 {"mail", ""}, {"mail", ""}, {"mail", ""}};
    f.host.script.answers = {Answer::Yes};
    f.Run(cmd::kArchiveAll);
    QCOMPARE(f.Records("mail"), 9u);
    // Del Old: 1999 is older than 2000, and the count is asked first.
    f.commands->askOldDate = [] { return std::optional<std::string>("000101"); };
    f.host.script.answers = {Answer::No};
    f.Run(cmd::kDelOld);
    QCOMPARE(f.host.script.Count("Delete 4 messages older than 000101 from mail?"), 1);
    QCOMPARE(f.Records("mail"), 9u);
    f.host.script.answers = {Answer::Yes};
    f.Run(cmd::kDelOld);
    QCOMPARE(f.Records("mail"), 5u);
    f.ExpectSound("mail");
    // Pack: only the kept texts stay.
    f.Run(cmd::kPack);
    std::string kept;
    for (int m : PacketOrder(f.session->tables())) {
      // The date stands at offset 8 of the message header as MM-DD-YY, so its year is at offset
      // 14. Only the five messages from 2026 match.
      if (f.Bytes(m).substr(14, 2) == "26") kept += f.Bytes(m);
    }
    QCOMPARE(f.Tzq("mail").substr(128), kept);
    f.ExpectSound("mail");
    // Export appends the text of each message.
    const fs::path out = f.root / "out.txt";
    f.commands->chooseExportFile = [&] { return std::optional<fs::path>(out); };
    f.Run(cmd::kExport);
    const std::string text = ReadFileBytes(out);
    // One '>' is expected for each exported message; the subjects and texts made by the fixture
    // contain none.
    QCOMPARE(static_cast<int>(std::count(text.begin(), text.end(), '>')), 5);
    f.ExpectSound("mail");
    // Import of a real reply packet, with its summary.
    f.commands->chooseImportFile = [](int filter) {
      // Only filter 144 gets a file. With another filter the import is cancelled and the summary
      // below does not appear.
      return filter == 144 ? std::optional<fs::path>(fs::path(TAZLON_TEST_DATA_DIR) /
                                                     "qwk-samples" / "VISION3.REP")
                           : std::nullopt;
    };
    f.Run(cmd::kImportRep);
    QCOMPARE(f.host.script.boxes.back().text, std::string("1 message imported, 0 skipped"));
    QCOMPARE(f.Records("mail"), 6u);
    f.ExpectSound("mail");
    // Delete, after its question, removes the folder.
    f.host.script.answers = {Answer::Yes};
    f.Run(cmd::kFolderDelete);
    QCOMPARE(f.host.script.Count("Delete message base\nAre you sure?"), 1);
    QVERIFY(!fs::exists(f.Dir("mail")));
    // ExpectSound needs a folder to check and this one is gone, so the two counters are compared
    // directly.
    QCOMPARE(OpenFolderCount(), 0);
    QCOMPARE(BusyCount(), 0);
  }
};

}  // namespace
}  // namespace tazlon::test

int main(int argc, char** argv) {
  // The platform must be chosen before QApplication is built, which reads it. The test then runs
  // without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tazlon::test::FolderFlowTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "folder_flow_test.moc"
