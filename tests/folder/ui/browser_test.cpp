// The folder browser as the user meets it, beside an open packet: a folder
// without messages refused, the walk by each key with its ends, Locate, the
// archiving items grayed while the browser holds the folder, the folder
// search with its highlight, Find Next and its end, Reply through the reply
// commands, Copy to another folder, and Delete after the question down to
// the last message. After every flow the folders check clean and none is
// left open.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "core/commands.h"
#include "folder/folder_archive.h"
#include "folder/folder_check.h"
#include "folder/folder_ops.h"
#include "folder/ui/browser_dialog.h"
#include "folder/ui/folder_commands.h"
#include "reply/ui/header_dialog.h"
#include "reply/ui/reply_fixture.h"
#include "search/ui/print_commands.h"
#include "search/ui/search_progress_bar.h"
#include "view/ui/header_panel.h"
#include "view/ui/message_display.h"
#include "view/ui/message_view.h"

using namespace tazlon;
using namespace tazlon::test;
namespace fs = std::filesystem;

namespace {

QwkMessageSpec Message(std::uint16_t conference, std::string number, std::string to,
                       std::string from, std::string subject, std::string date, std::string text) {
  QwkMessageSpec m;
  m.conference = conference;
  m.number = std::move(number);
  m.to = std::move(to);
  m.from = std::move(from);
  m.subject = std::move(subject);
  m.date = std::move(date);
  m.text = std::move(text);
  return m;
}

// The packet's messages archived into folder "mail", a packet open beside
// it, and the folder commands on a view of their own.
struct BrowserFixture {
  std::unique_ptr<ReplyFixture> fx = std::make_unique<ReplyFixture>();
  MessageView view;
  HeaderPanel panel;
  MessageDisplay display{view, panel};
  FolderCommands* commands = nullptr;
  std::deque<FolderChoice> folders;
  int hand = 0, asterisk = 0;

  BrowserFixture() {
    fx->packet.messages = {
        Message(0, "101", "JOHN DOE", "MARY ROE", "Weekend plans", "05-02-26",
                Lines({"Shall we meet on Saturday?", "The old mill at ten."})),
        Message(1, "7", "ALL", "SYSOP", "Rules", "01-10-26", Lines({"Be nice.", "No spam."})),
        Message(0, "102", "ANN LEE", "JOHN SMITH", "Mill visit", "03-15-26",
                Lines({"Pictures of the mill", "are on the board."})),
    };
    fx->settings.bKey = 1;
    commands = RegisterFolderCommands(fx->host.registry, fx->host, *fx->session, &fx->host.window,
                                      &display, fx->replies.get());
    commands->selectFolder = [this]() -> std::optional<FolderChoice> {
      if (folders.empty()) return std::nullopt;
      FolderChoice c = folders.front();
      folders.pop_front();
      return c;
    };
  }
  fs::path Save() const { return fx->root / "save"; }
  void Fill(const std::string& name) {
    auto h =
        folder::FolderHandle::Open(Save() / name, folder::CreateMode::kAlways, fx->host.script);
    QVERIFY(h);
    folder::ArchivePacket(*h, fx->session->tables(), "", fx->host.script);
  }
  FolderBrowser* Browse(const std::string& name) {
    folders.push_back({name, ""});
    fx->Run(cmd::kBrowse);
    FolderBrowser* b = commands->browser();
    if (b) {
      b->onHandBeep = [this] { ++hand; };
      b->onAsteriskBeep = [this] { ++asterisk; };
    }
    return b;
  }
  std::string Subject() const {
    std::string s = display.fields().subject;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The first line of the view with a highlight, or -1.
  int HighlightedLine() const {
    const TextLayout& l = view.model().layout();
    for (std::size_t i = 0; i < l.lines.size(); ++i)
      if (l.lines[i].highlightColumn() >= 0 && l.highlightLength > 0) return static_cast<int>(i);
    return -1;
  }
  void CheckClean(const std::string& name) {
    QCOMPARE(folder::CheckFolder(folder::FolderRecordPathOf(Save(), name), true),
             std::vector<std::string>{});
  }
};

}  // namespace

class BrowserTest : public QObject {
  Q_OBJECT
 private slots:
  void emptyFolderIsRefusedAndLeftClosed() {
    BrowserFixture b;
    QVERIFY(b.fx->Open());
    {
      auto h = folder::FolderHandle::Open(b.Save() / "empty", folder::CreateMode::kAlways,
                                          b.fx->host.script);
      QVERIFY(h);
    }
    QVERIFY(!b.Browse("empty"));
    QCOMPARE(b.fx->host.script.Errors(), std::vector<std::string>{"Message base is empty - empty"});
    QCOMPARE(folder::OpenFolderCount(), 0);
    QVERIFY(FolderCommands::ArchivingAllowed());
  }

