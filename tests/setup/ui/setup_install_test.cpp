// setup from a small disk made here: fresh installation, upgrade, dictionaries
// and help only, a failure half-way, the language, the menu entry through a
// stand-in menu-entry server, the dialogs, and the question-free command line.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/installer.h"
#include "app/setup_dialogs.h"
#include "app/setup_window.h"
#include "core/conversation.h"
#include "core/profile_file.h"
#include "core/settings.h"
#include "core/ui/qt_prompter.h"
#include "lz/szdd.h"

using namespace tazlon;
using namespace tazlon::setup;
namespace fs = std::filesystem;

namespace {

// A file that is missing or can't be opened reads as an empty string, so a comparison with
// expected contents fails in the ordinary way instead of throwing.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the parent directories first, so a test can plant a file before anything else has created
// its directory. The stream is a temporary that closes at the end of the statement, so the text is
// on disk before the next line runs.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Looks at the owner's execute bit alone. A missing file counts as not executable, so a negative
// check doesn't by itself show that the file is there.
bool Executable(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

// Puts `content` on the disk under `diskName`, compressed when the name ends
// in '_' (recording `last` as the missing letter).
void PutOnDisk(const fs::path& disk, const std::string& diskName, char last,
               const std::string& content) {
  // Needs a name that isn't empty. `last` plays no part for a plain name, which is why SENDME.TXT
  // passes 0.
  if (diskName.back() != '_') {
    Write(disk / diskName, content);
    return;
  }
  // The compressor is given a byte view of `content` without a copy. With 'E' as `last`,
  // "TAZLON.EX_" can later be expanded to the name TAZLON.EXE.
  const auto bytes = lz::SzddCompress(
      {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}, last);
  Write(disk / diskName, std::string(bytes.begin(), bytes.end()));
}

// The contents a disk of `version` carries for each file.
std::string Content(const std::string& what, int version) {
  // The version number in the text tells a test which disk an installed file came from:
  // Content("word", 2) gives "word of version 2" and a newline.
  return what + " of version " + std::to_string(version) + "\n";
}

// The tests fill this by position, so the order of the fields matters: {1, false} is version 1
// without dictionaries, {1, true, false} is version 1 with dictionaries but no Spanish help.
struct DiskContents {
  int version = 1;
  bool dictionaries = true;  // English and Spanish on the disk
  bool spanishHelp = true;
};

// Clears the directory before filling it, so a second call gives a disk of the new version alone.
// Portuguese and French dictionaries are never put on it, so setup can offer no more than English
// and Spanish.
void MakeDisk(const fs::path& disk, const DiskContents& contents) {
  fs::remove_all(disk);
  const int v = contents.version;
  PutOnDisk(disk, "TAZLON.TA_", 'G', "[Tazlon]\nTags=1\n1=" + Content("tagline", v));
  // The version text sits behind '#', a shell comment, so the file is a valid script that does
  // nothing if it is ever started.
  PutOnDisk(disk, "TAZLON.EX_", 'E', "#!/bin/sh\n# " + Content("reader", v));
  PutOnDisk(disk, "SENDME.TXT", 0, Content("sendme", v));
  PutOnDisk(disk, "TAZLON.HL_", 'P', Content("<p>help", v));
  if (contents.spanishHelp) PutOnDisk(disk, "TAZLONE.HL_", 'P', Content("<p>ayuda", v));
  if (contents.dictionaries) {
    PutOnDisk(disk, "ENGL.IN_", 'I', "[Rules]\n; " + Content("english rules", v));
    PutOnDisk(disk, "ENGL.DC_", 'T', Content("word", v));
    PutOnDisk(disk, "SPAN.IN_", 'I', "[Rules]\n; " + Content("spanish rules", v));
    PutOnDisk(disk, "SPAN.DC_", 'T', Content("palabra", v));
  }
  PutOnDisk(disk, "RAVIVO.PI_", 'F', "#!/bin/sh\n# " + Content("packer", v));
  PutOnDisk(disk, "ZEDIZURO.PI_", 'F', "#!/bin/sh\n# " + Content("unpacker", v));
}

// Answers Ok at once to each box and keeps a copy in the order shown. Several tests read the last
// box as the final verdict and the one before it as the error or the list of kept files, so a new
// box near the end of setup shifts what they see.
class RecordingPrompter : public Prompter {
 public:
  Answer Show(const Box& box) override {
    boxes.push_back(box);
    return Answer::Ok;
  }
  // Nothing to process: Show returns immediately and opens no window.
  void pump() override {}
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Box& b : boxes) out.push_back(b.text);
    return out;
  }
  std::vector<Box> boxes;
};

