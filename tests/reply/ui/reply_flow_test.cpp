// Writing replies through the reply commands, offscreen: a reply with quote
// (initials, greeting, signature, tagline), a private reply, a new message in
// another conference, editing a stored reply, deleting and copying from the
// reply list, and the user's own editor run as a program.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <ctime>
#include <fstream>

#include "core/commands.h"
#include "core/cp1252.h"
#include "reply/reply_header.h"
#include "reply/reply_text.h"
#include "reply/ui/header_dialog.h"
#include "reply/ui/reply_list_dialog.h"
#include "reply_fixture.h"

using namespace tazlon;
using namespace tazlon::test;
namespace fs = std::filesystem;

namespace {

const std::string kQuoted =
    Lines({"Hello John,", "", "Are you coming to the meeting on Saturday? We start at ten.", "",
           "  Regards, John Smith"});

QwkMessageSpec Message(std::uint16_t conference, std::string number, char status, std::string to,
                       std::string from, std::string subject, std::string text) {
  QwkMessageSpec m;
  m.conference = conference;
  m.number = std::move(number);
  m.status = status;
  m.to = std::move(to);
  m.from = std::move(from);
  m.subject = std::move(subject);
  m.text = std::move(text);
  return m;
}

std::unique_ptr<ReplyFixture> MakeFixture() {
  auto fx = std::make_unique<ReplyFixture>();
  fx->packet.messages = {
      Message(0, "101", ' ', "JOHN DOE", "JOHN SMITH", "Weekend plans", kQuoted),
      Message(0, "102", '*', "JOHN DOE", "MARY ROE", "Secret", Lines({"Just between us."})),
      Message(1, "7", ' ', "ALL", "SYSOP", "Rules", Lines({"Be nice."})),
  };
  ProfileFile profile = fx->Profile();
  profile.PutString("Tazlon", "Sig", "Jo Doe");
  profile.PutString("Tazlon", "Add1", "jo@example.org");
  profile.PutString("Users", "Ann Lee", "");
  ProfileFile tags = fx->Tags();
  tags.PutInt("Tazlon", "Tags", 1);
  tags.PutString("Tazlon", "1", "Taglines are forever");
  fx->settings.quote = "#> ";
  return fx;
}

// Shows the message numbered `number`.
void ShowNumber(ReplyFixture& fx, std::uint32_t number) {
  const PacketTables& t = fx.session->tables();
  for (int area = 0; area < t.AreaCount(); ++area) {
    for (int pos = 0;; ++pos) {
      const int m = MessageAt(t, area, pos);
      if (m < 0) break;
      QwkHeader h;
      std::string text;
      FetchMessage(t, m, h, text);
      if (h.NumberValue() == number) return fx.Show(area, pos);
    }
  }
  QFAIL("no such message");
}

// A reply stored directly: addressee, subject, text (ending in 0xE3).
void StoreReply(ReplyFixture& fx, const std::string& to, const std::string& subject,
                const std::string& text, const std::string& reference = "") {
  ReplyHeader h;
  h.to = to;
  h.from = "JOHN DOE";
  h.subject = subject;
  h.reference = reference;
  const std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  SyncReplyStore(*fx.store, *fx.session);
  QVERIFY(fx.store->AppendReply(PadToBlock(text, h, 2, when)));
  fx.session->SetReplyCount(fx.store->count());
}

std::string Text(const ReplyRead& r) {
  std::string t = r.text;
  t.resize(t.find_last_of('\xE3') + 1);
  return t;
}

// Saves the plain editor after `edit` changed its text.
void EditAndSave(ReplyFixture& fx, const std::function<QString(QString)>& edit) {
  auto* ed = fx.replies->editorWindow();
  QVERIFY(ed && ed->isVisible());
  ed->textEdit()->setPlainText(edit(ed->textEdit()->toPlainText()));
  ed->Save();
}

void WriteScript(const fs::path& p, const std::string& body) {
  WriteFileBytes(p, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all);
}

}  // namespace

class ReplyFlowTest : public QObject {
  Q_OBJECT

