// A reply given voice in the editor, stored and packed as the reader does it,
// then read back from the reply packet without the reader's own reader: the
// QWK records by their header fields and block counts, the sound block by its
// bytes, the voice by the codec.
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/paths.h"
#include "core/settings.h"
#include "editor/editor_commands.h"
#include "editor/ui/editor_window.h"
#include "packet/packet_session.h"
#include "reply/compose.h"
#include "reply/rep_packet.h"
#include "reply/reply_file.h"
#include "sound/fake_devices.h"
#include "sound/talkline.h"
#include "sound/wav.h"
#include "support/quiet_session.h"
#include "support/qwk_builder.h"
#include "support/reply_records.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tazlon;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A loud buzz: it codes to more characters than a reader takes.
Bytes Buzz(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = (i / 4) % 2 ? 0x80 : 0x20;
  return b;
}

Bytes Speech(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(0x80 + ((i * 37) % 90) - 45);
  return b;
}

// The header dialog answered as a user would.
struct AcceptingView : ComposeView {
  std::string to = "SAM SYSOP", subject = "Hear this";
  bool isPrivate = true;
  bool RunHeader(HeaderForm& form) override { return form.Accept(to, subject, 0, isPrivate); }
  void ComposeStateChanged() override {}
  void ReplyStored() override {}
};

using Record = test::ReplyRecord;

}  // namespace

class ReplyVoiceTest : public QObject {
  Q_OBJECT

  struct Flow {
    test::TempDir root;
    Settings settings;
    test::ScriptedPrompter prompter;
    test::QuietView view;
    test::IdleRunner runner;
    AcceptingView compose;
    std::unique_ptr<PacketSession> session;
    std::unique_ptr<ReplyFile> store;
    OutsideEditor outside{runner, prompter};
    std::unique_ptr<Composer> composer;
    test::FakeSource source;
    test::FakeSink voice, music;
    std::unique_ptr<EditorWindow> editor;
    test::QwkPacketSpec packet;

    Flow() {
      ::setenv("TAZLON_INI_DIR", (root / "ini").c_str(), 1);
      ::setenv("TAZLON_PROGRAM_DIR", (root / "prog").c_str(), 1);
      for (const char* d : {"prog", "ini", "work", "up", "dn", "wave"})
        fs::create_directories(root / d);
      settings = LoadSettings(GlobalIni());
      settings.dirWork = (root / "work").string();
      settings.dirUp = (root / "up").string();
      settings.dirDn = (root / "dn").string();
      settings.useEditor = 1;
      session = std::make_unique<PacketSession>(settings, prompter, view, runner);
      session->hooks().unzip = [this](const fs::path&, const fs::path& dir, Prompter&) {
        packet.WriteTo(dir);
        return ZipResult::kOk;
      };
      packet.bbsIdLine = "0,TESTBBS";
      test::QwkMessageSpec message;
      message.to = "JOHN DOE";
      message.text = "Hello\xE3";
      packet.messages = {message};
      store = std::make_unique<ReplyFile>(prompter);
      composer = std::make_unique<Composer>(*session, *store, prompter, compose, outside);
      editor = std::make_unique<EditorWindow>(settings, prompter);
      editor->SetDraftPath(root / "draft.txt");
      editor->SetSoundDevices(source, voice, music);
      editor->board = [this] { return &session->board(); };
      composer->SetInternalEditor(editor.get());
    }
    ~Flow() {
      editor.reset();
      ::unsetenv("TAZLON_INI_DIR");
      ::unsetenv("TAZLON_PROGRAM_DIR");
    }

    bool Open() {
      const fs::path qwk = root / "dn" / "TESTBBS.QWK";
      test::WriteFileBytes(qwk, "stand-in");
      if (session->Open(qwk.string()) != 1) return false;
      SyncReplyStore(*store, *session);
      return true;
    }
    // A new message with `text`, voice from a WAV file of `samples`, saved
    // and stored as command 92 stores it.
    bool WriteReply(const std::string& text, const Bytes& samples) {
      const fs::path wav = root / "wave" / "take.wav";
      {
        std::ofstream out(wav, std::ios::binary);
        WriteWav(out, samples);
      }
      if (!composer->Start(ComposeKind::NewMessage)) return false;
      editor->textEdit()->SetEditorText(text);
      editor->chooseFile = [wav](int, const fs::path&) -> std::optional<fs::path> { return wav; };
      editor->RunCommand(edcmd::kTalkInsert);
      if (!editor->sound().voice()) return false;
      editor->RunCommand(edcmd::kSave);
      return composer->Tick() && composer->Finish();
    }
    // The reply file inside the packet the close makes.
    std::string PackedReplies() {
      RepJob job;
      job.workDir = session->workDir();
      job.upDir = root / "up";
      job.bbsId = "TESTBBS";
      if (BuildRepPacket(job, prompter) != RepOutcome::kMade) return {};
      const fs::path out = root / "unzipped.msg";
      const std::string command = "unzip -p '" + (root / "up" / "TESTBBS.REP").string() +
                                  "' TESTBBS.MSG > '" + out.string() + "'";
      if (std::system(command.c_str()) != 0) return {};
      return test::ReadFileBytes(out);
    }
  };