// Answers setup's questions and notes which were asked.
class ScriptedAsker : public SetupAsker {
 public:
  // The answers a test sets before the run. The defaults describe a user who upgrades, accepts the
  // proposed directory, and wants English and the group Tazlon.
  UpdateChoice update = UpdateChoice::Upgrade;
  bool newOk = true;
  std::optional<std::string> directory;  // nothing: take the proposal
  // By index: 0 English, 1 Portuguese, 2 Spanish, 3 French, the same order as the language numbers
  // in SetupOptions.
  std::array<bool, kLanguageCount> languages{true, false, false, false};
  std::optional<std::string> group = std::string("Tazlon");

  // The names of the questions in the order they came. Tests compare the whole list, so an extra,
  // missing or reordered question fails them.
  std::vector<std::string> asked;
  // What setup handed over with its questions, kept for the checks. A string that is still empty
  // means its question was not asked.
  std::string updateDir, proposedDir;
  bool reinstallAllowed = true;
  std::array<bool, kLanguageCount> offered{};

  UpdateChoice AskUpdate(const std::string& dir, bool allowed) override {
    asked.push_back("PROCUPDATE");
    updateDir = dir;
    reinstallAllowed = allowed;
    return update;
  }
  bool AskNew() override {
    asked.push_back("PROCNEW");
    return newOk;
  }
  std::optional<std::string> AskDirectory(const std::string& proposed) override {
    asked.push_back("PROCSELDIR");
    proposedDir = proposed;
    // An unset `directory` turns into the proposal, so this asker always gives setup a directory.
    return directory ? directory : std::optional<std::string>(proposed);
  }
  std::optional<std::array<bool, kLanguageCount>> AskLanguages(
      const std::array<bool, kLanguageCount>& o) override {
    asked.push_back("QUEDIC");
    offered = o;
    // Returned without a look at what was offered: the test must itself choose languages its disk
    // carries.
    return languages;
  }
  std::optional<std::string> AskGroup(const std::vector<std::string>&) override {
    asked.push_back("PROCGROUP");
    return group;
  }
};

// A menu-entry server of the test's own, on a thread: it records each execute
// and acknowledges it, or stays silent.
class FakeProgman {
 public:
  // The handler is in place before Listen and the thread starts last, so polling never begins on a
  // half-prepared server. The handler's result is the acknowledgement: with `answer` false the
  // command is still recorded, but the sender gets no success.
  FakeProgman(const fs::path& dir, bool answer) : m_answer(answer) {
    std::string error;
    m_server.onExecute = [this](std::string_view text) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_executes.emplace_back(text);
      return m_answer;
    };
    m_listening = m_server.Listen(dir, kProgmanService, kProgmanTopic, error);
    // Polls in slices of 5 ms, so the loop keeps coming back to look at m_stop.
    m_thread = std::thread([this] {
      while (!m_stop) m_server.Poll(std::chrono::milliseconds(5));
    });
  }
  // The flag must be set before the join, or the loop would never end. The join must come before
  // the members go, since the thread uses the server, the mutex and the list; destroying a
  // joinable std::thread would also terminate the program.
  ~FakeProgman() {
    m_stop = true;
    m_thread.join();
  }
  bool listening() const { return m_listening; }
  // Returns a copy made under the lock, so the caller can examine it while the polling thread adds
  // more.
  std::vector<std::string> executes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_executes;
  }

 private:
  bool m_answer;
  bool m_listening = false;
  ConversationServer m_server;
  // Written by the test's thread and read by the polling thread, hence atomic.
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::string> m_executes;
  std::thread m_thread;
};

