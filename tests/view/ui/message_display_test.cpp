// Making a message current: header fields, read and replied marks, the
// number field forms, the private colour, the personal beep, stored replies.
#include <QDir>
#include <QTest>

#include "core/codepage.h"
#include "packet/packet_reader.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "view/ui/header_panel.h"
#include "view/ui/message_display.h"
#include "view/ui/message_view.h"

using namespace tazlon;

namespace {

test::QwkMessageSpec Msg(std::uint16_t conference, const char* number, char status, const char* to,
                         const char* from, const char* subject, std::string text) {
  test::QwkMessageSpec m;
  m.conference = conference;
  m.number = number;
  m.status = status;
  m.to = to;
  m.from = from;
  m.subject = subject;
  m.text = std::move(text);
  return m;
}

}  // namespace

class MessageDisplayTest : public QObject {
  Q_OBJECT

  test::TempDir m_dir;
  PacketTables m_tables;
  DisplayOptions m_opt;

 private slots:
  void initTestCase() {
    test::QwkPacketSpec p;
    p.conferences = {{0, "Main Board"}, {7, "Caf\x82 Talk"}};
    p.messages = {
        Msg(0, "101", ' ', "ALL", "SYSOP", "Welcome", "Hello all\xE3"),
        Msg(7, "102", '*', "JOHN DOE", "Jos\x82", "Caf\x82", "> quoted\xE3private note\xE3"),
        Msg(7, "103", '~', "john doe", "MARY", "Voice", "Listen\xE3[TALK]\x1B[8mDATA"),
    };
    p.WriteTo(m_dir.path());
    ReadOptions ro;
    ro.workDir = m_dir.path();
    ro.dateOrder = 1;
    test::ScriptedPrompter prompter;
    QCOMPARE(ReadPacket(m_tables, ro, prompter), 1);
    QCOMPARE(m_tables.MessageCount(), 3);
    m_opt.packetCodePage = kCp437;
    m_opt.dateOrder = 1;
    m_opt.dateSeparator = ".";
    m_opt.userName = "JOHN DOE";
    m_opt.userNameLength = 8;
  }

  void showsPacketMessages() {
    MessageView view;
    view.resize(view.sizeForCells(80, 20));
    HeaderPanel panel;
    MessageDisplay display(view, panel);
    int beeps = 0;
    int sounds = 0;
    display.onBeep = [&] { ++beeps; };
    display.onSoundPart = [&](SoundPart part, std::string_view, std::size_t) {
      QCOMPARE(part, SoundPart::Talk);
      ++sounds;
    };
    const int area = AreaIndexOf(m_tables, 7);
    // Private, personal: "Prv Rd" in the status colour, a beep.
    QVERIFY(display.ShowMessage(m_tables, area, 0, m_opt));
    const HeaderFields& f = display.fields();
    QCOMPARE(QByteArray::fromStdString(f.from.substr(0, 5)), QByteArray("Jos\xE9 "));
    QCOMPARE(QByteArray::fromStdString(f.subject.substr(0, 4)), QByteArray("Caf\xE9"));
    QCOMPARE(QString::fromStdString(f.status), QStringLiteral("Prv Rd    "));
    QVERIFY(f.privateMessage);
    QCOMPARE(QString::fromStdString(f.number), QStringLiteral("102    -   1 of   2"));
    QCOMPARE(QString::fromStdString(f.dateTime), QStringLiteral("15.01.26 12:00"));
    // Two lines and the block's padding of 107 spaces, wrapped at 80 columns.
    QCOMPARE(QString::fromStdString(f.lines), QStringLiteral("4   "));
    QCOMPARE(beeps, 1);
    QVERIFY(BitmapTest(m_tables.readBitmap, display.messageIndex()));
    QVERIFY(panel.hasFields());
    QCOMPARE(panel.statusColor(), QColor(Qt::red));
    panel.setColors(0xFF0000, 0x80FFFF, 0xC0C0C0);
    QCOMPARE(panel.statusColor(), QColor(Qt::white));

    // Shown again: read before ("#"); after a reply: "R".
    const int index = display.messageIndex();
    m_tables.messages[index].flags |= kMessageReplied;
    QVERIFY(display.ShowMessage(m_tables, area, 0, m_opt));
    QCOMPARE(QString::fromStdString(display.fields().status), QStringLiteral("Prv Rd  #R"));

    // A personal message with a voice part does not beep; its part is reported.
    QVERIFY(display.ShowMessage(m_tables, area, 1, m_opt));
    QCOMPARE(beeps, 2);
    QCOMPARE(sounds, 1);
    QCOMPARE(QString::fromStdString(display.fields().status), QStringLiteral("Cmt Ur    "));

    // Reached through search: the number field is blank.
    QVERIFY(display.ShowMessage(m_tables, -1 - 0, 0, m_opt));
    QCOMPARE(display.fields().number, std::string(21, ' '));
    QCOMPARE(QString::fromStdString(display.fields().area), QStringLiteral("Main Board    "));
    // A conference no area has.
    m_tables.areas[0].conference = 55;
    QVERIFY(display.ShowMessage(m_tables, -1 - 0, 0, m_opt));
    m_tables.areas[0].conference = 0;
    QCOMPARE(QString::fromStdString(display.fields().area), QStringLiteral("* unknow *"));
    QVERIFY(!display.ShowMessage(m_tables, area, 5, m_opt));
    QVERIFY(!display.ShowMessage(m_tables, -1 - 40, 0, m_opt));

    QDir().mkpath(QStringLiteral(TAZLON_BINARY_DIR "/screenshots"));
    panel.resize(panel.sizeHint());
    QVERIFY(panel.grab().save(QStringLiteral(TAZLON_BINARY_DIR "/screenshots/header-panel.png")));

    display.Clear();
    QVERIFY(!panel.hasFields());
    QVERIFY(view.model().empty());
  }