  void walksByEachKeyAndGraysArchiving() {
    BrowserFixture b;
    QVERIFY(b.fx->Open());
    b.Fill("mail");
    FolderBrowser* w = b.Browse("mail");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Folder: mail  -  msgs: 3"));
    QCOMPARE(folder::OpenFolderCount(), 1);
    // Archiving waits while the browser holds the folder.
    QVERIFY(!FolderCommands::ArchivingAllowed());
    for (int c : {cmd::kArchiveMsg, cmd::kArchiveArea, cmd::kArchiveAll, cmd::kBrowse})
      QVERIFY(!b.fx->host.registry.Find(c)->enabled());
    // The first record of the list, shown with its record number.
    QCOMPARE(b.Subject(), std::string("Weekend plans"));
    QCOMPARE(w->recField()->text(), QStringLiteral("1"));
    QVERIFY(b.display.fromArchive());

    struct Walk {
      int key;
      const char* order;  // subjects' first letters, first to last
    };
    for (const Walk& walk : {Walk{2, "MRW"}, Walk{3, "MWR"}, Walk{4, "RMW"}, Walk{5, "RMW"}}) {
      w->keyButton(walk.key)->click();
      QCOMPARE(w->browseKey(), walk.key);
      w->button(QStringLiteral("field1069"))->click();  // First
      std::string seen(1, b.Subject()[0]);
      for (int i = 0; i < 2; ++i) {
        w->button(QStringLiteral("field1036"))->click();  // Next
        seen += b.Subject()[0];
      }
      QCOMPARE(seen, std::string(walk.order));
      // Next at the last: both beeps, then the first.
      const int hand = b.hand, asterisk = b.asterisk;
      w->button(QStringLiteral("field1036"))->click();
      QCOMPARE(b.hand, hand + 1);
      QCOMPARE(b.asterisk, asterisk + 1);
      QCOMPARE(b.Subject()[0], walk.order[0]);
      // Prior at the first: the last.
      w->button(QStringLiteral("field1037"))->click();
      QCOMPARE(b.Subject()[0], walk.order[2]);
    }
    // The Key field shows the date key; Locate a date between two.
    w->button(QStringLiteral("field1069"))->click();
    QCOMPARE(w->keyField()->text(), QStringLiteral("260110"));
    w->keyField()->setText(QStringLiteral("2602"));
    w->button(QStringLiteral("field1039"))->click();
    QCOMPARE(b.Subject(), std::string("Mill visit"));
    w->keyField()->setText(QStringLiteral("99"));
    w->button(QStringLiteral("field1039"))->click();
    QCOMPARE(b.Subject(), std::string("Weekend plans"));

    w->close();
    QCOMPARE(folder::OpenFolderCount(), 0);
    QVERIFY(FolderCommands::ArchivingAllowed());
    QCOMPARE(b.fx->settings.bKey, 5);
    b.CheckClean("mail");
    QVERIFY(b.fx->host.script.Errors().empty());
  }