// Looks through the whole tree for names containing ".setup-". A directory that doesn't exist
// yields false, the same as one without leftovers.
bool LeftoverTemporaries(const fs::path& dir) {
  std::error_code ec;
  // The error_code forms keep the walk from throwing: an error ends the loop through `!ec`.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().find(".setup-") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// Qt Test runs each private slot as a test and calls init() before every one of them, and before
// each row of a _data function. A test makes a disk, runs setup through the window, the bare steps
// or the real program, and then examines the installed files, the recorded boxes and the commands
// the menu server received.
class SetupInstallTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> m_tmp;
  // Everything lives under m_root: m_disk is what setup reads from, m_dir where it installs. "My
  // Apps" holds a space on purpose useful to the menu checks, because the program's path then has
  // to be quoted.
  fs::path m_root, m_disk, m_dir;

  // Reads the paths init() sets, so it can't be used before that. The default directory differs
  // from m_dir, which lets a test tell the proposed directory from the chosen one.
  SetupOptions Options(int language = 0) {
    SetupOptions o;
    o.diskDir = m_disk;
    o.userDataHome = m_root / "data";
    std::string error;
    // The same call gives FakeProgman its directory, which is how setup and the test's server
    // meet.
    o.conversationDir = ConversationDirectory(error);
    o.defaultDir = (m_root / "home" / "tazlon").string();
    o.language = language;
    o.menuWait = std::chrono::milliseconds(10);
    return o;
  }

  // Runs setup through its window with short ticks; the final box is the last one.
  bool RunWindow(const SetupOptions& o, SetupAsker& asker, Prompter& prompter) {
    SetupWindow window(o, asker, prompter);
    window.SetIntervals(1, 20);
    QSignalSpy done(&window, &SetupWindow::finished);
    window.show();
    window.Begin();
    // wait() runs the event loop that drives the window, for at most 20 seconds. A timeout returns
    // false just like a failed installation, so tests that expect false also check the boxes.
    if (!done.wait(20000)) return false;
    // The first emission's first argument: whether the installation succeeded.
    return done.front().front().toBool();
  }

  // Runs the installer's steps without a window or menu entry.
  bool RunSteps(const SetupOptions& o, SetupAsker& asker, Prompter& prompter) {
    Installer installer(o, asker, prompter);
    // When Start refuses, no file is copied, but Close still runs and gives the result. The loop
    // also ends on any step other than Copied, be it the end or a failure, and Close again tells
    // which.
    if (installer.Start()) {
      while (installer.CopyNext() == Installer::Step::Copied) {
      }
    }
    return installer.Close();
  }

  // A finished first installation of `version` into m_dir, with English.
  void InstallFirst(int version) {
    // The disk is left at `version`; a test that wants an upgrade calls MakeDisk again with a
    // higher number. English comes from ScriptedAsker's defaults.
    MakeDisk(m_disk, {version});
    ScriptedAsker asker;
    asker.directory = m_dir.string();
    RecordingPrompter prompter;
    QVERIFY(RunSteps(Options(), asker, prompter));
    // The reader seeds its work directory under its own on the first start.
    GlobalIni().PutString(kMainSection, "DirWork", (m_dir / "TAZWRK").string());
  }

 private slots:
  void init() {
    // Replacing the old object deletes the previous test's tree, so no test or data row sees files
    // or settings of another.
    m_tmp = std::make_unique<QTemporaryDir>();
    m_root = m_tmp->path().toStdString();
    m_disk = m_root / "disk";
    m_dir = m_root / "My Apps" / "tazlon";
    fs::create_directories(m_root / "run");
    // The XDG rules ask that the runtime directory be open to its owner alone, mode 0700.
    fs::permissions(m_root / "run", fs::perms::owner_all);
    // Points the settings, data, runtime and home directories into the temporary tree, so the
    // user's own are left out of it. Programs started through QProcess inherit these values.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((m_root / "config").string()));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((m_root / "data").string()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((m_root / "run").string()));
    qputenv("HOME", QByteArray::fromStdString((m_root / "home").string()));
    // Values from the shell that started the test must not steer where settings or programs are
    // looked for.
    qunsetenv("TAZLON_INI_DIR");
    qunsetenv("TAZLON_PROGRAM_DIR");
  }

  void freshInstallWritesEveryFileWhereTheReaderLooksAndMakesTheMenuEntry() {
    MakeDisk(m_disk, {1});
    std::string error;
    // The server has to listen before the window runs, or the menu step would find nobody.
    FakeProgman progman(ConversationDirectory(error), true);
    QVERIFY(progman.listening());
    ScriptedAsker asker;
    // The trailing slash must not survive: the menu command below is expected to hold m_dir
    // followed by a single "/tazlon".
    asker.directory = m_dir.string() + "/";
    asker.group = "Mail (old) 100%";
    RecordingPrompter prompter;
    QVERIFY(RunWindow(Options(), asker, prompter));

    // With no earlier installation setup asks PROCNEW and never PROCUPDATE.
    QCOMPARE(asker.asked,
             (std::vector<std::string>{"PROCNEW", "PROCSELDIR", "QUEDIC", "PROCGROUP"}));
    QCOMPARE(asker.proposedDir, (m_root / "home" / "tazlon").string());
    // English and Spanish, the two whose files MakeDisk wrote.
    QCOMPARE(asker.offered, (std::array<bool, 4>{true, false, true, false}));
    QCOMPARE(Read(m_dir / "tazlon"), "#!/bin/sh\n# " + Content("reader", 1));
    QVERIFY(Executable(m_dir / "tazlon"));
    QVERIFY(Executable(m_dir / "zedizuro.pif"));
    QVERIFY(Executable(m_dir / "ravivo.pif"));
    QVERIFY(!Executable(m_dir / "SENDME.TXT"));
    QCOMPARE(Read(m_dir / "help" / "tazlon.html"), Content("<p>help", 1));
    QCOMPARE(Read(m_dir / "Engl.DCT"), Content("word", 1));
    QVERIFY(fs::exists(m_dir / "Engl.INI"));
    QVERIFY(fs::exists(m_dir / "TAZLON.TAG"));
    // Spanish was on the disk and offered, but the asker chose English only, so neither its
    // dictionary nor its help may appear.
    QVERIFY(!fs::exists(m_dir / "Span.DCT"));
    QVERIFY(!fs::exists(m_dir / "help" / "tazlone.html"));
    QVERIFY(!LeftoverTemporaries(m_root));
    QCOMPARE(GlobalIni().KeyList(kSpellSection), (std::vector<std::string>{"Engl"}));
    QCOMPARE(GlobalIni().GetString(kSpellSection, "Engl"), std::string("English"));

    // Both commands arrive in one execute, separated by a newline. Group and path are quoted for
    // their spaces, while the plain title Tazlon is not.
    QCOMPARE(progman.executes(),
             (std::vector<std::string>{"[creategroup(\"Mail (old) 100%\")]\n[additem(\"" +
                                       m_dir.string() + "/tazlon\",Tazlon)]"}));
    QCOMPARE(prompter.boxes.size(), std::size_t(1));
    QCOMPARE(prompter.boxes.back().caption, std::string("TazSET"));
    QCOMPARE(prompter.boxes.back().text, std::string("Tazlon installed successfully"));
  }

  void earlierInstallationFromTheWorkDirectory_data() {
    QTest::addColumn<QString>("dirWork");
    QTest::addColumn<bool>("found");
    QTest::newRow("work dir") << "/TAZWRK" << true;
    QTest::newRow("trailing separator") << "/TAZWRK/" << true;
    QTest::newRow("two separators") << "/TAZWRK//" << true;
    // A work directory alone is not enough: its parent must hold the program.
    QTest::newRow("no program there") << "/elsewhere/TAZWRK" << false;
  }
  void earlierInstallationFromTheWorkDirectory() {
    QFETCH(QString, dirWork);
    QFETCH(bool, found);
    // Any file called "tazlon" serves here; its contents and mode don't matter to the search.
    Write(m_dir / "tazlon", "x");
    // The installation is the parent of the work directory however many separators end it:
    // m_dir/TAZWRK// gives m_dir.
    const std::optional<fs::path> dir = EarlierInstallation(m_dir.string() + dirWork.toStdString());
    QCOMPARE(dir.has_value(), found);
    if (found) QCOMPARE(dir->string(), m_dir.string());
    // The parent of both paths is the root directory, which must not be reported as an
    // installation.
    QVERIFY(!EarlierInstallation("/ab"));
    QVERIFY(!EarlierInstallation("/TAZWRK"));
  }

  // Upgrade keeps the tagline file and the scripts as a rule; either way a
  // file the user changed since setup wrote it stays byte for byte.
  void upgradeAndReinstallLeaveTheUsersFilesAlone_data() {
    QTest::addColumn<int>("choice");
    QTest::newRow("upgrade") << static_cast<int>(UpdateChoice::Upgrade);
    QTest::newRow("re-install") << static_cast<int>(UpdateChoice::Reinstall);
  }
  void upgradeAndReinstallLeaveTheUsersFilesAlone() {
    QFETCH(int, choice);
    InstallFirst(1);
    // Ends in a separator, as a user might have written it; the directory setup shows must still
    // be m_dir exactly.
    GlobalIni().PutString(kMainSection, "DirWork", (m_dir / "TAZWRK").string() + "/");
    const std::string tags = "[Tazlon]\nTags=1\n1=my own tagline\n";
    const std::string unpacker = "#!/bin/sh\nexec my-unzip \"$@\"\n";
    // Keeps what setup wrote and adds a section, so the file differs from the installed one only
    // by the user's own words.
    const std::string userWords = Read(m_dir / "Engl.INI") + "[new]\nwords=1\n1=tazlon\n";
    Write(m_dir / "TAZLON.TAG", tags);
    Write(m_dir / "zedizuro.pif", unpacker);
    Write(m_dir / "Engl.INI", userWords);

    MakeDisk(m_disk, {2});
    std::string error;
    FakeProgman progman(ConversationDirectory(error), true);
    ScriptedAsker asker;
    asker.update = static_cast<UpdateChoice>(choice);
    RecordingPrompter prompter;
    QVERIFY(RunWindow(Options(), asker, prompter));

    // The directory found through DirWork appears in the update question and is then the proposal
    // too. The asker sets no directory of its own, so the files go there.
    QCOMPARE(asker.updateDir, m_dir.string());
    QCOMPARE(asker.proposedDir, m_dir.string());
    QVERIFY(asker.reinstallAllowed);
    QCOMPARE(Read(m_dir / "tazlon"), "#!/bin/sh\n# " + Content("reader", 2));
    // The user never touched the dictionary, so it is renewed whichever choice was made.
    QCOMPARE(Read(m_dir / "Engl.DCT"), Content("word", 2));
    QCOMPARE(Read(m_dir / "TAZLON.TAG"), tags);
    QCOMPARE(Read(m_dir / "zedizuro.pif"), unpacker);
    QCOMPARE(Read(m_dir / "Engl.INI"), userWords);
    QVERIFY(!LeftoverTemporaries(m_root));
    const bool upgrade = choice == static_cast<int>(UpdateChoice::Upgrade);
    // The packer the user left alone: kept by an upgrade, renewed by a re-install.
    QCOMPARE(Read(m_dir / "ravivo.pif"), "#!/bin/sh\n# " + Content("packer", upgrade ? 1 : 2));
    // Only a fresh installation makes a menu entry.
    QCOMPARE(progman.executes().size(), std::size_t(upgrade ? 0 : 1));
    // The box before the final one names the files that were kept. With fewer than two boxes the
    // index wraps round and at() throws, which fails the test.
    const std::string kept = prompter.boxes.at(prompter.boxes.size() - 2).text;
    QVERIFY2(kept.find((m_dir / "Engl.INI").string()) != std::string::npos, kept.c_str());
    // Only a re-install mentions the tagline file, since there keeping it is an exception caused
    // by the user's change; an upgrade keeps it anyway.
    QCOMPARE(kept.find("TAZLON.TAG") != std::string::npos, !upgrade);
    QCOMPARE(prompter.boxes.back().text, std::string("Tazlon installed successfully"));
  }

  void dictionariesOnlyNeedsAnEarlierInstallation() {
    MakeDisk(m_disk, {2});
    std::string error;
    FakeProgman progman(ConversationDirectory(error), true);
    {
      // None there: refused before any question, nothing written, no menu entry.
      ScriptedAsker asker;
      RecordingPrompter prompter;
      SetupOptions o = Options();
      o.dictionariesOnly = true;
      QVERIFY(!RunWindow(o, asker, prompter));
      QVERIFY(asker.asked.empty());
      QCOMPARE(prompter.texts(), (std::vector<std::string>{kTextNoEarlierInstallation,
                                                           "Tazlon NOT correctly installed!"}));
      // init() makes no home directory, so its absence shows that setup wrote nothing at the
      // default place.
      QVERIFY(!fs::exists(m_root / "home"));
    }
    InstallFirst(1);
    MakeDisk(m_disk, {2});
    ScriptedAsker asker;
    // Spanish alone. Together with language 2 in the options this brings the Spanish dictionary
    // and the Spanish help page.
    asker.languages = {false, false, true, false};
    RecordingPrompter prompter;
    SetupOptions o = Options(2);
    o.dictionariesOnly = true;
    QVERIFY(RunWindow(o, asker, prompter));
    // Neither the directory nor the group is asked for: the files go into the installation that
    // was found, and it keeps the menu entry it has.
    QCOMPARE(asker.asked, (std::vector<std::string>{"PROCUPDATE", "QUEDIC"}));
    QVERIFY(!asker.reinstallAllowed);
    QCOMPARE(Read(m_dir / "Span.DCT"), Content("palabra", 2));
    QCOMPARE(Read(m_dir / "help" / "tazlone.html"), Content("<p>ayuda", 2));
    // The disk is at version 2, so version 1 here shows that the program and the dictionary that
    // wasn't chosen were left alone.
    QCOMPARE(Read(m_dir / "tazlon"), "#!/bin/sh\n# " + Content("reader", 1));
    QCOMPARE(Read(m_dir / "Engl.DCT"), Content("word", 1));
    QVERIFY(progman.executes().empty());
    QCOMPARE(prompter.boxes.back().text, std::string("Tazlon installed successfully"));
  }

  void aDamagedFileHalfWayStopsAndLeavesTheEarlierFilesWhole_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("missing") << "missing";
  }
  void aDamagedFileHalfWayStopsAndLeavesTheEarlierFilesWhole() {
    QFETCH(QString, damage);
    InstallFirst(1);
    MakeDisk(m_disk, {2});
    const fs::path help = m_disk / "TAZLON.HL_";
    if (damage == "truncated") {
      const std::string whole = Read(help);
      // The header stays intact and still records the full length, so the file is recognised as
      // compressed and fails only when its data runs out.
      Write(help, whole.substr(0, whole.size() - 3));
    } else {
      fs::remove(help);
    }
    std::string error;
    FakeProgman progman(ConversationDirectory(error), true);
    ScriptedAsker asker;
    // Re-install, so that no file is passed over merely because an upgrade keeps it.
    asker.update = UpdateChoice::Reinstall;
    RecordingPrompter prompter;
    QVERIFY(!RunWindow(Options(), asker, prompter));
    QCOMPARE(prompter.boxes.at(prompter.boxes.size() - 2).text,
             std::string("Tazlon NOT correctly installed, Exit?"));
    QCOMPARE(prompter.boxes.at(prompter.boxes.size() - 2).caption, std::string("E R R O R"));
    QCOMPARE(prompter.boxes.back().text, std::string("Tazlon NOT correctly installed!"));
    // The rows before it are in, the damaged one's earlier file is whole, the rest untouched.
    QCOMPARE(Read(m_dir / "tazlon"), "#!/bin/sh\n# " + Content("reader", 2));
    // The bad file fails without touching the page it was to replace.
    QCOMPARE(Read(m_dir / "help" / "tazlon.html"), Content("<p>help", 1));
    QCOMPARE(Read(m_dir / "Engl.DCT"), Content("word", 1));
    QVERIFY(!LeftoverTemporaries(m_root));
    // After a failed copy setup must not go on to the menu step.
    QVERIFY(progman.executes().empty());
  }

  void theHelpOfTheUsersLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("spanishOnDisk");
    QTest::addColumn<QString>("page");
    QTest::newRow("es") << "es_ES" << true << "tazlone.html";
    // Another country than the row above: only the language part of the locale decides. Without
    // the Spanish page the English one is taken.
    QTest::newRow("es, no Spanish help") << "es_AR" << false << "tazlon.html";
    QTest::newRow("fr, no French help") << "fr_FR" << true << "tazlon.html";
    QTest::newRow("de") << "de_DE" << true << "tazlon.html";
  }
  void theHelpOfTheUsersLanguage() {
    QFETCH(QString, locale);
    QFETCH(bool, spanishOnDisk);
    QFETCH(QString, page);
    MakeDisk(m_disk, {1, true, spanishOnDisk});
    ScriptedAsker asker;
    asker.directory = m_dir.string();
    RecordingPrompter prompter;
    // The asker still picks the English dictionary in each row, so the page follows the locale's
    // language and not the spelling choice.
    QVERIFY(RunSteps(Options(LanguageFromLocale(locale.toStdString())), asker, prompter));
    QVERIFY(fs::exists(m_dir / "help" / page.toStdString()));
    QCOMPARE(fs::exists(m_dir / "help" / "tazlone.html"), page == "tazlone.html");
    // These two don't depend on the row: a country after the language is ignored, and a bare
    // language code is enough.
    QCOMPARE(LanguageFromLocale("pt_BR"), 1);
    QCOMPARE(LanguageFromLocale("fr"), 3);
  }

  void menuEntryFailsWhenNobodyAnswersInTwelveTicks_data() {
    QTest::addColumn<bool>("server");
    QTest::newRow("no server") << false;
    QTest::newRow("silent server") << true;
  }
  void menuEntryFailsWhenNobodyAnswersInTwelveTicks() {
    QFETCH(bool, server);
    MakeDisk(m_disk, {1});
    std::string error;
    std::unique_ptr<FakeProgman> progman;
    // `false` makes the server take the command without acknowledging it.
    if (server) progman = std::make_unique<FakeProgman>(ConversationDirectory(error), false);
    ScriptedAsker asker;
    asker.directory = m_dir.string();
    RecordingPrompter prompter;
    // The files are in: the final box says so after the menu step's error.
    QVERIFY(RunWindow(Options(), asker, prompter));
    // A failed menu entry doesn't undo the installation: the window still reports success. The
    // question-free command line differs, and exits with 1 in that case.
    QCOMPARE(prompter.texts(),
             (std::vector<std::string>{"Can't install program item\non PROGRAM MANAGER.",
                                       "Tazlon installed successfully"}));
    // The command goes out once and is then waited for; it isn't sent again on later ticks.
    if (server) QCOMPARE(progman->executes().size(), std::size_t(1));
  }

  void menuArgumentsAreQuotedWhenTheyHoldMoreThanNameCharacters() {
    QCOMPARE(ProgmanArgument("Tazlon"), std::string("Tazlon"));
    // Letters, digits, '/', '-' and '.' need no quotes.
    QCOMPARE(ProgmanArgument("/home/u/tazlon-2.0/tazlon"),
             std::string("/home/u/tazlon-2.0/tazlon"));
    QCOMPARE(ProgmanArgument("My Apps"), std::string("\"My Apps\""));
    QCOMPARE(ProgmanArgument("a,b(c)%d"), std::string("\"a,b(c)%d\""));
    // Inside the quotes each quote and each backslash gets a backslash before it: say "hi" \o/
    // becomes "say \"hi\" \\o/".
    QCOMPARE(ProgmanArgument("say \"hi\" \\o/"), std::string("\"say \\\"hi\\\" \\\\o/\""));
    // An empty argument becomes a pair of quotes, so it still holds its place among the others.
    QCOMPARE(ProgmanArgument(""), std::string("\"\""));
    QCOMPARE(ProgmanCommand("G", "/p/tazlon"),
             std::string("[creategroup(G)]\n[additem(/p/tazlon,Tazlon)]"));
  }

  // The real dialogs, answered by a timer that reads and clicks them as a user would.
  void theDialogsShowTheirTextsAndNoIndexOnTheDiskLeavesEveryLanguageOff() {
    MakeDisk(m_disk, {1, false});
    std::string error;
    FakeProgman progman(ConversationDirectory(error), true);
    QStringList seen;
    QTimer driver;
    driver.setInterval(10);
    // Each dialog blocks inside its own event loop, where this timer keeps firing. A tick handles
    // the one dialog then open: it notes the texts, fills in the field, clicks, and leaves the
    // next dialog to a later tick.
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return;
      // Must be tested before QDialog, since a QMessageBox is a QDialog as well.
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        seen << box->windowTitle() + ": " + box->text();
        box->done(QMessageBox::Ok);
        return;
      }
      auto* d = qobject_cast<QDialog*>(w);
      // A dialog not yet on screen is left for a later tick, so its texts are recorded once it is
      // really shown.
      if (!d || !d->isVisible()) return;
      QStringList texts;
      for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
      seen << d->objectName() + " " + d->windowTitle() + ": " + texts.join("|");
      if (d->objectName() == "PROCSELDIR") {
        d->findChild<QLineEdit*>("101")->setText(QString::fromStdString(m_dir.string()));
      } else if (d->objectName() == "QUEDIC") {
        QStringList states;
        // The four language boxes in order; '+' marks one that can be ticked and '-' one that is
        // disabled.
        for (int id = 1004; id <= 1007; ++id) {
          auto* box = d->findChild<QCheckBox*>(QString::number(id));
          states << box->text() + (box->isEnabled() ? "+" : "-");
        }
        seen << states.join(" ");
      } else if (d->objectName() == "PROCGROUP") {
        d->findChild<QComboBox*>("102")->setEditText("New Group");
      }
      for (QPushButton* b : d->findChildren<QPushButton*>()) {
        // The object names are the control numbers: 6 is the update dialog's Upgrade button, and 1
        // confirms the others. Returning right after the click matters, as the dialog may already
        // be closing.
        if (b->objectName() == "1" || b->objectName() == "6") {
          b->click();
          return;
        }
      }
    });
    // Has to run before RunWindow, which doesn't return until the dialogs have been answered.
    driver.start();
    QtPrompter prompter;
    QtSetupAsker asker(nullptr);
    QVERIFY(RunWindow(Options(), asker, prompter));
    // The texts are compared letter for letter, double spaces and spelling included, so any change
    // of wording in a dialog must be made here too.
    QCOMPARE(seen,
             (QStringList{
                 "PROCNEW TazSet: Setup is ready to install Tazlon  at your disk, it needs about "
                 "600kb  of free disk space for instalation, select  OK to continue.",
                 "PROCSELDIR TazSet: ",
                 "QUEDIC TazSet: Select language(s) for spell check\nEach one takes about 200k of "
                 "disk space.",
                 "English- Portuguese- Spanish- French-",
                 "PROCGROUP TazSet: Select a group to Install Tazlon or enter the name of a NEW "
                 "group to create.",
                 "TazSET: Tazlon installed successfully"}));
    QVERIFY(progman.executes().front().starts_with("[creategroup(\"New Group\")]\n[additem("));
    QCOMPARE(GlobalIni().KeyList(kSpellSection), std::vector<std::string>{});

    // Built but never shown; the `false` forbids re-installing, which must leave button 7 visible
    // in the dialog but disabled.
    UpdateDialog update("/opt/tazlon", false, nullptr);
    QCOMPARE(update.findChild<QLabel*>()->text(),
             QString("Setup detected an old Tazlon instalation, do you want to upgrade  it?"));
    QCOMPARE(update.findChild<QLineEdit*>()->text(), QString("/opt/tazlon"));
    QVERIFY(update.findChild<QLineEdit*>()->isReadOnly());
    QCOMPARE(update.findChild<QPushButton*>("6")->text(), QString("&Upgrade"));
    QCOMPARE(update.findChild<QPushButton*>("7")->text(), QString("&Re-Install"));
    QVERIFY(!update.findChild<QPushButton*>("7")->isEnabled());
    QCOMPARE(update.findChild<QPushButton*>("2")->text(), QString("&Cancel"));
  }

  // The command line without questions, as scripts run it; exit code 0 only
  // when everything was done.
  void withoutQuestions() {
    MakeDisk(m_disk, {1});
    const QString setup = QStringLiteral(TAZLON_BINARY_DIR "/setup/app/setup");
    // `args` is a copy, so adding the disk doesn't alter the caller's list. Each run may take up
    // to 60 seconds.
    auto run = [&](QStringList args) {
      QProcess p;
      args << "--disk" << QString::fromStdString(m_disk.string());
      p.start(setup, args);
      p.waitForFinished(60000);
      return p.exitCode();
    };
    const QString dir = QString::fromStdString(m_dir.string());
    // Adding dictionaries and upgrading both need an installation in the directory. There is none
    // yet, so both exit with 1 and must write no program.
    QCOMPARE(run({"--yes", "--dir", dir, "--dictionaries"}), 1);
    QCOMPARE(run({"--yes", "--dir", dir, "--upgrade"}), 1);
    QVERIFY(!fs::exists(m_dir / "tazlon"));
    QCOMPARE(run({"--yes", "--dir", dir, "--no-menu", "--spell", "es"}), 0);
    QVERIFY(Executable(m_dir / "tazlon"));
    // --spell takes the place of the language question: Spanish alone is installed, not the
    // English default.
    QVERIFY(fs::exists(m_dir / "Span.DCT") && !fs::exists(m_dir / "Engl.DCT"));
    MakeDisk(m_disk, {2});
    QCOMPARE(run({"--yes", "--dir", dir, "--upgrade"}), 0);
    QCOMPARE(Read(m_dir / "tazlon"), "#!/bin/sh\n# " + Content("reader", 2));
    QCOMPARE(run({"--yes", "--dir", dir, "--dictionaries", "--spell", "en"}), 0);
    QVERIFY(fs::exists(m_dir / "Engl.DCT"));
    // A fresh installation with nobody to make the menu entry is not complete.
    const QString other = QString::fromStdString((m_root / "other dir").string());
    const QByteArray path = qgetenv("PATH");
    // Setup is started by its full path, so this hides only the menu-entry server from it.
    qputenv("PATH", "/nowhere");
    QCOMPARE(run({"--yes", "--dir", other}), 1);
    // With the menu-entry server at hand setup starts it, and the entry is made.
    qputenv("PATH", TAZLON_BINARY_DIR "/servers/progman:" + path);
    QCOMPARE(run({"--yes", "--dir", other}), 0);
    qputenv("PATH", path);
    bool launcher = false;
    // The launcher's file name isn't assumed: any entry that mentions the installed program's path
    // will do.
    for (const auto& e : fs::directory_iterator(m_root / "data" / "applications")) {
      launcher = launcher || Read(e.path()).find("other dir/tazlon") != std::string::npos;
    }
    QVERIFY(launcher);
    // The group it made is offered the next time.
    QCOMPARE(ExistingGroups(m_root / "data"), std::vector<std::string>{"Tazlon"});
  }

  // The disk the build makes: every row but the font's, each named inside as
  // the installed reader expects, and setup installs from it.
  void theBuiltDiskInstalls() {
    const fs::path disk = TAZLON_BINARY_DIR "/disk";
    for (std::size_t row = 0; row < kRowCount; ++row) {
      const std::string name = kDiskRows[row].diskName;
      // The font's row stays in the table, but the built disk must not carry its file.
      if (row == kRowFont) {
        QVERIFY(!fs::exists(disk / name));
        continue;
      }
      const std::string bytes = Read(disk / name);
      QVERIFY2(!bytes.empty(), name.c_str());
      // A view of `bytes`, valid only while that string lives; it spans the whole file, although
      // only the header is needed.
      const std::span<const std::uint8_t> header(
          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      // A trailing '_' and the SZDD signature must go together, in both directions.
      QCOMPARE(lz::IsSzdd(header), name.back() == '_');
      // The letter stored in the header completes the disk name, and the result must lead to a
      // place in the installation. A wrong letter given when the disk was built would show up
      // here.
      const FileMapping* map = MapExpandedName(lz::SzddExpandedName(name, header));
      QVERIFY2(map && map->target, name.c_str());
    }
    QVERIFY(Executable(disk / "setup"));
    QVERIFY(Executable(disk / "progman"));

    QProcess p;
    p.start(
        QString::fromStdString((disk / "setup").string()),
        {"--yes", "--dir", QString::fromStdString(m_dir.string()), "--no-menu", "--spell", "all"});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    // The literal is split because a hex escape takes every hex digit that follows: in "\x7FELF"
    // the 'E' would become part of the number.
    QCOMPARE(Read(m_dir / "tazlon").substr(0, 4), std::string("\x7F"
                                                              "ELF"));
    QVERIFY(Executable(m_dir / "tazlon"));
    for (const char* name : {"Engl.DCT", "Port.INI", "Span.DCT", "Fran.DCT", "TAZLON.TAG",
                             "SENDME.TXT", "help/tazlon.html"}) {
      // file_size throws when the file is missing, so this covers both absent and empty files.
      QVERIFY2(fs::file_size(m_dir / name) > 0, name);
    }
  }
};

// Supplies main() with a QApplication, which the dialogs and the window need. The .moc file after
// it is required because a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(SetupInstallTest)
#include "setup_install_test.moc"