  // What a reader finds behind the marker: the letter, the length, lines of
  // 64 characters each after a 0xE3, the closing 0xE3 and the padding.
  static void CheckBlock(const std::string& text, std::size_t marker, char letter, std::size_t& n) {
    QCOMPARE(text.substr(marker, 10), std::string("[TALK]\x1B[8m"));
    QCOMPARE(text[marker + 10], letter);
    const std::string field = text.substr(marker + 11, 5);
    n = static_cast<std::size_t>(std::atoi(field.c_str()));
    char want[8];
    std::snprintf(want, sizeof want, "%5u", static_cast<unsigned>(n));
    QCOMPARE(field, std::string(want));
    const std::string data = text.substr(marker + 16, n);
    QCOMPARE(data.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      const bool lineEnd = static_cast<unsigned char>(data[i]) == kPacketLineEnd;
      QVERIFY2(lineEnd == (i % 65 == 0), qPrintable(QString::number(i)));
    }
    QCOMPARE(static_cast<unsigned char>(text[marker + 16 + n]), kPacketLineEnd);
    QVERIFY(text.find_first_not_of(' ', marker + 17 + n) == std::string::npos);
    // Within what every reader takes.
    QVERIFY(n <= kMaxSoundText);
    QVERIFY(marker + 17 + n <= kTextBufferSize);
    if (marker > 17000) QVERIFY(n <= marker);
  }

 private slots:
  void aReplyWithVoiceReadsBackFromThePacket() {
    Flow flow;
    QVERIFY(flow.Open());
    flow.session->board().codeMode = 1;
    const Bytes samples = Speech(3 * 11025);
    QVERIFY(flow.WriteReply("Listen to this\r\n", samples));
    const std::vector<Record> records = test::ReadReplyRecords(flow.PackedReplies());
    QCOMPARE(records.size(), std::size_t{1});
    const Record& r = records[0];
    QCOMPARE(r.header[0], '*');
    QCOMPARE(r.header.substr(21, 9), std::string("SAM SYSOP"));
    QCOMPARE(r.header.substr(71, 9), std::string("Hear this"));
    QCOMPARE(static_cast<unsigned char>(r.header[123]) | static_cast<unsigned char>(r.header[124]),
             0);
    QCOMPARE(r.text.rfind("Listen to this\xE3", 0), std::size_t{0});
    const std::string explanation = "\xE3Next lines meaning sound for Tazlon users\xE3";
    const std::size_t marker = r.text.find("[TALK]");
    QVERIFY(marker != std::string::npos);
    QCOMPARE(r.text.substr(marker - explanation.size(), explanation.size()), explanation);
    std::size_t n = 0;
    CheckBlock(r.text, marker, 'B', n);
    // The voice is the one the editor kept, through the codec.
    Bytes levelled = samples;
    test::ScriptedPrompter quiet;
    SoundLevelCheck(levelled, quiet);
    QVERIFY(
        DecodeTalkLine(r.text.substr(marker + 16, n), SoundCoding::Alternate) ==
        DecodeTalkLine(EncodeTalkLine(levelled, SoundCoding::Alternate), SoundCoding::Alternate));
  }

  // A buzz behind a long text: cut until the block fits, wherever the
  // closing lines and the long subject put it.
  void aLoudBuzzBehindALongTextStaysWithinBothLimits() {
    Flow flow;
    QVERIFY(flow.Open());
    flow.session->board().sig = "-- John, on the road";
    flow.compose.subject = "A subject far longer than the twenty-five a header holds";
    std::string text;
    for (int i = 0; i < 21; ++i) text += std::string(78, 'a' + i % 26) + " ";
    text.resize(text.size() - 1);
    for (int i = 0; i < 190; ++i) text += std::string(99, 'x') + " ";  // typed after the voice
    QVERIFY(flow.WriteReply(text.substr(0, 21 * 79 - 1), Buzz(55141)));
    QVERIFY(flow.store->count() == 1);
    // The voice went in while the text was short; the long text came after.
    flow.composer->EditReply(0);
    flow.editor->textEdit()->SetEditorText(text);
    flow.editor->RunCommand(edcmd::kSave);
    QVERIFY(flow.composer->Tick() && flow.composer->Finish());
    const std::vector<Record> records = test::ReadReplyRecords(flow.PackedReplies());
    QCOMPARE(records.size(), std::size_t{1});
    const std::string& t = records[0].text;
    QVERIFY(t.size() > 17000);
    const std::size_t marker = t.find("[TALK]");
    QVERIFY(marker > 17000);
    std::size_t n = 0;
    CheckBlock(t, marker, 'A', n);
    QVERIFY(n > 0);
    bool truncated = false;
    for (const std::string& e : flow.prompter.errors())
      truncated |= e == "Sound too long, truncated";
    QVERIFY(truncated);
  }
};

QTEST_MAIN(ReplyVoiceTest)
#include "reply_voice_test.moc"
