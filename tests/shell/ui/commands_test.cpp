// The command table at work in the main window, offscreen: every menu item,
// key and toolbar tooltip comes from the table; the page buttons follow the
// text; a second packet cannot start opening while one is being unpacked
// or opened.
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/busy.h"
#include "core/command_table.h"
#include "core/commands.h"
#include "shell/ui/main_window.h"
#include "support/temp_dir.h"
#include "view/ui/message_view.h"

using namespace tazlon;
namespace fs = std::filesystem;

namespace {

const char* kSample = TAZLON_SOURCE_DIR "/resources/sample/TAZLON.QWK";

// Records every box; answers the close's questions No, anything else No or
// Cancel (and notes it). pump() lets queued events in, as the real one does.
class Script : public Prompter {
 public:
  std::vector<Box> boxes;
  std::vector<std::string> unexpected;
  Answer Show(const Box& box) override {
    boxes.push_back(box);
    if (box.buttons == Buttons::Ok) return Answer::Ok;
    for (const char* known : {"View NEWFILES?", "Save Position ", "Delete "})
      if (box.text.rfind(known, 0) == 0) return Answer::No;
    unexpected.push_back(box.text);
    return box.buttons == Buttons::OkCancel ? Answer::Cancel : Answer::No;
  }
  void pump() override { QCoreApplication::processEvents(); }
  int Count(const std::string& text) const {
    int n = 0;
    for (const Box& b : boxes) n += b.text == text ? 1 : 0;
    return n;
  }
};

// Runs `act` on the next modal dialog that comes up.
void OnNextModal(std::function<void(QDialog*)> act) {
  auto* timer = new QTimer(qApp);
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

const MenuInfo* MenuNamed(const QString& name) {
  for (const MenuInfo& m : Menus())
    if (name == QLatin1String(m.name)) return &m;
  return nullptr;
}

QKeySequence Portable(const char* key) {
  return QKeySequence::fromString(QString::fromLatin1(key), QKeySequence::PortableText);
}

constexpr const char* kRefused = "Can't Open\nBackground Task...";

}  // namespace

class CommandsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::TempDir> m_root;
  Script m_script;
  std::unique_ptr<MainWindow> m_w;
  QTimer m_watchdog;

  fs::path Root() const { return m_root->path(); }
  PacketSession& session() { return m_w->session(); }
  void NewWindow() {
    m_w = std::make_unique<MainWindow>(&m_script);
    m_w->FitWindowToFont(true);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
  }
  std::string Copy(const std::string& from, const std::string& name) {
    fs::create_directories(Root() / "dn");
    const fs::path to = Root() / "dn" / name;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to.string();
  }
  void OpenSample() {
    OnNextModal([](QDialog* d) { d->accept(); });  // Select Area: the area offered
    m_w->OpenFromPath(QString::fromStdString(Copy(kSample, "TAZLON.QWK")));
    QTRY_VERIFY(session().packetOpen());
    QTRY_VERIFY(!QApplication::activeModalWidget());
  }
  void CloseQuietly() {
    m_w->MAINWNDPROC(cmd::kClose);
    QVERIFY(!session().packetOpen());
  }