 private slots:
  void replyWithQuote() {
    auto fx = MakeFixture();
    QVERIFY(fx->Open());
    ShowNumber(*fx, 101);
    const int answered = fx->session->shownMessage();
    bool header = false;
    WhenShown<HeaderDialog>([&](HeaderDialog* d) {
      header = true;
      QCOMPARE(d->toBox()->currentText(), QStringLiteral("JOHN SMITH"));
      QCOMPARE(d->subjectField()->text(), QStringLiteral("Weekend plans"));
      QCOMPARE(d->taglineField()->text(), QStringLiteral("Taglines are forever"));
      QVERIFY(!d->privateBox()->isChecked());
      d->okButton()->click();
    });
    fx->Run(cmd::kReplyQuote);
    QVERIFY(header);
    QVERIFY(fx->replies->composer().busy());
    const QString prepared = fx->replies->editorWindow()->textEdit()->toPlainText();
    QCOMPARE(prepared, QStringLiteral("John,") + QString(22, QLatin1Char(' ')) +
                           QStringLiteral("\n\nJS> Hello John,\n\nJS> Are you coming to the "
                                          "meeting on Saturday? We start at ten.\n\n"
                                          "JS> Regards, John Smith\n"));
    EditAndSave(*fx, [](QString t) { return t + QStringLiteral("See you there.\n"); });
    QTRY_COMPARE(fx->Count(), 1);
    QVERIFY(!fx->replies->composer().busy());

    const ReplyRead r = fx->Reply(0);
    QCOMPARE(r.header.FieldTrimmed(qwk::kToOffset, 25), std::string("JOHN SMITH"));
    QCOMPARE(r.header.FieldTrimmed(qwk::kFromOffset, 25), std::string("JOHN DOE"));
    QCOMPARE(r.header.FieldTrimmed(qwk::kReferenceOffset, 8), std::string("101"));
    QCOMPARE(r.header.Status(), ' ');
    const std::string text = Text(r);
    QVERIFY(text.rfind("John,", 0) == 0);
    QVERIFY(text.find("\xE3JS> Hello John,\xE3\xE3JS> Are you") != std::string::npos);
    QVERIFY(text.find("See you there.\xE3\xE3Jo Doe\xE3jo@example.org" + std::string(kTearLine) +
                      "Taglines are forever\xE3") != std::string::npos);
    QVERIFY(fx->session->tables().messages[static_cast<std::size_t>(answered)].flags &
            kMessageReplied);
    QVERIFY(fx->session->repliesChanged());
    QVERIFY(fx->host.script.unexpected.empty());
  }

  void privateReply() {
    auto fx = MakeFixture();
    QVERIFY(fx->Open());
    ShowNumber(*fx, 102);
    bool refused = false;
    WhenShown<HeaderDialog>([&](HeaderDialog* d) {
      QCOMPARE(d->toBox()->currentText(), QStringLiteral("MARY ROE"));
      QVERIFY(d->privateBox()->isChecked());
      // Only three letters count: "Allen" is "ALL" to a private message.
      d->toBox()->setEditText(QStringLiteral("Allen"));
      d->okButton()->click();
      refused = d->isVisible();
      d->toBox()->setEditText(QStringLiteral("Mary Roe"));
      d->okButton()->click();
    });
    fx->Run(cmd::kReplyNoQuote);
    QVERIFY(refused);
    QCOMPARE(fx->host.script.Errors(), std::vector<std::string>{"To: ALL \nCan't be PRIVATE"});
    QCOMPARE(fx->replies->editorWindow()->textEdit()->toPlainText(),
             QStringLiteral("Mary,") + QString(22, QLatin1Char(' ')));
    EditAndSave(*fx, [](QString t) { return t + QStringLiteral("\nMy lips are sealed.\n"); });
    QTRY_COMPARE(fx->Count(), 1);
    const ReplyRead r = fx->Reply(0);
    QCOMPARE(r.header.Status(), '*');
    QCOMPARE(r.header.FieldTrimmed(qwk::kToOffset, 25), std::string("MARY ROE"));
    QCOMPARE(r.header.FieldTrimmed(qwk::kReferenceOffset, 8), std::string("102"));
  }

