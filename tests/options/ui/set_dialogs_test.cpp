// The Set menu's dialogs and Forward on an open packet, offscreen: the
// door's control message (its lines, its header, its reading from the reply
// packet), forwarding, the users list reaching the profile only when saved,
// Cancel that writes nothing, the signature's leading spaces and a settings
// write that fails.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <ctime>

#include "core/commands.h"
#include "options/keywords.h"
#include "options/ui/door_dialog.h"
#include "options/ui/list_dialogs.h"
#include "options/ui/option_commands.h"
#include "options/ui/option_dialogs.h"
#include "reply/rep_packet.h"
#include "reply/ui/reply_fixture.h"
#include "reply/ui/reply_list_dialog.h"
#include "support/reply_records.h"

using namespace tazlon;
using namespace tazlon::test;
namespace fs = std::filesystem;

namespace {

QwkMessageSpec Message(std::uint16_t conference, std::string number, std::string to,
                       std::string from, std::string subject, std::string text) {
  QwkMessageSpec m;
  m.conference = conference;
  m.number = std::move(number);
  m.to = std::move(to);
  m.from = std::move(from);
  m.subject = std::move(subject);
  m.text = std::move(text);
  return m;
}

struct SetFixture : ReplyFixture {
  OptionCommands* options = nullptr;
  SetFixture() {
    packet.conferences = {{3, "Chat"}, {12, "Files"}};
    packet.doorId = "DOOR = QMAIL\r\nVERSION = 4.0\r\n";
    packet.messages = {Message(3, "250", "JOHN DOE", "JOHN SMITH", "Weekend plans",
                               Lines({"Are you coming on Saturday?", "", "  John"}))};
    ProfileFile profile = Profile();
    profile.PutStrings("PTR", {{"3", "250"}, {"12", "1200"}});
    SaveUsers(profile, {"Ann Lee"});
    options = RegisterOptionCommands(host.registry, host, *session, *store, &host.window);
  }
  std::string Bytes(const fs::path& p) const { return fs::exists(p) ? ReadFileBytes(p) : "-"; }
  fs::path GlobalPath() const { return root / "ini" / "Tazlon.INI"; }
  fs::path ProfilePath() const { return root / "prog" / "TESTBBS.PRO"; }
};

int IndexOfConference(QComboBox* box, int conference) {
  return box->findData(conference);
}

std::string Text(const ReplyRead& r) {
  std::string t = r.text;
  t.resize(t.find_last_of('\xE3') + 1);
  return t;
}

using Record = test::ReplyRecord;

}  // namespace

class SetDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void doorLinesGoIntoAControlMessageToTheDoor() {
    SetFixture fx;
    QVERIFY(fx.Open());
    fx.Show(0, 0);  // area "Chat", conference 3
    bool shown = false;
    WhenShown<DoorDialog>([&](DoorDialog* d) {
      shown = true;
      d->addBox()->setCurrentIndex(IndexOfConference(d->addBox(), 12));
      d->personalBox()->setChecked(true);
      d->resetBox()->setCurrentIndex(IndexOfConference(d->resetBox(), 3));
      // An empty message number is refused, not sent as "RESET 3 ".
      d->accept();
      QVERIFY(d->isVisible());
      QCOMPARE(fx.host.script.Errors().back(), std::string("to Msg: a message number is needed"));
      QCOMPARE(d->commandList()->count(), 0);
      d->toMsgField()->setText(QStringLiteral("250"));
      QVERIFY(d->MoveChoices());
      // A protocol the door does not know keeps the dialog open.
      d->protocolField()->setText(QStringLiteral("1"));
      d->accept();
      QVERIFY(d->isVisible());
      d->protocolField()->setText(QStringLiteral("z"));
      d->maxSizeField()->setText(QStringLiteral("1024"));
      d->accept();
    });
    fx.Run(cmd::kDoorControl);
    QVERIFY(shown);
    QCOMPARE(fx.Count(), 1);
    const ReplyRead r = fx.Reply(0);
    QCOMPARE(Text(r), std::string("ADD 12 YOURS\xE3RESET 3 250\xE3MAXSIZE 1024\xE3PROTOCOL Z\xE3"));
    QCOMPARE(std::string(r.header.To()), std::string("QMAIL") + std::string(20, ' '));
    QCOMPARE(std::string(r.header.Subject()), std::string("CONFIG") + std::string(19, ' '));
    QCOMPARE(r.header.bytes[0], '*');
    QCOMPARE(static_cast<int>(r.header.Conference()), 3);