 private slots:
  void init() {
    m_root = std::make_unique<test::TempDir>();
    ::setenv("TAZLON_INI_DIR", (Root() / "ini").c_str(), 1);
    ::setenv("TAZLON_PROGRAM_DIR", (Root() / "prog").c_str(), 1);
    fs::create_directories(Root() / "prog");
    fs::create_directories(Root() / "ini");
    std::ofstream ini(Root() / "ini" / "Tazlon.INI");
    ini << "[Tazlon]\nVersion=330\nDirWork=" << (Root() / "work").string()
        << "\nDirUp=" << (Root() / "up").string() << "\nDirSave=" << (Root() / "save").string()
        << "\nDirDn=" << (Root() / "dn").string() << "\nToolbar=1\nAskDel=1\n";
    ini.close();
    m_script = Script();
    // A dialog nobody handles would stop the run: close it (the test fails).
    m_watchdog.setInterval(10000);
    m_watchdog.setSingleShot(true);
    QObject::disconnect(&m_watchdog, nullptr, nullptr, nullptr);
    connect(&m_watchdog, &QTimer::timeout, this, [] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        qWarning("a dialog was left open");
        w->close();
      }
    });
    m_watchdog.start();
  }
  void cleanup() {
    m_w.reset();
    m_watchdog.stop();
    std::string asked;
    for (const std::string& text : m_script.unexpected) asked += "[" + text + "]";
    QVERIFY2(m_script.unexpected.empty(), asked.c_str());
    m_root.reset();
  }

  // --- Everything the user can reach comes from the table -------------------

  void everyMenuItemComesFromTheTable() {
    NewWindow();
    std::set<int> seen;
    std::set<std::string> popups;
    std::function<void(const QList<QAction*>&, Menu)> walk = [&](const QList<QAction*>& actions,
                                                                 Menu where) {
      for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        if (QMenu* sub = a->menu()) {
          const MenuInfo* info = MenuNamed(sub->objectName());
          QVERIFY2(info, qPrintable(a->text()));
          QCOMPARE(a->text(), QString::fromLatin1(info->text));
          QCOMPARE(int(info->parent), int(where));
          popups.insert(info->name);
          walk(sub->actions(), info->id);
          continue;
        }
        const int command = a->data().toInt();
        const CommandInfo* info = FindCommand(command);
        QVERIFY2(info, qPrintable(a->text()));
        QCOMPARE(int(info->menu), int(where));
        QVERIFY2(info->text || (info->flags & kDynamic), qPrintable(a->text()));
        if (info->text) QCOMPARE(a->text(), QString::fromLatin1(info->text));
        QCOMPARE(a->isCheckable(), info->check != Check::None);
        QVERIFY2(seen.insert(command).second, qPrintable(a->text()));
      }
    };
    walk(m_w->menuBar()->actions(), Menu::Bar);
    for (const CommandInfo& c : Commands())
      QVERIFY2(seen.count(c.command) == (c.text ? 1u : 0u), qPrintable(QString::number(c.command)));
    QCOMPARE(popups.size(), Menus().size());
    // The display code pages, as the menu has always read.
    QStringList cps;
    for (int c = cmd::kCodePageFirst; c <= cmd::kCodePageLast; ++c) cps << m_w->action(c)->text();
    QCOMPARE(cps.join(QLatin1Char('|')), QStringLiteral("CP 8&60|CP 8&50|CP &437|&MAC|CP &1007"));
  }

  void keysAreTheTablesAndTheDesktopsEachOnce() {
    NewWindow();
    QList<QKeySequence> keys;
    for (QShortcut* s : m_w->findChildren<QShortcut*>()) {
      // Two shortcuts on one key would both go dead (Qt calls it ambiguous).
      QVERIFY2(!keys.contains(s->key()), qPrintable(s->key().toString()));
      keys << s->key();
    }
    for (const CommandInfo& c : Commands())
      for (const char* k : c.keys)
        if (k) QVERIFY2(keys.contains(Portable(k)), k);
    for (const char* k : {"Ctrl+O", "Ctrl+Q", "Ctrl+C", "Ctrl+F", "Ctrl+P"})
      QVERIFY2(keys.contains(Portable(k)), k);

    m_w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    QSignalSpy done(m_w.get(), &MainWindow::commandDone);
    // Ctrl+F: Search has no handler yet, so its key does nothing.
    QTest::keyClick(m_w.get(), Qt::Key_F, Qt::ControlModifier);
    QTest::qWait(30);
    QCOMPARE(done.count(), 0);
    // Ctrl+O opens the packet dialog.
    QString title;
    OnNextModal([&title](QDialog* d) {
      title = d->windowTitle();
      d->reject();
    });
    QTest::keyClick(m_w.get(), Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), cmd::kOpen);
    QCOMPARE(title, QStringLiteral("Open QWK"));
    // Ctrl+Q ends the program.
    m_w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    QTest::keyClick(m_w.get(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_COMPARE(done.count(), 2);
    QCOMPARE(done.at(1).at(0).toInt(), cmd::kExit);
    QVERIFY(!m_w->isVisible());
  }

  void toolbarButtonsTellTheirMenuTextAndKey_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("tip");
    QTest::newRow("open") << 0 << "Open... (Ctrl+O)";
    QTest::newRow("close") << 1 << "Close packet";
    QTest::newRow("talk") << 2 << "Talk (T)";
    QTest::newRow("reply list") << 4 << "List replies... (L)";
    QTest::newRow("message list") << 9 << "Select Msg... (Ins)";
    QTest::newRow("archive") << 11 << "Archive: This msg... (A)";
    QTest::newRow("print") << 12 << "Print Msg... (P)";
    QTest::newRow("search") << 13 << "Search (F)";
    QTest::newRow("previous") << 14 << "Prev  Msg (-)";
    QTest::newRow("page down") << 16 << "Page Down (PgDown)";
    QTest::newRow("page up") << 17 << "Page Up (PgUp)";
  }
  void toolbarButtonsTellTheirMenuTextAndKey() {
    QFETCH(int, index);
    QFETCH(QString, tip);
    NewWindow();
    ToolbarWidget* bar = m_w->toolbar();
    QVERIFY(bar);
    QCOMPARE(bar->buttonToolTip(index), tip);
    // Resting the pointer on the button shows it.
    const QPoint at = bar->CellRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &help);
    QTRY_COMPARE(QToolTip::text(), tip);
    QToolTip::hideText();
  }

  // --- The page buttons follow the text ---------------------------------------

  void pageButtonsFollowWhetherTheTextCanScroll() {
    NewWindow();
    OpenSample();
    session().SetPosition(0, 0);
    session().ShowCurrent();
    auto* view = qobject_cast<MessageView*>(m_w->messageView());
    auto pageButtons = [this] {
      return std::pair(m_w->buttonStates()[16], m_w->buttonStates()[17]);
    };
    const auto on = std::pair(kButtonEnabled, kButtonEnabled);
    const auto off = std::pair(kButtonDisabled, kButtonDisabled);
    // A tall window holds the whole message: nothing to page.
    m_w->resize(m_w->width(), 2000);
    QTRY_VERIFY(!view->model().CanScroll());
    QCOMPARE(pageButtons(), off);
    // A low one does not.
    m_w->resize(m_w->width(), 200);
    QTRY_VERIFY(view->model().CanScroll());
    QCOMPARE(pageButtons(), on);
    CloseQuietly();
    QCOMPARE(pageButtons(), off);
  }

  // --- One packet at a time -----------------------------------------------------

  void aSecondOpenWaitsForThePacketBeingOpened() {
    NewWindow();
    const std::string first = Copy(kSample, "FIRST.QWK");
    const std::string second = Copy(kSample, "SECOND.QWK");
    auto real = session().hooks().unzip;
    int calls = 0;
    int buttonWhileBusy = -1;
    bool menuWhileBusy = true;
    session().hooks().unzip = [&](const fs::path& archive, const fs::path& dir, Prompter& p) {
      if (++calls == 1) {
        BusyGuard busy;  // the extraction has begun
        buttonWhileBusy = m_w->buttonStates()[0];
        menuWhileBusy = m_w->action(cmd::kOpen)->isEnabled();
        // What may arrive while it pumps: another start hands over its
        // packet, a file is dropped, the Open and recently-used commands.
        m_w->OpenFromPath(QString::fromStdString(second));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(second))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(m_w.get(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_w.get(), &drop);
        p.pump();  // the drop's open comes in
        m_w->MAINWNDPROC(cmd::kOpen);
        m_w->MAINWNDPROC(cmd::kLruFirst);
      }
      return real(archive, dir, p);
    };
    // While Select Area is up the packet is still being opened: another
    // start's packet waits too.
    OnNextModal([&](QDialog* d) {
      m_w->OpenFromPath(QString::fromStdString(second));
      d->accept();
    });
    m_w->OpenFromPath(QString::fromStdString(first));
    QTRY_VERIFY(session().packetOpen());
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QCOMPARE(calls, 1);
    QCOMPARE(buttonWhileBusy, kButtonDisabled);
    QVERIFY(!menuWhileBusy);
    QCOMPARE(m_script.Count(kRefused), 5);
    QCOMPARE(session().currentPacket(), first);
    QCOMPARE(session().tables().MessageCount(), 16);
    QVERIFY(fs::exists(Root() / "work" / "FLAG.OK"));
    // Once it is open, Open is there again.
    QCOMPARE(m_w->buttonStates()[0], kButtonEnabled);
    QVERIFY(m_w->CommandEnabled(cmd::kOpen));
    CloseQuietly();
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  CommandsTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "commands_test.moc"
