// The main window driven through its command numbers, offscreen, with the
// user played by a scripted Prompter and by handlers for the modal dialogs:
// opening packets, moving through them, closing with its questions, recovery,
// Delete and Rename, the menu and toolbar rules, help, the single running
// copy, dropped files; screenshots into the build tree.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "core/busy.h"
#include "core/commands.h"
#include "packet/bbs_profiles.h"
#include "packet/ui/packet_dialogs.h"
#include "packet/ui/select_dialogs.h"
#include "reply/rep_packet.h"
#include "reply/ui/header_dialog.h"
#include "search/ui/find_dialog.h"
#include "search/ui/search_progress_bar.h"
#include "shell/ui/help_window.h"
#include "shell/ui/main_window.h"
#include "shell/ui/single_instance.h"
#include "support/temp_dir.h"
#include "view/ui/header_panel.h"
#include "view/ui/message_view.h"

using namespace tazlon;
using tazlon::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Answers questions from a queue; a question nobody expected is noted and
// answered No/Cancel, so a flow never blocks.
class Script : public Prompter {
 public:
  std::deque<Answer> answers;
  // Questions answered the same way whenever they come (text prefix).
  std::vector<std::pair<std::string, Answer>> rules;
  std::vector<Box> boxes;
  std::vector<std::string> unexpected;

  Answer Show(const Box& box) override {
    boxes.push_back(box);
    if (box.buttons == Buttons::Ok) return Answer::Ok;
    for (const auto& [prefix, answer] : rules)
      if (box.text.rfind(prefix, 0) == 0) return answer;
    if (answers.empty()) {
      unexpected.push_back(box.text);
      return box.buttons == Buttons::OkCancel ? Answer::Cancel : Answer::No;
    }
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void pump() override {}
  bool Asked(const std::string& prefix) const {
    for (const auto& b : boxes)
      if (b.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::string Texts() const {
    std::string out;
    for (const auto& b : boxes) out += "[" + b.text + "]";
    return out;
  }
};

// Runs `act` on the next modal dialog that comes up (checked every 10 ms).
// Handlers still waiting at the end of a test are dropped.
std::vector<QPointer<QTimer>> g_waiting;
void OnNextModal(std::function<void(QDialog*)> act) {
  auto* timer = new QTimer;
  g_waiting.push_back(timer);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(d);
  });
  timer->start();
}
void DropWaitingHandlers() {
  for (auto& t : g_waiting) delete t.data();
  g_waiting.clear();
}
void AcceptNextModal() {
  OnNextModal([](QDialog* d) { d->accept(); });
}

void Shot(QWidget& w, const char* name) {
  QDir().mkpath(QStringLiteral(TAZLON_BINARY_DIR "/screenshots"));
  QVERIFY(
      w.grab().save(QStringLiteral(TAZLON_BINARY_DIR "/screenshots/") + QString::fromLatin1(name)));
}

const char* kSample = TAZLON_SOURCE_DIR "/resources/sample/TAZLON.QWK";

// Sample packet areas: 0 Main Board (4), 1 Tazlon Support (3), 2 ANSI Gallery
// (2), 3 Programmers (5), 4 Announcements (0), 5 and 6 (1 each), 7 Selected Msgs.
constexpr int kLastArea = 7;

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TempDir> m_root;
  Script m_script;
  std::unique_ptr<MainWindow> m_w;
  QTimer m_watchdog;
  bool m_stuck = false;

  fs::path Root() const { return m_root->path(); }
  PacketSession& session() { return m_w->session(); }

  void WriteIni(const std::string& extra) {
    fs::create_directories(Root() / "ini");
    std::ofstream ini(Root() / "ini" / "Tazlon.INI");
    ini << "[Tazlon]\nVersion=330\nDirWork=" << (Root() / "work").string()
        << "\nDirUp=" << (Root() / "up").string() << "\nDirSave=" << (Root() / "save").string()
        << "\nDirDn=" << (Root() / "dn").string() << "\nScrlBar=1\nToolbar=1\n"
        << extra;
  }
  void NewWindow() {
    m_w = std::make_unique<MainWindow>(&m_script);
    m_w->FitWindowToFont(true);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
  }
  // A copy of `from` in the download directory (a close may delete it).
  std::string Copy(const std::string& from, const std::string& name = {}) {
    fs::create_directories(Root() / "dn");
    const fs::path to = Root() / "dn" / (name.empty() ? fs::path(from).filename().string() : name);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to.string();
  }
  // Opens `path` as a drop or the command line does; Select Area takes the
  // area it offers.
  void OpenPath(const std::string& path) {
    AcceptNextModal();
    m_w->OpenFromPath(QString::fromStdString(path));
    QTRY_VERIFY(session().packetOpen());
    QTRY_VERIFY(!QApplication::activeModalWidget());
  }
  void Run(int command, int param = 0) { m_w->MAINWNDPROC(command, param); }
  // Closes the packet without keeping anything: no delete, no position.
  void CloseQuietly() {
    m_script.rules = {
        {"View NEWFILES?", Answer::No}, {"Delete ", Answer::No}, {"Save Position ", Answer::No}};
    Run(cmd::kClose);
    m_script.rules.clear();
    QVERIFY(!session().packetOpen());
  }