  void newMessageInAnotherConference() {
    auto fx = MakeFixture();
    fx->settings.saveReply = 1;  // "Save your replies"
    QVERIFY(fx->Open());
    ShowNumber(*fx, 101);
    WhenShown<HeaderDialog>([](HeaderDialog* d) {
      QCOMPARE(d->toBox()->currentText(), QString());
      QCOMPARE(d->areaBox()->itemText(d->areaBox()->count() - 1), QStringLiteral("- none -"));
      d->toBox()->setEditText(QStringLiteral("sysop"));
      d->subjectField()->setText(QStringLiteral("Question"));
      d->areaBox()->setCurrentIndex(1);
      d->privateBox()->setChecked(false);
      d->okButton()->click();
    });
    fx->Run(cmd::kEnterMsg);
    QCOMPARE(fx->replies->editorWindow()->textEdit()->toPlainText(), QString());
    EditAndSave(*fx, [](QString) { return QStringLiteral("Where are the rules?"); });
    QTRY_COMPARE(fx->Count(), 1);
    const ReplyRead r = fx->Reply(0);
    QCOMPARE(r.header.FieldTrimmed(qwk::kToOffset, 25), std::string("SYSOP"));
    QCOMPARE(r.header.Conference(), std::uint16_t{1});
    QCOMPARE(r.header.FieldTrimmed(qwk::kNumberOffset, 7), std::string("1"));
    QCOMPARE(r.header.FieldTrimmed(qwk::kReferenceOffset, 8), std::string());
    QCOMPARE(r.header.Status(), ' ');
    QVERIFY(Text(r).rfind("Where are the rules?\xE3Jo Doe", 0) == 0);
    // The reply went into the folder "reply" too, exactly as stored.
    const fs::path folder = fx->root / "save" / "reply";
    std::string archived;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".TZQ") archived = ReadFileBytes(entry.path());
    const std::string stored(r.header.bytes.data(), 128);
    QVERIFY(archived.find(stored + r.text) != std::string::npos);
  }

  void editStoredReply() {
    auto fx = MakeFixture();
    QVERIFY(fx->Open());
    const std::string old = "Dear Jo,\xE3Old line\xE3" + std::string(kTearLine) + "tag\xE3";
    StoreReply(*fx, "JO", "First", old, "55");
    StoreReply(*fx, "AL", "Second", "Other\xE3" + std::string(kTearLine));
    fx->store->SetCurrent(0);
    fx->Run(cmd::kEditReply);
    EditAndSave(*fx, [](QString t) {
      return t.replace(QStringLiteral("Old line"), QStringLiteral("New line"));
    });
    QTRY_COMPARE(fx->host.ran.size(), std::size_t{1});
    QCOMPARE(fx->Count(), 2);
    // The edited reply moves to the end, keeps its reference and gets nothing new.
    QCOMPARE(fx->Reply(0).header.FieldTrimmed(qwk::kSubjectOffset, 25), std::string("Second"));
    const ReplyRead edited = fx->Reply(1);
    QCOMPARE(edited.header.FieldTrimmed(qwk::kSubjectOffset, 25), std::string("First"));
    QCOMPARE(edited.header.FieldTrimmed(qwk::kReferenceOffset, 8), std::string("55"));
    QCOMPARE(Text(edited), "Dear Jo,\xE3New line\xE3" + std::string(kTearLine) + "tag\xE3");
  }

  // A forwarded message edited before it leaves and then abandoned is offered
  // for deletion; an ordinary edit that is abandoned keeps its reply.
  void abandonedForwardIsOfferedForDeletion() {
    for (const bool yes : {true, false}) {
      auto fx = MakeFixture();
      QVERIFY(fx->Open());
      StoreReply(*fx, "MARY ROE", "Fwd", "Forwarded text\xE3");
      fx->store->SetCurrent(0);
      fx->host.script.answers = {yes ? Answer::Yes : Answer::No};
      fx->host.registry.Run(cmd::kEditReply, cmd::kEditForwarded);
      QVERIFY(fx->replies->editorWindow() && fx->replies->editorWindow()->isVisible());
      fx->replies->editorWindow()->CancelEditing();
      QTRY_VERIFY(fx->host.script.Showed("Delete forwarded message?"));
      QCOMPARE(fx->Count(), yes ? 0 : 1);
    }
    auto fx = MakeFixture();
    QVERIFY(fx->Open());
    StoreReply(*fx, "MARY ROE", "Kept", "Own text\xE3");
    fx->store->SetCurrent(0);
    fx->Run(cmd::kEditReply);
    fx->replies->editorWindow()->CancelEditing();
    QTRY_VERIFY(!fx->replies->editorWindow()->isVisible());
    QTest::qWait(50);
    QVERIFY(!fx->host.script.Showed("Delete forwarded message?"));
    QCOMPARE(fx->Count(), 1);
  }

  // The internal editor takes the reply list's place while it is open.
  void replyListStepsAsideWhileTheEditorIsOpen() {
    auto fx = MakeFixture();
    QVERIFY(fx->Open());
    StoreReply(*fx, "JO", "First", "Text\xE3");
    fx->Run(cmd::kListReplies);
    ReplyListDialog* list = fx->replies->replyList();
    QVERIFY(list && list->isVisible());
    list->button(QStringLiteral("edit"))->click();
    QTRY_VERIFY(fx->replies->editorWindow() && fx->replies->editorWindow()->isVisible());
    QVERIFY(!list->isVisible());
    fx->replies->editorWindow()->CancelEditing();
    QTRY_VERIFY(list->isVisible());
  }

  void deleteSecondOfFive() {
    auto fx = MakeFixture();
    QVERIFY(fx->Open());
    for (int i = 1; i <= 5; ++i)
      StoreReply(*fx, "JOHN SMITH", "S" + std::to_string(i), "Text " + std::to_string(i) + "\xE3");
    fx->store->SetCurrent(0);
    fx->Run(cmd::kListReplies);
    ReplyListDialog* list = fx->replies->replyList();
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->list()->topLevelItemCount(), 5);
    list->list()->setCurrentItem(list->list()->topLevelItem(1));
    QCOMPARE(fx->store->current(), 1);
    fx->host.script.answers = {Answer::Yes};
    list->button(QStringLiteral("delete"))->click();
    QVERIFY(fx->host.script.Showed("To: JOHN SMITH               \nSubj: S2"));
    QCOMPARE(fx->host.script.boxes.back().defaultButton, 2);
    QCOMPARE(fx->Count(), 4);
    QCOMPARE(list->list()->topLevelItemCount(), 4);
    std::vector<std::string> subjects;
    for (int i = 0; i < 4; ++i)
      subjects.push_back(fx->Reply(i).header.FieldTrimmed(qwk::kSubjectOffset, 25));
    QCOMPARE(subjects, (std::vector<std::string>{"S1", "S3", "S4", "S5"}));
    QCOMPARE(fx->store->current(), 1);
    QCOMPARE(fx->session->replyCount(), 4);
    list->close();
  }

  void copyReply() {
    auto fx = MakeFixture();
    QVERIFY(fx->Open());
    StoreReply(*fx, "JOHN SMITH", "Weekend plans",
               "John," + std::string(22, ' ') +
                   "\xE3\xE3"
                   "Body\xE3" +
                   std::string(kTearLine));
    fx->Run(cmd::kListReplies);
    ReplyListDialog* list = fx->replies->replyList();
    QVERIFY(list);
    WhenShown<CopyReplyDialog>([](CopyReplyDialog* d) {
      QCOMPARE(d->nameBox()->itemText(0), QStringLiteral("Ann Lee"));
      d->nameBox()->setCurrentIndex(0);
      d->areaBox()->setCurrentIndex(1);
      d->accept();
    });
    list->button(QStringLiteral("copy"))->click();
    QCOMPARE(fx->Count(), 2);
    QCOMPARE(list->list()->topLevelItemCount(), 2);
    const ReplyRead copy = fx->Reply(1);
    QCOMPARE(copy.header.FieldTrimmed(qwk::kToOffset, 25), std::string("Ann Lee"));
    QCOMPARE(copy.header.Conference(), std::uint16_t{1});
    QVERIFY(Text(copy).rfind("Ann," + std::string(23, ' ') +
                                 "\xE3\xE3"
                                 "Body",
                             0) == 0);
    list->close();
  }

  // The user's own editor: a program run with the file's path, no shell.
  void outsideEditor_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("folder");   // where the editor lives, under the test's root
    QTest::addColumn<bool>("windowsSet");  // the setting as older settings files hold it
    // Same length, other text: a change, not a cancel.
    QTest::newRow("same length") << "sed -i 's/Hello/Jello/' \"$3\"" << true << ""
                                 << ""
                                 << "" << false;
    // A path with letters beyond ASCII, in UTF-8 and in the Windows set.
    QTest::newRow("letters, UTF-8") << "sed -i 's/Hello/Jello/' \"$3\"" << true << ""
                                    << "" << QStringLiteral("Relatório ñ") << false;
    QTest::newRow("letters, Windows set") << "sed -i 's/Hello/Jello/' \"$3\"" << true << ""
                                          << "" << QStringLiteral("Relatório ñ") << true;
    QTest::newRow("unchanged, cancel") << "exit 0" << false << "Cancel Reply?"
                                       << ""
                                       << "" << false;
    QTest::newRow("too long") << "head -c 50000 /dev/zero | tr '\\0' 'x' >> \"$3\"" << true << ""
                              << "File too big,truncated "
                              << "" << false;
    QTest::newRow("emptied") << ": > \"$3\"" << false << ""
                             << "File error:\n "
                             << "" << false;
  }
  void outsideEditor() {
    QFETCH(QString, script);
    QFETCH(bool, stored);
    QFETCH(QString, asked);
    QFETCH(QString, error);
    QFETCH(QString, folder);
    QFETCH(bool, windowsSet);
    auto fx = MakeFixture();
    QVERIFY(fx->Open());
    ShowNumber(*fx, 101);
    // The editor gets its own arguments (one with a blank) before the file.
    const fs::path dir = fx->root / folder.toStdString();
    fs::create_directories(dir);
    const fs::path editor = dir / "my editor.sh";
    WriteScript(editor, "[ \"$2\" = \"two words\" ] || exit 3\n" + script.toStdString() + "\n");
    fx->settings.useEditor = 0;
    fx->settings.editor = "'" + editor.string() + "' --wait \"two words\"";
    if (windowsSet) fx->settings.editor = Utf8ToWindows(fx->settings.editor);
    if (!asked.isEmpty()) fx->host.script.answers = {Answer::Yes};
    WhenShown<HeaderDialog>([](HeaderDialog* d) { d->okButton()->click(); });
    fx->Run(cmd::kReplyQuote);
    QTRY_VERIFY(!fx->replies->composer().busy());
    QCOMPARE(fx->Count(), stored ? 1 : 0);
    if (!asked.isEmpty()) QVERIFY(fx->host.script.Showed(asked.toStdString()));
    if (asked.isEmpty()) QVERIFY(!fx->host.script.Showed("Cancel Reply?"));
    if (!error.isEmpty()) QVERIFY(fx->host.script.Showed(error.toStdString()));
    if (stored && script.startsWith(QLatin1String("sed"))) {
      QVERIFY(Text(fx->Reply(0)).find("JS> Jello John,") != std::string::npos);
    }
    if (stored && !error.isEmpty()) {
      // The text is cut to the reply buffer, then the signature lines follow.
      QVERIFY(Text(fx->Reply(0)).size() < kTextBufferSize + 200);
    }
  }
};

QTEST_MAIN(ReplyFlowTest)
#include "reply_flow_test.moc"