  // A current board's UTF-8 message: its letters reach the screen's cells
  // (not "?"), the keyword match is highlighted over whole letters, and a
  // forward takes the text in the board's code page.
  void showsUtf8MessageByItsLetters() {
    test::TempDir dir;
    test::QwkPacketSpec p;
    test::QwkMessageSpec m = Msg(0, "201", ' ', "ALL", "SYSOP", "Caf\xC3\xA9", "");
    m.text = "Привет, café ─ Ωmega\nsecond line\n";
    m.headers = {{"Utf8", "true"}, {"Subject", "Caf\xC3\xA9 и чай"}};
    p.messages = {m};
    p.WriteTo(dir.path());
    PacketTables t;
    ReadOptions ro;
    ro.workDir = dir.path();
    test::ScriptedPrompter prompter;
    QCOMPARE(ReadPacket(t, ro, prompter), 1);
    // A match of "café" as search finds it: in bytes of the stored message.
    t.messages[0].keywordOffset = 128 + 14;
    t.messages[0].keywordLength = 5;

    MessageView view;
    view.resize(view.sizeForCells(80, 20));
    HeaderPanel panel;
    MessageDisplay display(view, panel);
    QVERIFY(display.ShowMessage(t, -1 - 0, 0, m_opt));
    MessageViewModel model = view.model();  // the screen as the next paint builds it
    const Screen& s = model.BuildScreen(view.colors());
    QVERIFY(view.model().layout().utf8);
    QCOMPARE(s.At(0, 0).code, U'П');
    QCOMPARE(s.At(0, 11).code, U'é');
    QCOMPARE(s.At(0, 13).code, U'─');
    QCOMPARE(s.At(0, 15).code, U'Ω');
    QCOMPARE(s.At(0, 16).code, 0u);
    QCOMPARE(s.At(0, 16).ch, static_cast<unsigned char>('m'));
    QCOMPARE(QByteArray::fromStdString(s.RowText(1).substr(0, 11)), QByteArray("second line"));
    for (int c = 0; c < 20; ++c)
      QCOMPARE(s.At(0, c).fg, c >= 8 && c < 12 ? view.colors().highlight : view.colors().text);
    QCOMPARE(display.fields().subjectUtf8, std::string("Caf\xC3\xA9 и чай"));
    // Forwarded in the board's code page: é, ─ and Ω are letters of CP 437.
    const std::string forward = display.ForwardText("SOMEONE", "", kCp437, nullptr);
    QVERIFY(forward.find("??????, caf\x82 \xC4 \xEAmega\xE3") != std::string::npos);
  }

  void showsRepliesAndArchivedMessages() {
    MessageView view;
    view.resize(view.sizeForCells(80, 20));
    HeaderPanel panel;
    MessageDisplay display(view, panel);
    const test::QwkMessageSpec reply = Msg(7, "0", '+', "MARY", "JOHN DOE", "Re: Voice",
                                           "Thanks\xE3"
                                           "bye\xE3");
    const std::string bytes = std::string(128, 'x') + test::MessageBytes(reply);
    test::WriteFileBytes(m_dir / "TESTBBS.MSG", bytes);
    test::ScriptedPrompter prompter;
    const int area =
        display.ShowReply(m_dir / "TESTBBS.MSG", 128, 2, 5, &m_tables, m_opt, prompter);
    QCOMPARE(area, AreaIndexOf(m_tables, 7));
    QCOMPARE(QString::fromStdString(display.fields().number),
             QStringLiteral("Reply   3 of   5   "));
    QVERIFY(
        view.model().text().starts_with("Thanks\xE3"
                                        "bye\xE3"));
    QVERIFY(prompter.boxes().empty());
    QCOMPARE(display.ShowReply(m_dir / "none.MSG", 0, 0, 1, &m_tables, m_opt, prompter), -1);
    QCOMPARE(QString::fromStdString(prompter.errors().at(0)),
             QString::fromStdString("Reading File:\n" + (m_dir / "none.MSG").string()));

    const QwkHeader h = test::MakeHeader(reply, 2);
    display.ShowArchived(h, "archived text\xE3", "Folder: Friends of the BBS scene", kMessageRead,
                         9, 4, m_opt);
    QVERIFY(display.fromArchive());
    QCOMPARE(QString::fromStdString(display.fields().number), QStringLiteral("0      "));
    QCOMPARE(QString::fromStdString(display.fields().area),
             QStringLiteral("Folder: Friends of the BB"));
    QCOMPARE(view.model().layout().lines[0].highlightColumn(), 9);

    // Forwarding the shown message.
    const std::string fwd = display.ForwardText("Someone Else", "To: ", kCp437);
    QVERIFY(fwd.starts_with(" From: JOHN DOE"));
    QVERIFY(fwd.ends_with("archived text\xE3"));
  }
};

QTEST_MAIN(MessageDisplayTest)
#include "message_display_test.moc"