 private slots:
  void init() {
    m_root = std::make_unique<TempDir>();
    ::setenv("TAZLON_INI_DIR", (Root() / "ini").c_str(), 1);
    ::setenv("TAZLON_PROGRAM_DIR", (Root() / "prog").c_str(), 1);
    fs::create_directories(Root() / "prog");
    m_script = Script();
    m_script.rules = {{"View NEWFILES?", Answer::No}};
    WriteIni("AskDel=1\n");
    // A dialog nobody handles would stop the run: close it and fail.
    m_stuck = false;
    m_watchdog.setInterval(20000);
    m_watchdog.setSingleShot(true);
    QObject::disconnect(&m_watchdog, nullptr, nullptr, nullptr);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        m_stuck = true;
        w->close();
      }
    });
    m_watchdog.start();
  }
  void cleanup() {
    if (m_w) {
      // Whatever is open is left in the work directory, as after a crash.
      m_w->hide();
      m_w.reset();
    }
    m_watchdog.stop();
    DropWaitingHandlers();
    QVERIFY2(!m_stuck, "a dialog was left open");
    QVERIFY2(m_script.unexpected.empty(), m_script.Texts().c_str());
    m_root.reset();
  }

  // --- The date form taken from the desktop's locale --------------------------

  void dateFormFollowsTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("iDate");
    QTest::addColumn<QString>("sDate");
    // The C locale spells the month out ("d MMM yyyy"): keep the slash.
    QTest::newRow("C") << "C" << 1 << "/";
    QTest::newRow("en_US") << "en_US" << 0 << "/";
    QTest::newRow("de_DE") << "de_DE" << 1 << ".";
    QTest::newRow("sv_SE") << "sv_SE" << 2 << "-";
  }
  void dateFormFollowsTheLocale() {
    QFETCH(QString, locale);
    QFETCH(int, iDate);
    QFETCH(QString, sDate);
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const SystemIntl intl = IntlFromLocale();
    QLocale::setDefault(before);
    QCOMPARE(intl.iDate, iDate);
    QCOMPARE(QString::fromStdString(intl.sDate), sDate);
  }

  // --- Menus, keys, rules ----------------------------------------------------

  void menuBarHasTheTwelvePositionsAndLaterPartsStayGrayed() {
    NewWindow();
    QStringList titles;
    for (QAction* a : m_w->menuBar()->actions()) titles << a->text();
    QCOMPARE(titles.join(QLatin1Char(',')),
             QStringLiteral("&File,&Edit,&Msg,&View,&Reply,&Search,Se&t,&Make,&Info,&Config,"
                            "&Archive,&Help"));
    // Nothing open: Open enabled, Close and the packet's popups grayed.
    QVERIFY(m_w->action(cmd::kOpen)->isEnabled());
    QVERIFY(!m_w->action(cmd::kClose)->isEnabled());
    for (int position : {1, 2, 3, 4}) QVERIFY(!m_w->popup(position)->menuAction()->isEnabled());
    QVERIFY(!m_w->action(cmd::kInfo)->isEnabled());
    QCOMPARE(m_w->buttonStates()[0], kButtonEnabled);
    for (int i = 1; i < 18; ++i) QCOMPARE(m_w->buttonStates()[i], kButtonDisabled);

    OpenPath(Copy(kSample));
    QVERIFY(m_w->action(cmd::kClose)->isEnabled());
    QVERIFY(m_w->action(cmd::kNext)->isEnabled());
    QVERIFY(m_w->action(cmd::kInfo)->isEnabled());
    for (int position : {2, 3}) QVERIFY(m_w->popup(position)->menuAction()->isEnabled());
    // Commands whose work is not in this program yet stay grayed with a
    // packet open, and their keys do nothing.
    for (int c : {cmd::kTalk, cmd::kPlay}) {
      QVERIFY2(!m_w->CommandEnabled(c), qPrintable(QString::number(c)));
      if (QAction* a = m_w->action(c)) QVERIFY(!a->isEnabled());
    }
    QCOMPARE(m_w->buttonStates()[5], kButtonEnabled);   // forward
    QCOMPARE(m_w->buttonStates()[7], kButtonEnabled);   // reply
    QCOMPARE(m_w->buttonStates()[15], kButtonEnabled);  // next
    QCOMPARE(m_w->buttonStates()[10], kButtonEnabled);  // area list

    // A registered handler makes its item live, through the same dispatch.
    int ran = 0;
    m_w->RegisterCommand(cmd::kPrint, {[&ran](int) { ++ran; }, {}});
    QVERIFY(m_w->action(cmd::kPrint)->isEnabled());
    Run(cmd::kPrint);
    QCOMPARE(ran, 1);
    CloseQuietly();
  }

  void acceleratorKeysSendTheirCommands_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("command");
    const int none = Qt::NoModifier, pad = Qt::KeypadModifier;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << cmd::kNext;
    QTest::newRow("keypad +") << int(Qt::Key_Plus) << pad << cmd::kNext;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << cmd::kPrev;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << cmd::kPrev;
    QTest::newRow("keypad -") << int(Qt::Key_Minus) << pad << cmd::kPrev;
    QTest::newRow("Home") << int(Qt::Key_Home) << none << cmd::kTop;
    QTest::newRow("End") << int(Qt::Key_End) << none << cmd::kBottom;
    QTest::newRow("PageUp") << int(Qt::Key_PageUp) << none << cmd::kPageUp;
    QTest::newRow("PageDown") << int(Qt::Key_PageDown) << none << cmd::kPageDown;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << cmd::kLineUp;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << cmd::kLineDown;
    QTest::newRow("I") << int(Qt::Key_I) << none << cmd::kSelectMsg;
    QTest::newRow("Insert") << int(Qt::Key_Insert) << none << cmd::kSelectMsg;
    // Copy with nothing marked: grayed, so the key sends nothing.
    QTest::newRow("Ctrl+C (grayed)") << int(Qt::Key_C) << int(Qt::ControlModifier) << 0;
  }
  void acceleratorKeysSendTheirCommands() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, command);
    NewWindow();
    OpenPath(Copy(kSample));
    m_w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    QSignalSpy done(m_w.get(), &MainWindow::commandDone);
    QTest::keyClick(m_w.get(), static_cast<Qt::Key>(key),
                    static_cast<Qt::KeyboardModifiers>(modifiers));
    if (command == 0) {
      QTest::qWait(50);
      QCOMPARE(done.count(), 0);
    } else {
      QTRY_COMPARE(done.count(), 1);
      QCOMPARE(done.at(0).at(0).toInt(), command);
    }
    if (m_w->messageList()) m_w->messageList()->close();
    CloseQuietly();
  }

  // --- Opening packets ---------------------------------------------------------

  void opensEveryTestDataPacketAndTheSample_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("sample") << QString::fromLatin1(kSample)
                            << QStringLiteral("Tazlon - Tazlon Sample BBS");
    const QDir samples(QString::fromStdString((test::TestDataDir() / "qwk-samples").string()));
    const QStringList names = samples.entryList({QStringLiteral("*.QWK")}, QDir::Files);
    for (const QString& name : names)
      QTest::newRow(qPrintable(name)) << samples.filePath(name) << QString();
    QVERIFY2(names.size() >= 5, qPrintable(samples.path()));  // last: the rows above still run
  }
  void opensEveryTestDataPacketAndTheSample() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    NewWindow();
    OpenPath(Copy(path.toStdString()));
    QVERIFY(m_w->windowTitle().startsWith(QStringLiteral("Tazlon - ")));
    if (!title.isEmpty()) QCOMPARE(m_w->windowTitle(), title);
    const bool hasMessages = session().tables().MessageCount() > 0;
    if (hasMessages) {
      QVERIFY(session().shownMessage() >= 0);
      QVERIFY(m_w->headerPanel()->hasFields());
    }
    QVERIFY(fs::exists(Root() / "work" / "FLAG.OK"));
    CloseQuietly();
    QCOMPARE(m_w->windowTitle(), QStringLiteral("Tazlon"));
    QVERIFY(!m_w->headerPanel()->hasFields());
    QVERIFY(!fs::exists(Root() / "work" / "FLAG.OK"));
    if (hasMessages) QVERIFY2(m_script.Asked("Save Position "), m_script.Texts().c_str());
  }

  void theOutsideUnpackerIsWaitedForByTheTimer() {
    const std::string missing = test::MissingPrograms({"unzip"});
    QVERIFY2(missing.empty(), missing.c_str());
    WriteIni("InZip=0\n");
    fs::copy_file(TAZLON_BINARY_DIR "/src/shell/ui/zedizuro.pif", Root() / "prog" / "zedizuro.pif");
    NewWindow();
    AcceptNextModal();
    m_w->OpenFromPath(QString::fromStdString(Copy(kSample)));
    QCOMPARE(session().waitState(), WaitState::Unpack);
    auto* wait = m_w->findChild<QDialog*>(QStringLiteral("wait"));
    QVERIFY(wait && wait->isVisible());
    QVERIFY(!m_w->CommandEnabled(cmd::kOpen));  // nothing new starts meanwhile
    // The one-second tick sees the unpacker end and posts 91.
    QTRY_VERIFY_WITH_TIMEOUT(session().packetOpen(), 10000);
    QCOMPARE(session().tables().MessageCount(), 16);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    CloseQuietly();
  }

  void nextAndPreviousCrossAreasAndAskBeforeRereading() {
    NewWindow();
    OpenPath(Copy(kSample));
    session().SetPosition(0, 3);
    session().ShowCurrent();
    Run(cmd::kNext);
    QCOMPARE(std::pair(session().area(), session().position()), std::pair(1, 0));
    Run(cmd::kPrev);
    QCOMPARE(std::pair(session().area(), session().position()), std::pair(0, 3));
    // Before the first message: stays.
    session().SetPosition(0, 0);
    Run(cmd::kPrev);
    QCOMPARE(std::pair(session().area(), session().position()), std::pair(0, 0));

    // Everything read: after the last message the reader asks first.
    for (int m = 0; m < session().tables().MessageCount(); ++m) session().MarkRead(m);
    const int lastPos = session().tables().areas[kLastArea].count - 1;
    session().SetPosition(kLastArea, lastPos);
    m_script.answers = {Answer::Cancel};
    Run(cmd::kNext);
    QVERIFY(m_script.Asked("Reread Messages?"));
    QCOMPARE(std::pair(session().area(), session().position()), std::pair(kLastArea, lastPos));
    QCOMPARE(session().shownMessage(), MessageAt(session().tables(), kLastArea, lastPos));
    m_script.answers = {Answer::Ok};
    Run(cmd::kNext);
    QCOMPARE(std::pair(session().area(), session().position()), std::pair(0, 0));
    CloseQuietly();
  }

  void spaceAtTheEndOfAMessageGoesToTheNextUnread() {
    NewWindow();
    OpenPath(Copy(kSample));
    session().SetPosition(0, 0);
    session().ShowCurrent();
    session().MarkRead(MessageAt(session().tables(), 0, 1));
    int expected = 2;
    while (expected < session().tables().areas[0].count &&
           BitmapTest(session().tables().readBitmap, MessageAt(session().tables(), 0, expected)))
      ++expected;
    QVERIFY(expected < session().tables().areas[0].count);
    // Space pages down; on the last page it moves on, past the read message.
    for (int i = 0; i < 60 && session().position() == 0; ++i) {
      QTest::keyClick(m_w.get(), Qt::Key_Space);
      QCoreApplication::processEvents();
    }
    QTRY_COMPARE(std::pair(session().area(), session().position()), std::pair(0, expected));
    CloseQuietly();
  }

  void closeSavesThePositionAndReopeningComesBackToIt() {
    NewWindow();
    const std::string packet = Copy(kSample);
    OpenPath(packet);
    session().SetPosition(1, 2);
    session().ShowCurrent();
    Run(cmd::kPrev);
    std::vector<bool> read;
    for (int m = 0; m < session().tables().MessageCount(); ++m)
      read.push_back(BitmapTest(session().tables().readBitmap, m));
    m_script.answers = {Answer::Yes};
    Run(cmd::kClose);
    QVERIFY(m_script.Asked("Save Position Tazlon Sample BBS ?"));
    QVERIFY(!session().packetOpen());
    // Reopened from the recently-used list: no area list, the same message.
    QCOMPARE(QString::fromStdString(m_w->settings().lru.at(0)), QString::fromStdString(packet));
    Run(cmd::kLruFirst);
    QVERIFY(session().packetOpen());
    QVERIFY(session().positionRestored());
    QCOMPARE(std::pair(session().area(), session().position()), std::pair(1, 1));
    QCOMPARE(session().shownMessage(), MessageAt(session().tables(), 1, 1));
    for (int m = 0; m < session().tables().MessageCount(); ++m)
      QCOMPARE(BitmapTest(session().tables().readBitmap, m), read[static_cast<std::size_t>(m)]);
    CloseQuietly();
  }

  void aPacketLeftInTheWorkDirectoryIsOfferedForRecovery() {
    NewWindow();
    const std::string first = Copy(kSample);
    OpenPath(first);
    m_w.reset();  // the program dies with the packet open: FLAG.OK stays
    QVERIFY(fs::exists(Root() / "work" / "FLAG.OK"));

    NewWindow();
    m_script.answers = {Answer::Yes};
    OpenPath(Copy((test::TestDataDir() / "qwk-samples/DEMO1.QWK").string()));
    QVERIFY(m_script.Asked("Packet " + first + " at work area\nDate: "));
    QCOMPARE(session().currentPacket(), first);
    QCOMPARE(m_w->windowTitle(), QStringLiteral("Tazlon - Tazlon Sample BBS"));
    CloseQuietly();
  }

  void openingASecondPacketClosesTheFirstAndCancelKeepsIt() {
    NewWindow();
    const std::string first = Copy(kSample);
    const std::string second = Copy((test::TestDataDir() / "qwk-samples/MULTICNF.QWK").string());
    OpenPath(first);
    m_script.answers = {Answer::Cancel};
    m_w->OpenFromPath(QString::fromStdString(second));
    QVERIFY(m_script.Asked("Save Position "));
    QCOMPARE(session().currentPacket(), first);
    QVERIFY(session().packetOpen());
    QCOMPARE(m_w->windowTitle(), QStringLiteral("Tazlon - Tazlon Sample BBS"));

    m_script.boxes.clear();
    m_script.answers = {Answer::No};
    AcceptNextModal();
    m_w->OpenFromPath(QString::fromStdString(second));
    QVERIFY(m_script.Asked("Save Position Tazlon Sample BBS ?"));
    QTRY_COMPARE(session().currentPacket(), second);
    QVERIFY(session().packetOpen());
    QVERIFY(m_w->windowTitle() != QStringLiteral("Tazlon - Tazlon Sample BBS"));
    // The first board was written to the board list on its close.
    QVERIFY(!session().knownBoards().empty());
    CloseQuietly();
  }

  // The round trip of an offline reader: replies written in the reader leave
  // as a reply packet in the up directory at the close, and come back at the
  // next open of the same board's packet.
  void repliesLeaveAsAReplyPacketAndComeBackAtTheNextOpen() {
    const std::string missing = test::MissingPrograms({"unzip"});
    QVERIFY2(missing.empty(), missing.c_str());
    // The user's own editor: adds a line to the text it is given (last argument).
    const fs::path editor = Root() / "my editor.sh";
    {
      std::ofstream script(editor);
      script << "#!/bin/sh\nfor f; do :; done\nprintf 'Round trip line\\n' >> \"$f\"\n";
    }
    fs::permissions(editor, fs::perms::owner_all);
    WriteIni("AskDel=1\nUseEditor=0\nEditor='" + editor.string() + "'\n");
    NewWindow();
    const std::string packet = Copy(kSample);
    OpenPath(packet);
    const std::string board = session().bbsId();

    // A reply to the message shown, then a new private message in another area.
    session().SetPosition(0, 0);
    session().ShowCurrent();
    QwkHeader answered;
    std::string ignored;
    FetchMessage(session().tables(), session().shownMessage(), answered, ignored);
    OnNextModal([](QDialog* d) { qobject_cast<HeaderDialog*>(d)->okButton()->click(); });
    Run(cmd::kReplyQuote);
    QTRY_COMPARE(session().replyCount(), 1);
    session().SetPosition(1, 0);
    session().ShowCurrent();
    OnNextModal([](QDialog* d) {
      auto* h = qobject_cast<HeaderDialog*>(d);
      h->toBox()->setCurrentText(QStringLiteral("NORA QUILL"));
      h->subjectField()->setText(QStringLiteral("Support question"));
      h->privateBox()->setChecked(true);
      h->okButton()->click();
    });
    Run(cmd::kEnterMsg);
    QTRY_COMPARE(session().replyCount(), 2);
    const int otherConference = session().tables().areas.at(1).conference;

    CloseQuietly();
    const fs::path rep = Root() / "up" / (board + ".REP");
    QVERIFY(fs::exists(rep));
    QCOMPARE(test::RunCommand("unzip -tqq " + test::Quoted(rep)), 0);
    const ReplyListing listing = ListRepFile(rep);
    QVERIFY(listing.damage.empty());
    QCOMPARE(listing.replies.size(), std::size_t{2});
    const ListedReply& first = listing.replies[0];
    QCOMPARE(first.to, answered.FieldTrimmed(qwk::kFromOffset, qwk::kNameWidth));
    QCOMPARE(first.reference, answered.FieldTrimmed(qwk::kNumberOffset, qwk::kNumberWidth));
    QVERIFY(!first.isPrivate);
    const ListedReply& second = listing.replies[1];
    QCOMPARE(second.to, std::string("NORA QUILL"));
    QCOMPARE(second.subject, std::string("Support question"));
    QVERIFY(second.isPrivate);
    QCOMPARE(static_cast<int>(second.conference), otherConference);

    // The next open of the board's packet takes the replies back. The new
    // packet is newer than the reply packet (as a download after an upload
    // is), so the reader asks about the old one first: keep it.
    const std::string next = Copy(kSample);
    fs::last_write_time(next, fs::last_write_time(rep) + std::chrono::minutes(2));
    m_script.rules.push_back({"\"Old file " + board + ".REP found ", Answer::No});
    OpenPath(next);
    QVERIFY(m_script.Asked("\"Old file "));
    QCOMPARE(session().replyCount(), 2);
    CloseQuietly();
    QCOMPARE(ListRepFile(rep).replies.size(), std::size_t{2});
  }

  // Search: a match only in a header field shows the message with nothing
  // highlighted; a match in the text is highlighted, and Find Next goes on
  // through the later areas; at the end the bar is full, the beep sounds and
  // "Done" is the default button with the focus.
  void searchShowsEachMatchAndEndsOnDone() {
    NewWindow();
    OpenPath(Copy(kSample));
    Run(cmd::kSearch);
    auto* find = m_w->findChild<FindDialog*>();
    QVERIFY(find && find->isVisible());
    QVERIFY(!m_w->CommandEnabled(cmd::kSearch));
    int beeps = 0;
    find->onBeep = [&beeps] { ++beeps; };
    auto* view = static_cast<MessageView*>(m_w->messageView());
    auto highlighted = [view] {
      for (const LayoutLine& line : view->model().layout().lines)
        if (line.highlightColumn() >= 0) return true;
      return false;
    };
    auto shown = [this] {
      QwkHeader h;
      std::string text;
      FetchMessage(session().tables(), session().shownMessage(), h, text);
      return h;
    };

    find->textField()->setText(QStringLiteral("marlowe"));
    find->findNextButton()->click();
    QCOMPARE(shown().FieldTrimmed(qwk::kToOffset, qwk::kNameWidth), std::string("ALEX MARLOWE"));
    QVERIFY(!highlighted());

    find->textField()->setText(QStringLiteral("packet"));
    std::vector<int> areas;
    for (int i = 0; i < 40 && find->progressBar()->value() < 100; ++i) {
      find->findNextButton()->click();
      if (find->progressBar()->value() == 100) break;
      QVERIFY(highlighted());
      areas.push_back(session().area());
    }
    QVERIFY(areas.size() >= 3);
    QVERIFY(std::is_sorted(areas.begin(), areas.end()));
    QVERIFY(areas.front() < areas.back());
    QCOMPARE(find->progressBar()->value(), 100);
    QCOMPARE(beeps, 1);
    QVERIFY(find->doneButton()->isDefault());
    QCOMPARE(find->focusWidget(), static_cast<QWidget*>(find->doneButton()));

    // Next, Archive and the rest act on the message the search showed.
    const int hitArea = areas.back();
    QCOMPARE(session().area(), hitArea);
    find->doneButton()->click();
    QTRY_VERIFY(m_w->CommandEnabled(cmd::kSearch));
    CloseQuietly();
  }

  void closingTheWindowClosesThePacketFirst() {
    NewWindow();
    const std::string packet = Copy(kSample);
    OpenPath(packet);
    {
      // A long operation runs: the window stays, nothing is asked.
      BusyGuard busy;
      QVERIFY(!m_w->close());
      QVERIFY(m_script.Asked("Can't Exit\nBackground Task..."));
      QVERIFY(session().packetOpen());
    }
    // Cancel at "Save Position" keeps the window and the packet.
    m_script.answers = {Answer::Cancel};
    QVERIFY(!m_w->close());
    QVERIFY(m_script.Asked("Save Position "));
    QVERIFY(m_w->isVisible() && session().packetOpen());
    // No: the packet is closed, the window goes, the recently used list is kept.
    m_script.answers = {Answer::No};
    QVERIFY(m_w->close());
    QVERIFY(!session().packetOpen());
    QCOMPARE(GlobalIni().GetString(kLruSection, "1", "", 128), packet);
  }

  void droppedFileOpensThePacket() {
    NewWindow();
    const std::string packet = Copy(kSample);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(packet))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_w.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    AcceptNextModal();
    QApplication::sendEvent(m_w.get(), &drop);
    QTRY_VERIFY(session().packetOpen());
    QCOMPARE(session().currentPacket(), packet);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    CloseQuietly();
  }

  void viewMenuNewfilesAndMakeAfterTheBoardIsKnown() {
    NewWindow();
    OpenPath(Copy(kSample));
    // The packet's text files join the View menu; each shows in the view.
    QVERIFY(m_w->popup(3)->actions().size() > 1);
    QVERIFY(m_w->action(cmd::kViewFileFirst));
    auto* view = qobject_cast<MessageView*>(m_w->messageView());
    Run(cmd::kViewFileFirst);
    QVERIFY(!view->model().text().empty());
    // Save Newfiles appends the whole list to <BBSID>.NEW in DirSave.
    QVERIFY(m_w->CommandEnabled(cmd::kSaveNewfiles));
    Run(cmd::kSaveNewfiles);
    const auto saved = test::ReadFileBytes(Root() / "save" / "SAMPLE.NEW");
    QCOMPARE(saved, test::ReadFileBytes(Root() / "work" / "NEWFILES.DAT"));
    QVERIFY(!m_w->CommandEnabled(cmd::kSaveNewfiles));
    QVERIFY(!m_w->CommandEnabled(cmd::kMake));  // a packet is open
    CloseQuietly();

    // The board is known now: Make starts replies without a packet.
    QVERIFY(m_w->CommandEnabled(cmd::kMake));
    OnNextModal([](QDialog* d) {
      auto* list = d->findChild<QListWidget*>();
      QVERIFY(list && list->count() == 1);
      list->setCurrentRow(0);
      d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    Run(cmd::kMake);
    QVERIFY(session().replyOnly());
    QCOMPARE(m_w->windowTitle(), QStringLiteral("Tazlon - .REP to SAMPLE"));
    QCOMPARE(m_w->helpContext(), help::kMake);
    QVERIFY(m_w->CommandEnabled(cmd::kClose));
    QVERIFY(!m_w->CommandEnabled(cmd::kNext));
    Run(cmd::kClose);
    QVERIFY(!session().replyOnly());
    QCOMPARE(m_w->windowTitle(), QStringLiteral("Tazlon"));
  }

  // --- Delete and Rename ---------------------------------------------------------

  void deleteAndRenameProposeWhatTheUserExpects() {
    NewWindow();
    const std::string packet = Copy(kSample, "MYBBS.QWK");
    QString proposal, shownOld;
    auto choose = [](QDialog* d) {
      auto* f = qobject_cast<PacketFileDialog*>(d);
      QVERIFY(f);
      QCOMPARE(f->list()->topLevelItemCount(), 1);
      QVERIFY(f->list()->topLevelItem(0)->text(0).startsWith(QStringLiteral("mybbs.qwk")));
      f->list()->setCurrentItem(f->list()->topLevelItem(0));
      QTest::keyClick(f, Qt::Key_Return);
    };
    // Rename: the dialog proposes MY + today (yymmdd) + .QWK; Cancel keeps it.
    OnNextModal([&](QDialog* d) {
      choose(d);
      OnNextModal([&](QDialog* r) {
        auto* rd = qobject_cast<RenameDialog*>(r);
        QVERIFY(rd);
        proposal = rd->field229()->text();
        r->reject();
      });
    });
    Run(cmd::kRename);
    const std::regex expected(".*/dn/MY[0-9]{6}\\.QWK");
    QVERIFY2(std::regex_match(proposal.toStdString(), expected), qPrintable(proposal));
    QCOMPARE(proposal.toStdString(), (Root() / "dn" / ("MY" + TodayYymmdd() + ".QWK")).string());
    QVERIFY(fs::exists(packet));

    // OK renames to the proposal.
    OnNextModal([&](QDialog* d) {
      choose(d);
      OnNextModal([](QDialog* r) { r->accept(); });
    });
    Run(cmd::kRename);
    QVERIFY(!fs::exists(packet));
    const fs::path renamed = Root() / "dn" / ("MY" + TodayYymmdd() + ".QWK");
    QVERIFY(fs::exists(renamed));

    // Delete asks first; No keeps the file, Yes deletes it.
    m_script.answers = {Answer::No};
    OnNextModal([](QDialog* d) {
      auto* f = qobject_cast<PacketFileDialog*>(d);
      f->list()->setCurrentItem(f->list()->topLevelItem(0));
      QTest::keyClick(f, Qt::Key_Return);
    });
    Run(cmd::kDelete);
    QVERIFY(m_script.Asked("Delete " + renamed.string() + " ?"));
    QVERIFY(fs::exists(renamed));
    m_script.answers = {Answer::Yes};
    OnNextModal([](QDialog* d) {
      auto* f = qobject_cast<PacketFileDialog*>(d);
      f->list()->setCurrentItem(f->list()->topLevelItem(0));
      QTest::keyClick(f, Qt::Key_Return);
    });
    Run(cmd::kDelete);
    QVERIFY(!fs::exists(renamed));
  }

  // --- Edit menu and Save Clipboard ---------------------------------------------

  void editCommandsFillTheClipboardAndSaveClipboardWritesAClipFile() {
    NewWindow();
    OpenPath(Copy(kSample));
    session().SetPosition(0, 0);
    session().ShowCurrent();
    QVERIFY(m_w->CommandEnabled(cmd::kMarkText));
    QVERIFY(!m_w->CommandEnabled(cmd::kCopy));  // nothing marked yet
    QVERIFY(!m_w->CommandEnabled(cmd::kSaveClipClp));
    auto* view = qobject_cast<MessageView*>(m_w->messageView());
    Run(cmd::kMarkText);
    QVERIFY(view->markingMode());
    view->setMarkedRange(CellRange{0, 0, 0, 5});  // "Hello"
    m_w->UpdateMenus();
    QVERIFY(m_w->CommandEnabled(cmd::kCopy));
    QVERIFY(!m_w->CommandEnabled(cmd::kMarkText));
    Run(cmd::kCopy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Hello"));
    Run(cmd::kAppendAll);
    const QString clip = QApplication::clipboard()->text();
    QVERIFY(clip.startsWith(QStringLiteral("Hello")));
    QVERIFY(clip.contains(QStringLiteral("Hello everyone,")));
    QVERIFY(m_w->CommandEnabled(cmd::kSaveClipClp));

    // As .CLP: the file holds one text item behind a 93-byte header.
    fs::create_directories(Root() / "save");
    const fs::path file = Root() / "save" / "MSG.CLP";
    OnNextModal([&file](QDialog* d) {
      QCOMPARE(d->windowTitle(), QStringLiteral("Save Clipboard"));
      auto* f = qobject_cast<QFileDialog*>(d);
      QVERIFY(f);
      QCOMPARE(f->directory().absolutePath(), QString::fromStdString(file.parent_path().string()));
      // The name is typed into the name field: selectFile() leaves the field
      // alone once it has the focus, which arrives at its own time.
      auto* name = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(QString::fromStdString(file.filename().string()));
      // Closed as OK without the dialog's own checks, which read the
      // directory in a thread of their own and can stall on a loaded machine.
      static_cast<QDialog*>(f)->done(QDialog::Accepted);
    });
    Run(cmd::kSaveClipClp);
    const std::string bytes = test::ReadFileBytes(file);
    QCOMPARE(bytes.size(), std::size_t(93) + clip.toUtf8().size());  // ASCII text
    QCOMPARE(bytes.substr(0, 10), std::string("\x50\xC3\x01\x00\x01\x00", 6) +
                                      std::string(1, static_cast<char>(clip.size())) +
                                      std::string(1, static_cast<char>(clip.size() >> 8)) +
                                      std::string("\0\0", 2));
    QCOMPARE(bytes.substr(10, 4), std::string("\x5D\0\0\0", 4));
    QCOMPARE(bytes.substr(93), clip.toStdString());
    // The clipboard is emptied and the command grays.
    QVERIFY(QApplication::clipboard()->text().isEmpty());
    QVERIFY(!m_w->CommandEnabled(cmd::kSaveClipClp));
    CloseQuietly();
  }

  // --- Start-up ------------------------------------------------------------------

  void firstStartOpensDirectoriesThenNeverAgain() {
    {
      std::ofstream ini(Root() / "ini" / "Tazlon.INI");  // a fresh settings file
      ini << "";
    }
    NewWindow();
    // Directories, then Reply options, then Options, each once; the last two
    // cancelled.
    QStringList seen;
    std::function<void(QDialog*)> take = [&seen, &take](QDialog* d) {
      seen << QString::fromLatin1(d->metaObject()->className());
      if (seen.size() < 3) OnNextModal(take);
      if (seen.size() == 1) {
        d->accept();
      } else {
        d->reject();
      }
    };
    OnNextModal(take);
    m_w->StartUp(QString());
    QCOMPARE(seen, (QStringList{QStringLiteral("tazlon::DirectoriesDialog"),
                                QStringLiteral("tazlon::ReplyOptionsDialog"),
                                QStringLiteral("tazlon::OptionsDialog")}));
    ProfileFile ini = GlobalIni();
    QCOMPARE(ini.GetString(kMainSection, "DirAtac"), (Root() / "prog" / "ATA").string());
    QCOMPARE(ini.GetInt(kMainSection, "Version", 0), 330);
    QCOMPARE(QString::fromStdString(ini.GetString(kMainSection, "NoSort", "", 64)),
             QStringLiteral("RE: !RE:!(R)!"));
    // The work directory sits in the program directory and exists.
    QVERIFY(fs::is_directory(Root() / "prog" / "TAZWRK"));

    m_w.reset();
    NewWindow();
    m_w->StartUp(QString());  // a dialog would have run inside
    QVERIFY(!QApplication::activeModalWidget());
  }

  void commandLinePacketIsOpenedAfterStart() {
    NewWindow();
    const std::string packet = Copy(kSample);
    AcceptNextModal();
    m_w->StartUp(QString::fromStdString(packet));
    QTRY_VERIFY(session().packetOpen());
    QCOMPARE(session().currentPacket(), packet);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    CloseQuietly();
  }

  void aSecondStartHandsItsPacketToTheFirst() {
    const QString name = InstanceName(QString::fromStdString((Root() / "ini").string()));
    SingleInstance second(name);
    QVERIFY(!second.HandOver(QStringLiteral("/nowhere/A.QWK")));  // nobody listens yet
    SingleInstance first(name);
    QVERIFY(first.Listen());
    QSignalSpy activated(&first, &SingleInstance::activated);
    QVERIFY(second.HandOver(QStringLiteral("/home/u/dn/BOARD.QWK")));
    QTRY_COMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("/home/u/dn/BOARD.QWK"));
  }

  // --- Help ------------------------------------------------------------------------

  void f1InADialogOpensHelpAtItsTopic() {
    NewWindow();
    OpenPath(Copy(kSample));
    OnNextModal([](QDialog* d) {
      QTest::keyClick(d, Qt::Key_F1);
      d->reject();
    });
    Run(cmd::kSelectArea);
    QVERIFY(m_w->helpWindow());
    QTRY_VERIFY(m_w->helpWindow()->isVisible());
    QCOMPARE(m_w->helpWindow()->source().fragment(), QStringLiteral("503"));
    m_w->helpWindow()->close();
    // F1 in an open menu: the topic of that menu (501 + its position).
    QMenu* msg = m_w->popup(2);
    msg->popup(m_w->mapToGlobal(QPoint(40, 20)));
    QTRY_VERIFY(QApplication::activePopupWidget() == msg);
    QCOMPARE(m_w->helpContext(), 503);
    QMenu* config = m_w->popup(9);
    msg->close();
    config->popup(m_w->mapToGlobal(QPoint(40, 20)));
    QTRY_VERIFY(QApplication::activePopupWidget() == config);
    QTest::keyClick(config, Qt::Key_F1);
    QTRY_VERIFY(m_w->helpWindow()->isVisible());
    QCOMPARE(m_w->helpWindow()->source().fragment(), QStringLiteral("510"));
    QVERIFY(!config->isVisible());
    m_w->helpWindow()->close();
    CloseQuietly();
  }

  void helpPagesHaveAnAnchorForEveryContext() {
    QFile page(QStringLiteral(":/help/tazlon.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    for (int c : {help::kLists, help::kMake, help::kOpen, help::kDelete, help::kRename,
                  help::kDirectories, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512})
      QVERIFY2(html.contains(QStringLiteral("name=\"%1\"").arg(c)), qPrintable(QString::number(c)));
  }

  // --- Toolbar and layout -------------------------------------------------------

  void fixedToolbarPushesTheViewDownAndSendsOnlyOnRelease() {
    NewWindow();
    ToolbarWidget* bar = m_w->toolbar();
    QVERIFY(bar && bar->fixedStyle());
    QCOMPARE(bar->geometry(), QRect(0, 84, 612, 34));
    QCOMPARE(m_w->viewGeometry().top(), 120);
    QVERIFY(m_w->scrollBar());
    QCOMPARE(m_w->scrollBar()->width(), 20);

    QSignalSpy sent(bar, &ToolbarWidget::command);
    // Pressed on Open, released over Close: the button pops up, nothing is sent.
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->CellRect(0).center());
    QCOMPARE(m_w->buttonStates()[0], kButtonPressed);
    Shot(*bar, "toolbar-fixed-pressed.png");
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->CellRect(1).center());
    QCOMPARE(m_w->buttonStates()[0], kButtonEnabled);
    QTest::qWait(20);
    QCOMPARE(sent.count(), 0);
    // A disabled button cannot be pressed.
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->CellRect(15).center());
    QCOMPARE(m_w->buttonStates()[15], kButtonDisabled);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->CellRect(15).center());
    QTest::qWait(20);
    QCOMPARE(sent.count(), 0);
    // A click on Open sends 21: the packet dialog comes up.
    QString title;
    OnNextModal([&title](QDialog* d) {
      title = d->windowTitle();
      d->reject();
    });
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->CellRect(0).center());
    QTRY_COMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toInt(), cmd::kOpen);
    QTRY_COMPARE(title, QStringLiteral("Open QWK"));

    // Command 54 removes it: the view moves back up; the choice is stored.
    Run(cmd::kToolbar);
    QVERIFY(!m_w->toolbar());
    QCOMPARE(m_w->viewGeometry().top(), 84);
    QCOMPARE(GlobalIni().GetInt(kMainSection, "Toolbar", 1), 0);
    Run(cmd::kToolbar);
    QCOMPARE(m_w->viewGeometry().top(), 120);
    // Command 104 removes the scroll bar: the view takes its width.
    const int width = m_w->viewGeometry().width();
    Run(cmd::kScrollbar);
    QVERIFY(!m_w->scrollBar());
    QCOMPARE(m_w->viewGeometry().width(), width + 20);
    QCOMPARE(GlobalIni().GetInt(kMainSection, "ScrlBar", 1), 0);
  }

  void movableToolbarIsASmallWindowOfThreeRows() {
    WriteIni("Barfix=0\nToolPos=40,50\n");
    NewWindow();
    ToolbarWidget* bar = m_w->toolbar();
    QVERIFY(bar && !bar->fixedStyle());
    QVERIFY(bar->isWindow());
    QCOMPARE(bar->size(), QSize(204, 102));
    QCOMPARE(bar->CellRect(17), QRect(170, 68, 34, 34));
    QCOMPARE(m_w->viewGeometry().top(), 84);
    QCOMPARE(bar->windowTitle(), QStringLiteral("Tazlon"));
  }

  void fontSizeFitsTheWindowToEightyColumns() {
    NewWindow();
    Run(cmd::kFontLarge);
    QCOMPARE(m_w->settings().viewFont, 24);
    QVERIFY(m_w->action(cmd::kFontLarge)->isChecked());
    QVERIFY(!m_w->action(cmd::kFontSmall)->isChecked());
    auto* view = qobject_cast<MessageView*>(m_w->messageView());
    const QSize cell = view->cellSize();
    QCOMPARE(m_w->viewGeometry().size(), QSize(80 * cell.width() + 2, 15 * cell.height() + 2));
    // "Size" holds the view's size for the next start.
    const std::string size = GlobalIni().GetString(kMainSection, "Size", "", 32);
    QVERIFY(!size.empty());
  }

  // --- Screenshots -------------------------------------------------------------

  void screenshotsOfTheMainWindowWithAMessage() {
    NewWindow();
    Shot(*m_w, "main-window-empty.png");
    OpenPath(Copy(kSample));
    session().SetPosition(0, 0);
    session().ShowCurrent();
    QApplication::processEvents();
    Shot(*m_w, "main-window-fixed-toolbar.png");
    Run(cmd::kToolbar);
    m_w->settings().barfix = 0;
    Run(cmd::kToolbar);
    QVERIFY(m_w->toolbar() && !m_w->toolbar()->fixedStyle());
    QApplication::processEvents();
    Shot(*m_w, "main-window-movable-toolbar.png");
    Shot(*m_w->toolbar(), "toolbar-movable.png");
    CloseQuietly();
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  MainWindowTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "main_window_test.moc"