    // The reply packet holds it as the door will read it.
    RepJob job;
    job.workDir = fx.session->workDir();
    job.upDir = fx.root / "up";
    job.bbsId = "TESTBBS";
    QCOMPARE(BuildRepPacket(job, fx.host.script), RepOutcome::kMade);
    const fs::path out = fx.root / "msg.out";
    QCOMPARE(RunCommand("unzip -p " + Quoted(fx.root / "up" / "TESTBBS.REP") + " TESTBBS.MSG > " +
                        Quoted(out)),
             0);
    const std::vector<Record> records = test::ReadReplyRecords(ReadFileBytes(out));
    QCOMPARE(records.size(), std::size_t(1));
    const std::string& h = records[0].header;
    QCOMPARE(h[0], '*');
    QCOMPARE(h.substr(1, 7), std::string("3      "));
    QCOMPARE(h.substr(21, 5), std::string("QMAIL"));
    QCOMPARE(h.substr(46, 8), std::string("JOHN DOE"));
    QCOMPARE(h.substr(71, 6), std::string("CONFIG"));
    QCOMPARE(h.substr(116, 6), std::string("2     "));
    QCOMPARE(static_cast<unsigned char>(h[122]), 0xE1);
    QCOMPARE(static_cast<unsigned char>(h[123]) | static_cast<unsigned char>(h[124]) << 8, 3);
    QVERIFY(records[0].text.starts_with("ADD 12 YOURS\xE3"));
  }

  void doorPointersAndNothingToSend() {
    SetFixture fx;
    QVERIFY(fx.Open());
    fx.Show(0, 0);
    WhenShown<DoorDialog>([&](DoorDialog* d) {
      d->pointersButton()->click();
      QCOMPARE(d->commandList()->count(), 2);
      QCOMPARE(d->commandList()->item(1)->text(), QStringLiteral("RESET 12 1200"));
      d->commandList()->clear();
      d->accept();  // nothing chosen, nothing typed
    });
    fx.Run(cmd::kDoorControl);
    QCOMPARE(fx.Count(), 0);
    QVERIFY(!fs::exists(fx.store->path()));
    QVERIFY(fx.host.script.Errors().empty());
  }

  void forwardKeepsTheTextWithTheNewAddresseeAndArea() {
    SetFixture fx;
    QVERIFY(fx.Open());
    fx.Show(0, 0);
    const std::string profileBefore = fx.Bytes(fx.ProfilePath());
    WhenShown<CopyDialog>([&](CopyDialog* d) {
      QCOMPARE(d->toBox()->currentText(), QString());
      QVERIFY(d->privateBox()->isChecked());
      QVERIFY(d->editBox()->isVisibleTo(d));
      d->toBox()->setEditText(QStringLiteral("Mary Roe"));
      d->areaBox()->setCurrentIndex(1);  // "Files", conference 12
      d->privateBox()->setChecked(false);
      d->accept();
    });
    fx.Run(cmd::kForward);
    QCOMPARE(fx.Count(), 1);
    const ReplyRead r = fx.Reply(0);
    QCOMPARE(std::string(r.header.To()).substr(0, 9), std::string("MARY ROE "));
    QCOMPARE(std::string(r.header.Subject()).substr(0, 13), std::string("Weekend plans"));
    QCOMPARE(static_cast<int>(r.header.Conference()), 12);
    QCOMPARE(r.header.bytes[0], ' ');
    QCOMPARE(std::string(r.header.Reference()), std::string(8, ' '));
    const std::string text = Text(r);
    QVERIFY(text.starts_with(" From: JOHN SMITH"));
    QVERIFY(text.find(std::string(64, '=') + "\xE3") != std::string::npos);
    QVERIFY(text.ends_with(Lines({"Are you coming on Saturday?", "", "  John"})));

    // The typed name is in the list in memory, not in the profile...
    QCOMPARE(fx.session->board().users, (std::vector<std::string>{"Ann Lee", "Mary Roe"}));
    QCOMPARE(fx.Bytes(fx.ProfilePath()), profileBefore);
    // ...until Save List.
    WhenShown<CopyDialog>([&](CopyDialog* d) {
      QCOMPARE(d->toBox()->currentText(), QStringLiteral("Mary Roe"));  // the last chosen
      d->toBox()->setEditText(QStringLiteral("Bob = [Smith]; Jr"));
      d->saveListButton()->click();
      d->reject();
    });
    fx.Run(cmd::kForward);
    QCOMPARE(fx.Count(), 1);
    QCOMPARE(LoadUsers(fx.Profile()),
             (std::vector<std::string>{"Ann Lee", "Mary Roe", "Bob = [Smith]; Jr"}));
  }

  // The reply list's Copy opens the same dialog in copy mode: the users
  // list, the reply's private flag shown, no "edit first".
  void replyListCopyGoesThroughTheUsersList() {
    SetFixture fx;
    QVERIFY(fx.Open());
    fx.Show(0, 0);
    fx.options->ServeReplyCopy(*fx.replies);
    WhenShown<CopyDialog>([](CopyDialog* d) {
      d->toBox()->setEditText(QStringLiteral("Mary Roe"));
      d->accept();
    });
    fx.Run(cmd::kForward);
    QCOMPARE(fx.Count(), 1);
    fx.Run(cmd::kListReplies);
    ReplyListDialog* list = fx.replies->replyList();
    QVERIFY(list);
    bool copyMode = false, shownPrivate = false;
    WhenShown<CopyDialog>([&](CopyDialog* d) {
      copyMode = d->editBox()->isHidden();
      shownPrivate = d->privateBox()->isChecked();
      d->toBox()->setCurrentIndex(d->toBox()->findText(QStringLiteral("Ann Lee")));
      d->areaBox()->setCurrentIndex(1);  // "Files", conference 12
      d->accept();
    });
    list->button(QStringLiteral("copy"))->click();
    QVERIFY(copyMode);
    QVERIFY(shownPrivate);
    QCOMPARE(fx.Count(), 2);
    const ReplyRead copy = fx.Reply(1);
    QCOMPARE(copy.header.FieldTrimmed(qwk::kToOffset, 25), std::string("Ann Lee"));
    QCOMPARE(static_cast<int>(copy.header.Conference()), 12);
    list->close();
  }

  void forwardWithoutAddresseeStaysOpen() {
    SetFixture fx;
    QVERIFY(fx.Open());
    fx.Show(0, 0);
    WhenShown<CopyDialog>([&](CopyDialog* d) {
      d->toBox()->setEditText(QString());
      d->accept();
      QVERIFY(d->isVisible());
      QCOMPARE(fx.host.script.Errors().back(), std::string("Message must have addressee"));
      d->reject();
    });
    fx.Run(cmd::kForward);
    QCOMPARE(fx.Count(), 0);
  }

  void cancelLeavesTheSettingsFilesAsTheyWere() {
    SetFixture fx;
    QVERIFY(fx.Open());
    fx.Show(0, 0);
    ProfileFile keys = fx.Profile();
    SaveKeywords(keys, {"modem"});
    const std::string global = fx.Bytes(fx.GlobalPath());
    const std::string profile = fx.Bytes(fx.ProfilePath());
    const std::string quote = fx.settings.quote;
    WhenShown<ReplyOptionsDialog>([](ReplyOptionsDialog* d) {
      d->codePages()->button(3)->click();
      d->quoteField()->setText(QStringLiteral("XX"));
      d->reject();
    });
    fx.Run(cmd::kReplyOptions);
    WhenShown<OptionsDialog>([](OptionsDialog* d) {
      d->buttonsChoice()->button(0)->click();
      d->reject();
    });
    fx.Run(cmd::kOptions);
    WhenShown<BbsOptionsDialog>([](BbsOptionsDialog* d) {
      d->signatureField()->setText(QStringLiteral("Changed"));
      d->reject();
    });
    fx.Run(cmd::kBbsOptions);
    WhenShown<UsersDialog>([](UsersDialog* d) {
      d->usersBox()->setEditText(QStringLiteral("Zed"));
      d->addButton()->click();
      d->usersBox()->setCurrentIndex(0);
      d->deleteButton()->click();
      d->reject();
    });
    fx.Run(cmd::kUsers);
    QCOMPARE(fx.session->board().users, std::vector<std::string>{"Ann Lee"});
    WhenShown<KeywordsDialog>([](KeywordsDialog* d) {
      d->keywordsBox()->setEditText(QStringLiteral("fidonet"));
      d->addButton()->click();
      d->reject();
    });
    fx.Run(cmd::kKeywords);
    WhenShown<DoorDialog>([](DoorDialog* d) {
      d->pointersButton()->click();
      d->reject();
    });
    fx.Run(cmd::kDoorControl);
    WhenShown<CopyDialog>([](CopyDialog* d) {
      d->toBox()->setEditText(QStringLiteral("Mary Roe"));
      d->editBox()->setChecked(!d->editBox()->isChecked());
      d->reject();
    });
    fx.Run(cmd::kForward);
    QCOMPARE(fx.Bytes(fx.GlobalPath()), global);
    QCOMPARE(fx.Bytes(fx.ProfilePath()), profile);
    QCOMPARE(fx.Count(), 0);
    QCOMPARE(fx.settings.replyCP, 2);
    QCOMPARE(fx.settings.quote, quote);
    QVERIFY(fx.host.script.Errors().empty());
  }

  void signatureKeepsItsLeadingSpaces() {
    SetFixture fx;
    QVERIFY(fx.Open());
    WhenShown<BbsOptionsDialog>([](BbsOptionsDialog* d) {
      d->signatureField()->setText(QStringLiteral("  Jo Doe"));
      d->accept();
    });
    fx.Run(cmd::kBbsOptions);
    QVERIFY(ReadFileBytes(fx.ProfilePath()).find("Sig=\x7F\x7FJo Doe\n") != std::string::npos);
    QCOMPARE(fx.session->board().sig, std::string("  Jo Doe"));
    bool shown = false;
    WhenShown<BbsOptionsDialog>([&](BbsOptionsDialog* d) {
      shown = true;
      QCOMPARE(d->signatureField()->text(), QStringLiteral("  Jo Doe"));
      d->reject();
    });
    fx.Run(cmd::kBbsOptions);
    QVERIFY(shown);
  }

  void replyOptionsSwitchTheScreenExceptForSevenBitAscii() {
    SetFixture fx;
    WhenShown<ReplyOptionsDialog>([](ReplyOptionsDialog* d) {
      d->codePages()->button(3)->click();  // MAC
      d->quoteField()->setText(QStringLiteral("#>>>"));
      d->accept();
    });
    fx.Run(cmd::kReplyOptions);
    QCOMPARE(fx.settings.replyCP, 3);
    QCOMPARE(fx.settings.quote, std::string("#>>"));
    QCOMPARE(GlobalIni().GetInt("Tazlon", "ViewCP", -1), 3);
    QTRY_VERIFY(!fx.host.ran.empty());
    QCOMPARE(fx.host.ran.back(), cmd::kCodePageFirst + 3);

    fx.host.ran.clear();
    WhenShown<ReplyOptionsDialog>([](ReplyOptionsDialog* d) {
      d->codePages()->button(5)->click();  // ASCII 7bits
      d->accept();
    });
    fx.Run(cmd::kReplyOptions);
    QCOMPARE(GlobalIni().GetInt("Tazlon", "ReplyCP", -1), 5);
    QCOMPARE(GlobalIni().GetInt("Tazlon", "ViewCP", -1), 3);
    QTest::qWait(50);
    QVERIFY(fx.host.ran.empty());
  }

  void theQuoteShowsItsDosCharacters() {
    SetFixture fx;
    fx.settings.quote = "#\xAF";  // CP 437: a right guillemet
    WhenShown<ReplyOptionsDialog>([](ReplyOptionsDialog* d) {
      QCOMPARE(d->quoteField()->text(), QStringLiteral("#\u00BB"));
      d->quoteField()->setText(QStringLiteral("\u00BB#"));
      d->accept();
    });
    fx.Run(cmd::kReplyOptions);
    QCOMPARE(fx.settings.quote, std::string("\xAF#"));
    QCOMPARE(GlobalIni().GetString("Tazlon", "Quote"), std::string("\xAF#"));
  }

  void usersListOkWritesWhatWasAddedAndDeleted() {
    SetFixture fx;
    QVERIFY(fx.Open());
    WhenShown<UsersDialog>([](UsersDialog* d) {
      QCOMPARE(d->windowTitle(), QStringLiteral("Users list - TESTBBS"));
      d->usersBox()->setCurrentIndex(0);
      d->deleteButton()->click();
      QVERIFY(!d->deleteButton()->isEnabled());  // the last name went
      d->usersBox()->setEditText(QStringLiteral("ann lee"));
      d->addButton()->click();
      QVERIFY(d->deleteButton()->isEnabled());
      d->usersBox()->setEditText(QStringLiteral("Ann Lee"));  // differs only in case
      d->accept();
    });
    fx.Run(cmd::kUsers);
    const std::vector<std::string> want = {"ann lee", "Ann Lee"};
    QCOMPARE(LoadUsers(fx.Profile()), want);
    QCOMPARE(fx.session->board().users, want);
  }

  void aFailedWriteIsToldAndTheDialogStays() {
    SetFixture fx;
    fs::create_directories(fx.GlobalPath());  // the settings file cannot be written
    bool stayed = false;
    WhenShown<OptionsDialog>([&](OptionsDialog* d) {
      d->accept();
      stayed = d->isVisible();
      d->reject();
    });
    fx.Run(cmd::kOptions);
    QVERIFY(stayed);
    QVERIFY(fx.host.script.Showed("Writing File:"));
  }

  void aKeywordTypedBeforeOkIsKeptUpToThirtyTwo() {
    SetFixture fx;
    QVERIFY(fx.Open());
    std::vector<std::string> words;
    for (int i = 1; i <= 31; ++i) words.push_back("word" + std::to_string(i));
    ProfileFile profile = fx.Profile();
    SaveKeywords(profile, words);
    WhenShown<KeywordsDialog>([](KeywordsDialog* d) {
      d->keywordsBox()->setEditText(QStringLiteral("typed"));
      d->accept();
    });
    fx.Run(cmd::kKeywords);
    const std::vector<std::string> stored = LoadKeywords(fx.Profile());
    QCOMPARE(stored.size(), std::size_t(32));
    QCOMPARE(stored.back(), std::string("typed"));
    bool stayed = false;
    WhenShown<KeywordsDialog>([&](KeywordsDialog* d) {
      d->keywordsBox()->setEditText(QStringLiteral("one more"));
      d->accept();
      stayed = d->isVisible();
      d->reject();
    });
    fx.Run(cmd::kKeywords);
    QVERIFY(stayed);
    QVERIFY(fx.host.script.Showed("List too big,truncated "));
  }
};

QTEST_MAIN(SetDialogsTest)
#include "set_dialogs_test.moc"
