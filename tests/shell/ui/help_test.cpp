// The help pages in four languages, the window that shows them and F1.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <utility>

#include "core/settings.h"
#include "shell/ui/help_window.h"
#include "support/temp_dir.h"

using namespace tazlon;

namespace {

// Every help context the program opens: the contents, the menu bar's popups
// by position (twelve places, items included), and each dialog, the folder
// browser and the reply editor with its menus.
const int kContexts[] = {0,   501, 502, 503, 504, 505, 506, 507, 508, 509, 510,
                         511, 512, 519, 521, 523, 524, 525, 550, 590, 591, 592,
                         593, 594, 595, 596, 598, 600, 606, 607, 610, 620, 623};

// The page of each language names itself in its title.
const char* const kTitles[] = {"Tazlon Help", "Ajuda do Tazlon", "Ayuda de Tazlon",
                               "Aide de Tazlon"};

// The anchors the document holds once QTextBrowser has parsed the page.
QSet<QString> ParsedAnchors(const QTextDocument& doc) {
  QSet<QString> names;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      for (const QString& n : it.fragment().charFormat().anchorNames()) names.insert(n);
    }
    for (const QString& n : b.charFormat().anchorNames()) names.insert(n);
  }
  return names;
}

// The links ("#N") a page makes to its own anchors.
QSet<QString> LocalLinks(const QTextDocument& doc) {
  QSet<QString> links;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QString href = it.fragment().charFormat().anchorHref();
      if (href.startsWith(QLatin1Char('#'))) links.insert(href.mid(1));
    }
  }
  return links;
}

// A link to another topic of the page that is in sight: where it is drawn in
// the viewport, and the topic it leads to.
std::pair<QPoint, QString> VisibleLink(QTextBrowser& browser) {
  QTextDocument* doc = browser.document();
  const QRect sight = browser.viewport()->rect();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const QString href = f.charFormat().anchorHref();
      if (!href.startsWith(QLatin1Char('#')) || href.mid(1) == browser.source().fragment())
        continue;
      QTextCursor c(doc);
      c.setPosition(f.position() + f.length() / 2);
      const QPoint at = browser.cursorRect(c).center();
      if (sight.contains(at)) return {at, href.mid(1)};
    }
  }
  return {{-1, -1}, {}};
}

// A left click at `at` in `widget`, sent to its window through the window
// system's way in (QTest's widget clicks skip the modal check).
void ClickInWindow(QWidget* widget, QPoint at) {
  QWidget* top = widget->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
}

// Ends a dialog's run however the checks inside it end.
struct Closer {
  QDialog* dialog;
  ~Closer() { dialog->reject(); }
};

void WritePage(const std::filesystem::path& path, const QString& body) {
  std::filesystem::create_directories(path.parent_path());
  test::WriteFileBytes(path, body.toStdString());
}

// An owner with the help window and F1 wired the way the main window does.
struct HelpOwner {
  QMainWindow owner;
  QPointer<HelpWindow> help;
  int context = 0;
  int language = 0;
  QPushButton* button = nullptr;

  HelpOwner() {
    button = new QPushButton(QStringLiteral("owner"), &owner);
    owner.setCentralWidget(button);
    owner.resize(400, 300);
    owner.show();
    qApp->installEventFilter(
        new FILTERFUNC([this] { return context; }, [this](int c) { Open(c); }, &owner));
  }
  void Open(int c) {
    if (!help) help = new HelpWindow(&owner);
    help->ShowContext(language, c);
  }
};

}  // namespace

class HelpTest : public QObject {
  Q_OBJECT