  void searchShowsEachMatchHighlightedToTheEnd() {
    BrowserFixture b;
    QVERIFY(b.fx->Open());
    b.Fill("mail");
    b.Fill("more");
    FolderBrowser* w = b.Browse("mail");
    QVERIFY(w);
    w->keyButton(2)->click();  // by subject: Mill visit, Rules, Weekend plans
    w->button(QStringLiteral("field1055"))->click();
    FolderFindDialog* find = w->findDialog();
    QVERIFY(find && find->isVisible());
    QVERIFY(!w->isVisible());

    // Only in the To field of "Mill visit": shown, nothing highlighted.
    find->textField()->setText(QStringLiteral("ann lee"));
    find->findNextButton()->click();
    QCOMPARE(b.Subject(), std::string("Mill visit"));
    QCOMPARE(b.HighlightedLine(), -1);
    find->findNextButton()->click();
    QCOMPARE(find->progressBar()->value(), 100);
    QVERIFY(find->doneButton()->isDefault());

    // In the texts: "Mill visit" line 0, then "Weekend plans" line 1.
    find->textField()->setText(QStringLiteral("THE"));
    find->findNextButton()->click();
    QCOMPARE(b.Subject(), std::string("Mill visit"));
    QCOMPARE(b.HighlightedLine(), 0);
    QVERIFY(find->progressBar()->value() < 100);
    find->findNextButton()->click();
    QCOMPARE(b.Subject(), std::string("Weekend plans"));
    QCOMPARE(b.HighlightedLine(), 1);
    QCOMPARE(b.view.model().layout().highlightLength, 3);
    // The match in the last record is also the end.
    QCOMPARE(find->progressBar()->value(), 100);
    QVERIFY(find->doneButton()->isDefault());
    QCOMPARE(b.hand, 2);
    // Match case: "THE" is nowhere.
    find->caseBox()->setChecked(true);
    find->findNextButton()->click();
    QCOMPARE(find->progressBar()->value(), 100);
    QCOMPARE(b.hand, 3);

    // All folders at once: "mail" (held by the browser) and "more".
    find->caseBox()->setChecked(false);
    const uint32_t shown = w->shownPosition();
    find->allFoldersButton()->click();
    QTreeWidget* list = find->resultList();
    QVERIFY(list && find->results()->isVisible());
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("mail"));
    QCOMPARE(list->topLevelItem(3)->text(0), QStringLiteral("more"));
    QCOMPARE(list->topLevelItem(3)->text(1), QStringLiteral("Weekend plans"));
    QCOMPARE(folder::OpenFolderCount(), 1);
    QCOMPARE(w->shownPosition(), shown);
    emit list->itemActivated(list->topLevelItem(3), 0);
    QCOMPARE(b.Subject(), std::string("Weekend plans"));
    QCOMPARE(b.HighlightedLine(), 1);
    emit list->itemActivated(list->topLevelItem(0), 0);
    QCOMPARE(b.Subject(), std::string("Mill visit"));
    QCOMPARE(b.HighlightedLine(), 0);
    QCOMPARE(w->keyField()->text(), QStringLiteral("Mill visit"));

    find->doneButton()->click();
    QVERIFY(w->isVisible());
    w->close();
    QCOMPARE(folder::OpenFolderCount(), 0);
    b.CheckClean("mail");
    b.CheckClean("more");
  }

  // A current board's UTF-8 message read back from the folder by its letters
  // (text, header names, Key field), found by an accented word in either
  // case and highlighted over whole letters; the CP 437 message beside it
  // stays a code-page text.
  void utf8MessageReadsAndIsFoundByItsLetters() {
    BrowserFixture b;
    QwkMessageSpec utf8 = Message(0, "201", "ALL", "SYSOP", "Noticias del Sysop: ¿qu\xC3",
                                  "06-01-26", "Hola a todos.\nEl ñandú corre.\n");
    utf8.headers = {{"Utf8", "true"}};
    b.fx->packet.messages = {
        utf8, Message(0, "202", "ALL", "SYSOP", "Caf\x82", "06-02-26", Lines({"Un caf\x82."}))};
    QVERIFY(b.fx->Open());
    b.Fill("mail");
    FolderBrowser* w = b.Browse("mail");
    QVERIFY(w);
    w->keyButton(2)->click();  // by subject: Caf\x82, Noticias
    w->button(QStringLiteral("field1070"))->click();
    QVERIFY(b.view.model().layout().utf8);
    QCOMPARE(b.display.fields().subjectUtf8, std::string("Noticias del Sysop: ¿qu"));
    QCOMPARE(w->keyField()->text(), QString::fromUtf8("Noticias del Sysop: ¿qu"));
    QVERIFY(ShownPrintItem(b.display, b.view, {}, 2, 2, nullptr).utf8);  // printed by letters
    // Printed as from the board its record names, whatever board is open.
    const PrintItem printed =
        ShownPrintItem(b.display, b.view, {"Other Board", "OTHER"}, 2, 2, nullptr);
    QCOMPARE(printed.source.bbsId, std::string("TESTBBS"));
    QVERIFY(printed.source.bbsName.empty());
    w->button(QStringLiteral("field1069"))->click();
    QVERIFY(!b.view.model().layout().utf8);
    QVERIFY(!ShownPrintItem(b.display, b.view, {}, 2, 2, nullptr).utf8);
    QCOMPARE(w->keyField()->text(), QString::fromUtf8("Café"));

    w->button(QStringLiteral("field1055"))->click();
    FolderFindDialog* find = w->findDialog();
    QVERIFY(find);
    find->caseBox()->setChecked(false);  // the letters' case does not count
    find->textField()->setText(QString::fromUtf8("ÑANDÚ"));
    find->findNextButton()->click();
    QVERIFY(b.view.model().layout().utf8);
    QCOMPARE(b.display.fields().subjectUtf8, std::string("Noticias del Sysop: ¿qu"));
    QCOMPARE(b.HighlightedLine(), 1);
    QCOMPARE(b.view.model().layout().lines[1].highlightColumn(), 3);
    QCOMPARE(b.view.model().layout().highlightLength, 5);  // five letters, seven bytes
    find->doneButton()->click();

    // Reply quotes and addresses it in the board's code page, letters kept.
    bool header = false;
    WhenShown<HeaderDialog>([&](HeaderDialog* d) {
      header = true;
      QCOMPARE(d->subjectField()->text(), QString::fromUtf8("Noticias del Sysop: ¿qu"));
      d->okButton()->click();
    });
    w->button(QStringLiteral("field1054"))->click();
    QVERIFY(header);
    auto* ed = b.fx->replies->editorWindow();
    QVERIFY(ed && ed->isVisible());
    QVERIFY(ed->textEdit()->toPlainText().contains(QString::fromUtf8("El ñandú corre.")));
    ed->Save();
    QTRY_COMPARE(b.fx->Count(), 1);
    w->close();
    QCOMPARE(folder::OpenFolderCount(), 0);
    b.CheckClean("mail");
    QVERIFY(b.fx->host.script.Errors().empty());
  }

