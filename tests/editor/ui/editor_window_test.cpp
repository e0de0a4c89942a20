// The internal editor window, driven as the user drives it (offscreen).
#include "editor/ui/editor_window.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <fstream>
#include <memory>

#include "core/codepage.h"
#include "core/settings.h"
#include "core/ui/qt_text.h"
#include "editor/editor_commands.h"
#include "editor/editor_text.h"
#include "sound/fake_devices.h"
#include "sound/talkline.h"
#include "sound/ui/record_dialog.h"
#include "sound/wav.h"
#include "spell/ui/spell_editor.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tazlon;
using tazlon::test::ScriptedPrompter;
using tazlon::test::TempDir;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A square wave loud enough to need no gain.
Bytes Tone(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = (i / 6) % 2 ? 0xC8 : 0x38;
  return b;
}

struct Fixture {
  TempDir dir;
  Settings settings;
  ScriptedPrompter prompter;
  ReplyInProgress reply;
  // Before the window: it stops them when it goes.
  test::FakeSource source;
  test::FakeSink voice, music;
  std::unique_ptr<EditorWindow> window;
  std::vector<fs::path> chosen;  // what the file dialog answers, in order
  std::vector<fs::path> recorded;
  std::vector<HeaderMode> headers;
  bool headerAnswer = false;

  Fixture() {
    settings.rmargem = 80;
    settings.margem = 4;
    reply.addressee = "JOHN SMITH";
    reply.subject = "Weekend";
    window = MakeWindow();
  }

  std::unique_ptr<EditorWindow> MakeWindow() {
    auto w = std::make_unique<EditorWindow>(settings, prompter);
    w->SetDraftPath(dir / "draft.txt");
    w->chooseFile = [this](int, const fs::path&) -> std::optional<fs::path> {
      if (chosen.empty()) return std::nullopt;
      fs::path p = chosen.front();
      chosen.erase(chosen.begin());
      return p;
    };
    w->recordAttachment = [this](const fs::path& p) { recorded.push_back(p); };
    w->runHeader = [this](HeaderMode mode) {
      headers.push_back(mode);
      return headerAnswer;
    };
    return w;
  }

  int files = 0;

  void UseFakeDevices() { window->SetSoundDevices(source, voice, music); }
  fs::path WriteWav(const Bytes& samples) {
    const fs::path p = dir / ("voice" + std::to_string(++files) + ".wav");
    std::ofstream out(p, std::ios::binary);
    tazlon::WriteWav(out, samples);
    return p;
  }
  // One note, A4, for a quarter of a second.
  fs::path WriteMidi() {
    const fs::path p = dir / ("song" + std::to_string(++files) + ".mid");
    const std::string song(
        "MThd\0\0\0\x06\0\0\0\x01\0\x60"
        "MTrk\0\0\0\x0C\0\x90\x45\x64\x18\x80\x45\0\0\xFF\x2F\0",
        14 + 8 + 12);
    test::WriteFileBytes(p, song);
    return p;
  }

  EditorEdit* edit() const { return window->textEdit(); }
  QString Text() const { return edit()->LogicalText(); }
  void Start(const std::string& text) {
    QVERIFY(window->Start(reply, text));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }
  void CaretToEnd() {
    QTextCursor c = edit()->textCursor();
    c.movePosition(QTextCursor::End);
    edit()->setTextCursor(c);
  }
};

// A paragraph of `words` words, some hyphenated (Qt would break after them).
std::string Paragraph(int words, int seed) {
  std::string p;
  for (int i = 0; i < words; ++i) {
    if (!p.empty()) p += ' ';
    const int k = (i * 7 + seed) % 9;
    p += k == 0 ? "e-mail" : k == 1 ? "a" : k == 2 ? "well-known" : k == 3 ? "caf\xE9" : "word";
  }
  return p;
}

int Count(const std::string& s, std::string_view what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

std::string WithoutSoftBreaks(std::string s) {
  for (std::size_t at = s.find("\r\r\n"); at != std::string::npos; at = s.find("\r\r\n", at)) {
    s.erase(at, 3);
  }
  return s;
}

}  // namespace

class EditorWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void enterIndentsAndIsOneUndoStep() {
    Fixture fx;
    fx.Start("Hello");
    fx.CaretToEnd();
    QTest::keyClick(fx.edit(), Qt::Key_Return);
    QCOMPARE(fx.Text(), QStringLiteral("Hello\n    "));
    QTest::keyClicks(fx.edit(), QStringLiteral("next"));
    QCOMPARE(fx.Text(), QStringLiteral("Hello\n    next"));
    fx.window->RunCommand(edcmd::kUndo);  // the word typed
    QCOMPARE(fx.Text(), QStringLiteral("Hello\n    "));
    fx.window->RunCommand(edcmd::kUndo);  // Enter and its indent together
    QCOMPARE(fx.Text(), QStringLiteral("Hello"));
    QVERIFY(!fx.edit()->canUndo());
    fx.window->RunCommand(edcmd::kRedo);
    QTest::keyClick(fx.edit(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(fx.Text(), QStringLiteral("Hello\n    next"));
    // Shift+Enter is a paragraph too, never a line break of its own.
    QTest::keyClick(fx.edit(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(fx.Text(), QStringLiteral("Hello\n    next\n    "));
  }

  void marginSixtyWrapsAsShownAndStoresCrCrLf() {
    Fixture fx;
    fx.settings.rmargem = 60;
    const std::string text = Paragraph(120, 1) + "\r\n\r\nShort line.\r\n" + Paragraph(45, 4);
    fx.Start(text);
    QTRY_COMPARE(fx.window->columnsLabel()->text(), QStringLiteral("Col=60"));
    QCOMPARE(fx.edit()->columns(), 60);
    // Typing at the end of the first paragraph wraps there too.
    QTextCursor c = fx.edit()->textCursor();
    c.setPosition(fx.edit()->document()->firstBlock().length() - 1);
    fx.edit()->setTextCursor(c);
    QTest::keyClicks(fx.edit(), QStringLiteral(" and more words typed at the end of it"));

    // The lines on screen are the lines stored.
    int shownSoft = 0;
    for (QTextBlock b = fx.edit()->document()->begin(); b.isValid(); b = b.next()) {
      shownSoft += static_cast<int>(b.text().count(QChar::LineSeparator));
    }
    fx.window->RunCommand(edcmd::kSave);
    QVERIFY(!fx.window->Editing());
    const EditResult r = fx.window->Result();
    QCOMPARE(r.outcome, EditResult::Outcome::Edited);
    QVERIFY(shownSoft > 10);
    QCOMPARE(Count(r.text, "\r\r\n"), shownSoft);
    std::size_t start = 0;
    while (start < r.text.size()) {
      std::size_t end = r.text.find('\n', start);
      if (end == std::string::npos) end = r.text.size();
      std::string line = r.text.substr(start, end - start);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      QVERIFY2(line.size() <= 60, line.c_str());
      QVERIFY2(line.empty() || line.back() != '-' || line.size() == 60, line.c_str());
      start = end + 1;
    }
    std::string want = text;
    want.insert(Paragraph(120, 1).size(), " and more words typed at the end of it");
    QCOMPARE(WithoutSoftBreaks(r.text), want);
  }

  void backspaceAtASoftBreakDeletesTheCharacterBeforeIt() {
    Fixture fx;
    fx.settings.rmargem = 20;
    fx.Start("aaaa bbbb cccc dddd eeee ffff gggg");
    QTRY_COMPARE(fx.edit()->columns(), 20);
    const QString shown = fx.edit()->document()->firstBlock().text();
    const int soft = static_cast<int>(shown.indexOf(QChar::LineSeparator));
    QVERIFY(soft > 0);
    QTextCursor c = fx.edit()->textCursor();
    c.setPosition(soft + 1);  // the start of the second line
    fx.edit()->setTextCursor(c);
    QTest::keyClick(fx.edit(), Qt::Key_Backspace);
    QCOMPARE(fx.Text(), QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg").remove(soft - 1, 1));
  }

  void longTextLoadsAndSavesByteForByte() {
    Fixture fx;
    // 44,018 bytes: every Windows-set byte but the line ends, in lines that fit.
    std::string text;
    for (int i = 0; text.size() < kTextBufferSize; ++i) {
      std::string line;
      for (int k = 0; k < 70; ++k) {
        unsigned char b = static_cast<unsigned char>(0x20 + (i * 71 + k) % 0xE0);
        line += static_cast<char>(b);
      }
      if (i % 9 == 0) line = "\t\x1B[1m" + line.substr(0, 50);
      text += line + "\r\n";
    }
    text.resize(kTextBufferSize - 2);
    text += "\r\n";
    QCOMPARE(text.size(), std::size_t{44018});
    fx.Start(text);
    QCOMPARE(fx.edit()->logicalLength(), static_cast<int>(EditorLines(text).size()));

    // Typing cannot make it longer; the loaded text is not cut.
    fx.CaretToEnd();
    QTest::keyClicks(fx.edit(), QStringLiteral("x"));
    QCOMPARE(fx.prompter.errors().size(), std::size_t{1});
    QVERIFY(fx.prompter.errors()[0].rfind("Not enough memory ", 0) == 0);
    QVERIFY(fx.prompter.errors()[0].find("Edit") != std::string::npos);
    // Select All takes all of it.
    fx.window->RunCommand(edcmd::kSelectAll);
    QCOMPARE(fx.edit()->textCursor().selectedText().size(),
             fx.edit()->document()->characterCount() - 1);
    fx.CaretToEnd();

    fx.window->RunCommand(edcmd::kSave);
    const EditResult r = fx.window->Result();
    QCOMPARE(r.text.size(), text.size());
    QVERIFY(r.text == text);
  }

  void includeFile() {
    Fixture fx;
    const std::string box = "\xDA\xC4\xC4\xBF\r\n\xB3 \x87 \xB3\r\n\xC0\xC4\xC4\xD9\r\n";
    test::WriteFileBytes(fx.dir / "BOX.TXT", box);
    test::WriteFileBytes(fx.dir / "PLAIN.TXT", std::string("one\0two\r\n", 9));
    fx.Start("Top\r\n");
    fx.CaretToEnd();
    fx.chosen = {fx.dir / "BOX.TXT", fx.dir / "PLAIN.TXT"};
    fx.window->RunCommand(edcmd::kInclude);
    const QString boxShown = FromWindows(EditorLines(PacketToWindows(box, kCp437)));
    QCOMPARE(fx.Text(), QStringLiteral("Top\n") + boxShown);
    QVERIFY(!boxShown.contains(QChar(0xDA)));  // not taken as Windows letters
    fx.window->RunCommand(edcmd::kInclude);
    QCOMPARE(fx.Text(), QStringLiteral("Top\n") + boxShown + QStringLiteral("one two\n"));
    QVERIFY(fx.prompter.texts().empty());
    // The file is one undo step.
    fx.window->RunCommand(edcmd::kUndo);
    QCOMPARE(fx.Text(), QStringLiteral("Top\n") + boxShown);
  }

  void includeRoomCountsTheSelection() {
    Fixture fx;
    const std::string big(27000, 'a');
    test::WriteFileBytes(fx.dir / "MID.TXT", std::string(1200, 'b'));
    fx.Start(big);
    fx.window->RunCommand(edcmd::kSelectAll);
    fx.chosen = {fx.dir / "MID.TXT"};
    fx.window->RunCommand(edcmd::kInclude);
    // The selection gave its room: the whole file replaced it.
    QCOMPARE(fx.Text(), QString(1200, QLatin1Char('b')));
    QVERIFY(fx.prompter.texts().empty());
  }

  void attachWritesTheMarkerAndRecordsOnlyWhenStored() {
    Fixture fx;
    test::WriteFileBytes(fx.dir / "DATA.ZIP", std::string(1234, 'z'));
    fx.Start("Body text");
    fx.chosen = {fx.dir / "DATA.ZIP"};
    fx.window->RunCommand(edcmd::kAttach);
    const QString line = FromWindows(AttachLine("DATA.ZIP", 1234));
    QCOMPARE(fx.Text(), line + QStringLiteral("Body text"));
    QCOMPARE(fx.edit()->textCursor().position(), static_cast<int>(line.size()));
    QVERIFY(fx.recorded.empty());
    fx.window->RunCommand(edcmd::kSave);
    QVERIFY(fx.recorded.empty());  // not before the reply is stored
    QVERIFY(fx.window->Result().text.rfind("\xFF@ATTACH :DATA.ZIP (1234) DATA.ZIP", 0) == 0);
    fx.window->ReplyStored();
    QCOMPARE(fx.recorded, std::vector<fs::path>{fx.dir / "DATA.ZIP"});

    // A cancelled reply ships nothing.
    fx.recorded.clear();
    fx.Start("Again");
    fx.chosen = {fx.dir / "DATA.ZIP"};
    fx.window->RunCommand(edcmd::kAttach);
    fx.prompter.Answer(Answer::Yes);
    fx.window->RunCommand(edcmd::kCancel);
    QCOMPARE(fx.window->Result().outcome, EditResult::Outcome::Cancelled);
    fx.window->ReplyStored();
    QVERIFY(fx.recorded.empty());

    // Nor does a reply whose line the user took out again.
    fx.Start("Third");
    fx.chosen = {fx.dir / "DATA.ZIP"};
    fx.window->RunCommand(edcmd::kAttach);
    fx.window->RunCommand(edcmd::kUndo);
    fx.window->RunCommand(edcmd::kSave);
    fx.window->ReplyStored();
    QVERIFY(fx.recorded.empty());
  }

  void closeBoxCancelGoesBackToTheText() {
    Fixture fx;
    QSignalSpy ended(fx.window.get(), &EditorWindow::ended);
    fx.Start("Keep me");
    QTest::keyClicks(fx.edit(), QStringLiteral("! "));
    fx.headerAnswer = false;
    fx.window->close();
    QCOMPARE(fx.headers, std::vector<HeaderMode>{HeaderMode::SaveOnClose});
    QVERIFY(fx.window->Editing());
    QVERIFY(fx.window->isVisible());
    QCOMPARE(fx.Text(), QStringLiteral("! Keep me"));
    QCOMPARE(ended.count(), 0);
    fx.headerAnswer = true;
    fx.window->close();
    QVERIFY(!fx.window->Editing());
    QCOMPARE(ended.count(), 1);  // at once, not on a later tick
    QCOMPARE(fx.window->Result().outcome, EditResult::Outcome::Edited);
    QCOMPARE(fx.window->Result().text, std::string("! Keep me"));
  }

  void cancelReplyAsksOnlyWhenChanged() {
    Fixture fx;
    fx.Start("Untouched");
    fx.window->RunCommand(edcmd::kCancel);
    QVERIFY(!fx.window->Editing());
    QVERIFY(fx.prompter.texts().empty());

    fx.Start("Touched");
    QTest::keyClicks(fx.edit(), QStringLiteral("x"));
    fx.prompter.Answer(Answer::No);
    fx.window->RunCommand(edcmd::kCancel);
    QCOMPARE(fx.prompter.texts(), std::vector<std::string>{"Cancel Reply?"});
    QVERIFY(fx.window->Editing());
    fx.prompter.Answer(Answer::Yes);
    fx.window->RunCommand(edcmd::kCancel);
    QVERIFY(!fx.window->Editing());
    QCOMPARE(fx.window->Result().outcome, EditResult::Outcome::Cancelled);
  }

  void lineCountNoticeOnce() {
    Fixture fx;
    fx.settings.maxLine = 5;
    fx.Start("1\r\n2\r\n3");
    fx.CaretToEnd();
    for (int i = 0; i < 4; ++i) QTest::keyClick(fx.edit(), Qt::Key_Return);
    QCOMPARE(fx.prompter.errors(), std::vector<std::string>{"Text exceeded 5 lines"});
  }

  void killedEditorDraftIsOfferedBack() {
    Fixture fx;
    fx.Start("Dear John,");
    fx.CaretToEnd();
    QTest::keyClicks(fx.edit(), QStringLiteral(" the words that must not be lost"));
    fx.window->SaveDraft();
    QVERIFY(fs::exists(fx.dir / "draft.txt"));
    // The editor dies without ending: its window is gone, the draft stays.
    fx.window.reset();
    QVERIFY(fs::exists(fx.dir / "draft.txt"));

    fx.window = fx.MakeWindow();
    fx.prompter.Answer(Answer::Yes);
    fx.Start("A new reply");
    QCOMPARE(fx.prompter.texts().size(), std::size_t{1});
    QVERIFY(fx.prompter.texts()[0].find("To: JOHN SMITH") != std::string::npos);
    QCOMPARE(fx.Text(), QStringLiteral("Dear John, the words that must not be lost"));
    fx.window->RunCommand(edcmd::kSave);
    fx.window->ReplyStored();
    QVERIFY(!fs::exists(fx.dir / "draft.txt"));

    // Refused, it is kept aside rather than thrown away.
    fx.Start("Another");
    QTest::keyClicks(fx.edit(), QStringLiteral("typed "));
    fx.window->SaveDraft();
    fx.window.reset();
    fx.window = fx.MakeWindow();
    fx.prompter.Answer(Answer::No);
    fx.Start("Fresh");
    QCOMPARE(fx.Text(), QStringLiteral("Fresh"));
    QVERIFY(!fs::exists(fx.dir / "draft.txt"));
    QVERIFY(fs::exists(fx.dir / "draft.OLD"));
  }

  void spellCheckThroughWrappedText() {
    Fixture fx;
    fx.settings.rmargem = 20;
    test::WriteFileBytes(fx.dir / "TEST.DCT",
                         "a\r\nand\r\ncat\r\ndog\r\nhere\r\nis\r\nthe\r\nwith\r\nword\r\n");
    fx.settings.spellDicts = {{"TEST", "Test"}};
    fx.settings.spellLang = 1;
    spell::SpellService service(fx.prompter, fx.settings, fx.dir.path());
    QVERIFY(service.OpenCurrent());
    fx.window = fx.MakeWindow();
    const QString before = QStringLiteral("the cat is here with the dg and the wrd here is a cat");
    fx.Start(ToWindows(before));
    QTRY_COMPARE(fx.edit()->columns(), 20);
    QVERIFY(fx.edit()->document()->firstBlock().text().contains(QChar::LineSeparator));
    QVERIFY(fx.window->CommandEnabled(edcmd::kSpellAll));

    // The dialog: "dg" becomes the longer "dog"; the next word is still
    // selected exactly, though the wrap would have moved it.
    std::vector<QString> selected;
    const std::vector<QString> replies = {QStringLiteral("dog"), QStringLiteral("word")};
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      QWidget* d = QApplication::activeModalWidget();
      if (!d || d->objectName() != QStringLiteral("SPELL")) return;
      selected.push_back(fx.edit()->textCursor().selectedText());
      const std::size_t i = selected.size() - 1;
      d->findChild<QLineEdit*>(QStringLiteral("1047"))
          ->setText(replies.at(std::min(i, std::size_t{1})));
      d->findChild<QPushButton*>(QStringLiteral("change"))->click();
    });
    poll.start();
    fx.window->RunCommand(edcmd::kSpellAll);
    poll.stop();
    QCOMPARE(selected, (std::vector<QString>{QStringLiteral("dg"), QStringLiteral("wrd")}));
    const QString after = QStringLiteral("the cat is here with the dog and the word here is a cat");
    QCOMPARE(fx.Text(), after);
    // Each change is one undo step.
    fx.window->RunCommand(edcmd::kUndo);
    QCOMPARE(fx.Text(), QStringLiteral("the cat is here with the dog and the wrd here is a cat"));
    fx.window->RunCommand(edcmd::kUndo);
    QCOMPARE(fx.Text(), before);
    fx.window->RunCommand(edcmd::kRedo);
    fx.window->RunCommand(edcmd::kRedo);
    QCOMPARE(fx.Text(), after);
    // Wrapped again once the check is over.
    fx.window->RunCommand(edcmd::kSave);
    QCOMPARE(fx.window->Result().text, WrapForStore(ToWindows(after), 20));
  }

  void resizeRewrapsAndVariablePitchFits() {
    Fixture fx;
    fx.settings.rmargem = 40;
    const std::string text = Paragraph(200, 2);
    fx.Start(text);
    QTRY_COMPARE(fx.window->columnsLabel()->text(), QStringLiteral("Col=40"));
    fx.window->resize(fx.window->width() + 200, fx.window->height());
    QTRY_VERIFY(fx.edit()->columns() > 40);
    const int columns = fx.edit()->columns();
    QCOMPARE(fx.window->columnsLabel()->text(), QStringLiteral("Col=%1").arg(columns));
    fx.window->RunCommand(edcmd::kSave);
    QCOMPARE(fx.window->Result().text, WrapForStore(text, columns));

    // A variable-pitch font wraps by width: every shown line fits the field.
    fx.settings.editFont = 0;
    fx.settings.fontEdit = "DejaVu Sans";
    fx.Start(text);
    QTRY_VERIFY(fx.edit()->columns() > 0);
    const QFontMetricsF fm(fx.edit()->font());
    QVERIFY(!QFontInfo(fx.edit()->font()).fixedPitch());
    const double room =
        fx.edit()->viewport()->width() - 2 * fx.edit()->document()->documentMargin();
    const QStringList lines =
        fx.edit()->document()->firstBlock().text().split(QChar::LineSeparator);
    QVERIFY(lines.size() > 5);
    for (QString line : lines) {
      while (line.endsWith(QLatin1Char(' '))) line.chop(1);
      QVERIFY2(fm.horizontalAdvance(line) <= room, qPrintable(line));
    }
  }

  void talkAndMusicFollowTheRepliesSound() {
    Fixture fx;
    fx.UseFakeDevices();
    fx.Start("x");
    using namespace edcmd;
    const int all[] = {kTalkRecord, kTalkPlay, kTalkDel,    kTalkInsert,
                       kMusicPlay,  kMusicDel, kMusicInsert};
    auto enabled = [&fx, &all] {
      std::vector<int> on;
      for (int c : all)
        if (fx.window->CommandEnabled(c)) on.push_back(c);
      return on;
    };
    QCOMPARE(enabled(), (std::vector<int>{kTalkRecord, kTalkInsert, kMusicInsert}));
    fx.chosen = {fx.WriteWav(Tone(2000))};
    fx.window->RunCommand(kTalkInsert);
    QCOMPARE(enabled(), (std::vector<int>{kTalkRecord, kTalkPlay, kTalkDel}));
    fx.window->RunCommand(kTalkDel);
    fx.chosen = {fx.WriteMidi()};
    fx.window->RunCommand(kMusicInsert);
    QCOMPARE(enabled(), (std::vector<int>{kMusicPlay, kMusicDel}));
    // Without devices there is nothing to record with or play on.
    fx.source.present = false;
    fx.music.present = false;
    QCOMPARE(enabled(), (std::vector<int>{kMusicDel}));
    fx.window->RunCommand(kMusicDel);
    QCOMPARE(enabled(), (std::vector<int>{kTalkInsert, kMusicInsert}));

    // F1 in an open menu opens that menu's help.
    std::vector<int> help;
    fx.window->openHelp = [&help](int context) { help.push_back(context); };
    auto* talk = fx.window->findChild<QMenu*>(QStringLiteral("EdTalk"));
    QVERIFY(talk);
    talk->popup(fx.window->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(talk));
    QTest::keyClick(talk, Qt::Key_F1);
    talk->close();
    QCOMPARE(help, std::vector<int>{kHelpTalkMenu});
  }

  // A WAV file into a public reply: the notice, the level check, played once;
  // the stored reply carries it as a TalkLine of the board's coding.
  void voiceFromAWavFileGoesWithTheStoredReply() {
    Fixture fx;
    fx.UseFakeDevices();
    BoardProfile board;
    board.codeMode = 1;
    fx.window->board = [&board] { return &board; };
    fx.reply.isPrivate = false;
    fx.Start("Hello\r\nthere\r\n");
    const Bytes tone = Tone(11025);
    fx.chosen = {fx.WriteWav(tone)};
    fx.window->RunCommand(edcmd::kTalkInsert);
    QCOMPARE(fx.prompter.texts().front(), std::string("Avoid public message with sound !"));
    Bytes levelled = tone;
    ScriptedPrompter quiet;
    SoundLevelCheck(levelled, quiet);
    QVERIFY(fx.window->sound().voice());
    QVERIFY(Bytes(fx.window->sound().bytes().begin(), fx.window->sound().bytes().end()) ==
            levelled);
    QCOMPARE(fx.voice.played.size(), std::size_t{1});
    QVERIFY(fx.voice.played[0] == levelled);

    fx.window->RunCommand(edcmd::kSave);
    const std::string& block = fx.reply.soundBlock;
    QCOMPARE(block.substr(0, 11), std::string("[TALK]\x1B[8mB"));
    const MessageSound back = DecodeMessageSound(block);
    QVERIFY(back.voice());
    QVERIFY(back.decoded == DecodeTalkLine(EncodeTalkLine(levelled, SoundCoding::Alternate),
                                           SoundCoding::Alternate));
    // Saving stops what the editor was playing.
    QVERIFY(!fx.voice.playing());
  }

  // Record through the Record dialog: OK while a take runs keeps it.
  void recordedVoiceIsTheTakeKeptByOk() {
    Fixture fx;
    fx.UseFakeDevices();
    fx.reply.isPrivate = true;
    fx.Start("Short reply\r\n");
    bool shown = false;
    QTimer::singleShot(0, [&fx, &shown] {
      auto* d = qobject_cast<RecordDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      shown = true;
      d->startButton()->click();
      fx.source.Advance(1000);
      d->accept();
    });
    fx.window->RunCommand(edcmd::kTalkRecord);
    QVERIFY(shown);
    QCOMPARE(fx.window->sound().bytes().size(), std::size_t{11025});
    QCOMPARE(fx.voice.played.size(), std::size_t{1});
    // A private reply is not warned.
    for (const std::string& t : fx.prompter.texts()) QVERIFY(t.find("Avoid") == std::string::npos);
  }

  // Voice needs a text of at most 22 lines; the recorder is not even opened.
  void voiceRefusedPastTwentyTwoLines() {
    for (int lines : {22, 23}) {
      Fixture fx;
      fx.UseFakeDevices();
      fx.reply.isPrivate = true;
      int recorded = 0;
      fx.window->recordVoice = [&recorded] {
        ++recorded;
        return Tone(4000);
      };
      std::string text;
      for (int i = 0; i < lines; ++i) text += "line\r\n";
      text.resize(text.size() - 2);
      fx.Start(text);
      QCOMPARE(fx.edit()->shownLines(), lines);
      fx.window->RunCommand(edcmd::kTalkRecord);
      QCOMPARE(recorded, lines == 22 ? 1 : 0);
      QCOMPARE(fx.window->sound().voice(), lines == 22);
      if (lines == 23) {
        QCOMPARE(fx.prompter.texts(), std::vector<std::string>{"Line count too high (max = 22)"});
      }
    }
  }

  // Music from a MIDI file, played through the music sink; deleting the
  // music and inserting voice leaves only the voice.
  void musicThenVoiceLeavesOnlyTheVoice() {
    Fixture fx;
    fx.UseFakeDevices();
    fx.reply.isPrivate = true;
    fx.Start("Listen\r\n");
    fx.chosen = {fx.WriteMidi()};
    fx.window->RunCommand(edcmd::kMusicInsert);
    QVERIFY(fx.window->sound().music());
    fx.window->RunCommand(edcmd::kMusicPlay);
    QCOMPARE(fx.music.played.size(), std::size_t{1});
    QCOMPARE(fx.music.formats[0].bits, 16);
    fx.window->RunCommand(edcmd::kMusicDel);
    QVERIFY(!fx.music.playing());
    fx.chosen = {fx.WriteWav(Tone(3000))};
    fx.window->RunCommand(edcmd::kTalkInsert);
    fx.window->RunCommand(edcmd::kSave);
    QCOMPARE(fx.reply.soundBlock.substr(0, 6), std::string("[TALK]"));
    QCOMPARE(fx.reply.soundBlock.find("[MIDI]"), std::string::npos);
  }

  // An edited reply keeps its sound: playable, and stored as it came.
  void anEditedReplyKeepsItsSound() {
    Fixture fx;
    fx.UseFakeDevices();
    ReplySound made;
    ScriptedPrompter quiet;
    made.SetVoice(Tone(6000));
    const std::string block = made.Block(50, 50, 0, quiet);
    fx.reply.editing = true;
    fx.reply.soundBlock = block;
    fx.Start("Earlier text\r\n");
    QVERIFY(fx.window->CommandEnabled(edcmd::kTalkPlay));
    fx.window->RunCommand(edcmd::kTalkPlay);
    QCOMPARE(fx.voice.played.size(), std::size_t{1});
    fx.window->RunCommand(edcmd::kSave);
    QCOMPARE(fx.reply.soundBlock, block);
  }
};

QTEST_MAIN(EditorWindowTest)
#include "editor_window_test.moc"