 private slots:
  void everyContextHasAnAnchorInEachLanguage() {
    for (int language = 0; language < 4; ++language) {
      const QUrl page = HelpPage(language, QString());
      QCOMPARE(page, QUrl(QStringLiteral("qrc:/help/%1.html")
                              .arg(QString::fromStdString(HelpFileBase(language)))));
      QTextBrowser browser;
      browser.resize(600, 400);
      browser.show();
      browser.setSource(page);
      const QString where = page.toString();
      QCOMPARE(browser.documentTitle(), QString::fromUtf8(kTitles[language]));
      // Read as UTF-8: no replacement characters, no doubly decoded accents.
      const QString text = browser.toPlainText();
      QVERIFY2(!text.contains(QChar::ReplacementCharacter) && !text.contains(QStringLiteral("Ã")),
               qPrintable(where));
      const QSet<QString> anchors = ParsedAnchors(*browser.document());
      for (int c : kContexts)
        QVERIFY2(anchors.contains(QString::number(c)),
                 qPrintable(QStringLiteral("%1 has no topic %2").arg(where).arg(c)));
      for (const QString& link : LocalLinks(*browser.document()))
        QVERIFY2(anchors.contains(link),
                 qPrintable(QStringLiteral("%1 links to a missing #%2").arg(where, link)));
      // The topics far down the page are reached by scrolling to them.
      QScrollBar* bar = browser.verticalScrollBar();
      browser.scrollToAnchor(QStringLiteral("620"));
      const int editorTalk = bar->value();
      QVERIFY2(editorTalk > 0, qPrintable(where));
      browser.scrollToAnchor(QStringLiteral("521"));
      QVERIFY2(bar->value() > 0 && bar->value() < editorTalk, qPrintable(where));
    }
  }

  void installedPageWinsAndMissingLanguagesFallBackToEnglish() {
    test::TempDir dir;
    const QString programDir = QString::fromStdString(dir.path().string());
    WritePage(dir / "help" / "tazlone.html",
              QStringLiteral("<html><head><title>instalada</title></head><body>"
                             "<p>arriba</p><a name=\"506\"></a><h2>Buscar</h2></body></html>"));
    const QUrl installed =
        QUrl::fromLocalFile(QString::fromStdString((dir / "help" / "tazlone.html").string()));
    QCOMPARE(HelpPage(2, programDir), installed);
    // A language not installed there still has its page inside the program.
    QCOMPARE(HelpPage(3, programDir), QUrl(QStringLiteral("qrc:/help/tazlonf.html")));

    HelpWindow window;
    window.SetProgramDir(programDir);
    window.ShowContext(2, 506);
    QCOMPARE(window.source().fragment(), QStringLiteral("506"));
    QCOMPARE(window.source().adjusted(QUrl::RemoveFragment), installed);
    QCOMPARE(window.documentTitle(), QStringLiteral("instalada"));
    window.close();

    // Without the built-in pages: a language found nowhere falls back to the
    // installed English page, then to the built-in address.
    WritePage(dir / "help" / "tazlon.html",
              QStringLiteral("<html><head><title>english</title></head><body></body></html>"));
    Q_CLEANUP_RESOURCE(tazlon_help);
    const QUrl english =
        QUrl::fromLocalFile(QString::fromStdString((dir / "help" / "tazlon.html").string()));
    const QUrl french = HelpPage(3, programDir);
    const QUrl spanish = HelpPage(2, programDir);
    const QUrl nowhere = HelpPage(1, QString());
    Q_INIT_RESOURCE(tazlon_help);
    QCOMPARE(french, english);
    QCOMPARE(spanish, installed);
    QCOMPARE(nowhere, QUrl(QStringLiteral("qrc:/help/tazlon.html")));
    QVERIFY(QFile::exists(QStringLiteral(":/help/tazlonf.html")));
  }