  void replyCopyAndDeleteToTheLast() {
    BrowserFixture b;
    QVERIFY(b.fx->Open());
    b.Fill("mail");
    FolderBrowser* w = b.Browse("mail");
    QVERIFY(w);
    w->keyButton(2)->click();
    w->button(QStringLiteral("field1069"))->click();
    QCOMPARE(b.Subject(), std::string("Mill visit"));

    // Reply: the folder's message answered, on the open packet's board.
    bool header = false;
    WhenShown<HeaderDialog>([&](HeaderDialog* d) {
      header = true;
      QCOMPARE(d->toBox()->currentText(), QStringLiteral("JOHN SMITH"));
      QCOMPARE(d->subjectField()->text(), QStringLiteral("Mill visit"));
      d->okButton()->click();
    });
    w->button(QStringLiteral("field1054"))->click();
    QVERIFY(header);
    auto* ed = b.fx->replies->editorWindow();
    QVERIFY(ed && ed->isVisible());
    QVERIFY(ed->textEdit()->toPlainText().contains(QStringLiteral("Pictures of the mill")));
    ed->textEdit()->setPlainText(ed->textEdit()->toPlainText() + QStringLiteral("Nice!\n"));
    ed->Save();
    QTRY_COMPARE(b.fx->Count(), 1);
    QCOMPARE(b.fx->Reply(0).header.FieldTrimmed(qwk::kReferenceOffset, 8), std::string("102"));

    // Copy to another folder, created after the question.
    b.folders.push_back({"other", ""});
    b.fx->host.script.answers.push_back(Answer::Yes);
    w->button(QStringLiteral("field1040"))->click();
    QCOMPARE(folder::OpenFolderCount(), 1);
    b.CheckClean("other");

    // Delete asks first: No keeps the message.
    b.fx->host.script.answers.push_back(Answer::No);
    w->button(QStringLiteral("field1038"))->click();
    QCOMPARE(w->windowTitle(), QStringLiteral("Folder: mail  -  msgs: 3"));
    for (int left = 2; left >= 0; --left) {
      b.fx->host.script.answers.push_back(Answer::Yes);
      w->button(QStringLiteral("field1038"))->click();
      if (left > 0)
        QCOMPARE(w->windowTitle(), QStringLiteral("Folder: mail  -  msgs: %1").arg(left));
    }
    // The last one gone: the browser closes, the empty folder stays.
    QTRY_VERIFY(!b.commands->browser());
    QCOMPARE(folder::OpenFolderCount(), 0);
    QVERIFY(fs::exists(b.Save() / "mail" / "mail.TAZ"));
    b.CheckClean("mail");
    QVERIFY(b.fx->host.script.Errors().empty());
    QVERIFY(b.fx->host.script.unexpected.empty());
  }
};

QTEST_MAIN(BrowserTest)
#include "browser_test.moc"