  void f1UnderAModalDialogOpensItsTopicAndTheHelpStaysUsable() {
    HelpOwner o;
    QDialog outer(&o.owner);
    outer.setWindowTitle(QStringLiteral("Message Header"));
    auto* edit = new QLineEdit(&outer);
    auto* layout = new QVBoxLayout(&outer);
    layout->addWidget(edit);
    o.context = 505;  // set by the command before its dialog shows

    bool checkedOuter = false, checkedInner = false;
    QTimer::singleShot(0, &outer, [&] {
      const Closer closeOuter{&outer};
      QTRY_VERIFY(outer.isVisible() && QApplication::activeModalWidget() == &outer);
      o.context = 510;  // a later change does not move the dialog's topic
      QTest::keyClick(edit, Qt::Key_F1);
      QVERIFY(o.help && o.help->isVisible());
      QCOMPARE(o.help->source().fragment(), QStringLiteral("505"));

      // Clicks come as the window system gives them, where a modal dialog
      // blocks the windows that are not its own: a click on the owner's
      // window does nothing...
      QSignalSpy ownerClicks(o.button, &QPushButton::clicked);
      ClickInWindow(o.button, o.button->rect().center());
      QCOMPARE(ownerClicks.count(), 0);
      // ...while a link in the help window is followed.
      const auto [link, topic] = VisibleLink(*o.help);
      QVERIFY(!topic.isEmpty());
      ClickInWindow(o.help->viewport(), link);
      QTRY_COMPARE(o.help->source().fragment(), topic);
      QCOMPARE(o.help->parentWidget(), &outer);

      // A second modal dialog over the first: help goes under it, and back
      // under the first when it ends.
      QDialog inner(&outer);
      auto* innerEdit = new QLineEdit(&inner);
      (new QVBoxLayout(&inner))->addWidget(innerEdit);
      o.context = 610;
      QTimer::singleShot(0, &inner, [&] {
        const Closer closeInner{&inner};
        QTRY_VERIFY(QApplication::activeModalWidget() == &inner);
        QTest::keyClick(innerEdit, Qt::Key_F1);
        QCOMPARE(o.help->source().fragment(), QStringLiteral("610"));
        QCOMPARE(o.help->parentWidget(), &inner);
        checkedInner = true;
      });
      inner.exec();
      QVERIFY(o.help);
      QTRY_COMPARE(o.help->parentWidget(), &outer);
      QVERIFY(o.help->isVisible());
      checkedOuter = true;
    });
    outer.exec();
    QVERIFY(checkedOuter && checkedInner);
    // The dialog is gone, the help stays with its owner.
    QVERIFY(o.help);
    QCOMPARE(o.help->parentWidget(), &o.owner);
    QVERIFY(o.help->isVisible());
    delete o.help;
  }

  void f1InAModelessDialogOrAMenuOpensItsOwnTopic() {
    HelpOwner o;
    o.language = 3;
    // A modeless dialog keeps the topic of the command that showed it.
    o.context = 506;
    QDialog search(&o.owner);
    auto* edit = new QLineEdit(&search);
    (new QVBoxLayout(&search))->addWidget(edit);
    search.show();
    o.context = 504;  // a menu of the main window was opened since
    QTest::keyClick(edit, Qt::Key_F1);
    QVERIFY(o.help && o.help->isVisible());
    QCOMPARE(o.help->source(), QUrl(QStringLiteral("qrc:/help/tazlonf.html#506")));
    search.close();

    // A menu that names its topic (the editor's Talk menu)...
    QMenu talk(&o.owner);
    talk.addAction(QStringLiteral("&Record..."));
    talk.setProperty(kHelpContextProperty, 620);
    talk.popup(o.owner.mapToGlobal(QPoint(20, 20)));
    QTRY_VERIFY(QApplication::activePopupWidget() == &talk);
    QTest::keyClick(&talk, Qt::Key_F1);
    QCOMPARE(o.help->source().fragment(), QStringLiteral("620"));
    QVERIFY(!talk.isVisible());
    // ...and one that does not (a popup of the menu bar: the current context).
    QMenu config(&o.owner);
    config.addAction(QStringLiteral("&Toolbar"));
    o.context = 510;
    config.popup(o.owner.mapToGlobal(QPoint(20, 20)));
    QTRY_VERIFY(QApplication::activePopupWidget() == &config);
    QTest::keyClick(&config, Qt::Key_F1);
    QCOMPARE(o.help->source().fragment(), QStringLiteral("510"));

    // F1 in the owner's own window is its own key (the contents), not the filter's.
    o.help->close();
    QTest::keyClick(o.button, Qt::Key_F1);
    QVERIFY(!o.help->isVisible());
    delete o.help;
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  HelpTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "help_test.moc"
