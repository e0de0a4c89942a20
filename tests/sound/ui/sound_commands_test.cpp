// The Record dialog and the sound commands with fake devices, offscreen.
#include <QPushButton>
#include <QTest>

#include "../fake_devices.h"
#include "../midi_song.h"
#include "core/codepage.h"
#include "core/commands.h"
#include "core/settings.h"
#include "packet/packet_reader.h"
#include "sound/sound_block.h"
#include "sound/ui/record_dialog.h"
#include "sound/ui/sound_commands.h"
#include "sound/wav.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "view/ui/header_panel.h"
#include "view/ui/message_display.h"
#include "view/ui/message_view.h"

namespace tazlon {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Host : CommandHost {
  QWidget window;
  test::ScriptedPrompter script;
  Settings settings_;
  QWidget* dialogParent() override { return &window; }
  Prompter& prompter() override { return script; }
  Settings& settings() override { return settings_; }
  void SetHelpContext(int) override {}
  void OpenHelp(int) override {}
  void UpdateMenus() override {}
  void PostCommand(int, int) override {}
  void ShowTextFile(const fs::path&) override {}
};

// A message text carrying `sound` as voice or music.
std::string MessageWith(const Bytes& sound, bool voice) {
  std::string text = "Hello there\xE3";
  test::ScriptedPrompter prompter;
  ReplySoundState reply{voice ? sound.size() : 0, voice ? 0 : sound.size(), sound};
  AppendSoundBlock(text, reply, 0, prompter);
  return text;
}

Bytes Voice() {
  Bytes v(8000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(0x80 + (i % 40) - 20);
  return v;
}

// A message view with its display and the sound commands registered over it.
struct SoundRig {
  Host host;
  MessageView view;
  HeaderPanel panel;
  MessageDisplay display{view, panel};
  CommandRegistry registry;
  std::function<void()> onStopSound;
  SoundCommands* commands = nullptr;
  SoundRig() {
    view.resize(640, 400);
    commands = RegisterSoundCommands(registry, host, view, display, onStopSound, &host.window);
  }
};

}  // namespace

class SoundCommandsTest : public QObject {
  Q_OBJECT
 private slots:
  void okWhileRecordingKeepsTheTake() {
    test::FakeSource source;
    test::FakeSink sink;
    test::ScriptedPrompter prompter;
    RecordDialog dialog(source, sink, 2, prompter);
    QVERIFY(dialog.startButton()->isEnabled());
    QVERIFY(!dialog.stopButton()->isEnabled());
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    QVERIFY(source.running());
    QVERIFY(dialog.stopButton()->isEnabled());
    source.Advance(1000);
    QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
    QVERIFY(dialog.playButton()->isEnabled());
    QTest::mouseClick(dialog.playButton(), Qt::LeftButton);
    QCOMPARE(sink.played.size(), std::size_t{1});
    QCOMPARE(sink.played[0].size(), std::size_t{11025});
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    source.Advance(400);
    dialog.accept();  // OK with the second take running
    QVERIFY(!source.running());
    QCOMPARE(dialog.samples().size(), std::size_t{11025 + 4410});
    for (std::size_t i = 0; i < dialog.samples().size(); ++i) {
      QCOMPARE(dialog.samples()[i], static_cast<std::uint8_t>(i));
    }
  }

  void shownSoundPlaysAndSaves() {
    SoundRig rig;
    test::FakeSink voice;
    test::FakeSink music;
    rig.commands->voiceSink = &voice;
    rig.commands->setMusicSink(music);
    test::TempDir dir;
    rig.commands->chooseSaveFile = [&](const QString&, const QString&, const QString&,
                                       const QString& ext) {
      return QString::fromStdString((dir / ("saved." + ext.toStdString())).string());
    };

    // Shown with voice: decoded into its own buffer and played at low volume.
    rig.host.settings_.playVol = 1;
    const Bytes samples = Voice();
    const std::string text = MessageWith(samples, true);
    rig.display.ShowArchived(QwkHeader::Blank(), text, "src", 0, -1, 0, DisplayOptions{});
    const Bytes decoded =
        DecodeTalkLine(EncodeTalkLine(samples, SoundCoding::Primary), SoundCoding::Primary);
    QCOMPARE(voice.played.size(), std::size_t{1});
    QVERIFY(voice.played[0] == decoded);
    QCOMPARE(voice.volumes[0], 0.5);
    QVERIFY(rig.registry.Find(cmd::kTalk)->enabled());
    QVERIFY(!rig.registry.Find(cmd::kSaveMidi)->enabled());
    voice.Finish();
    rig.registry.Run(cmd::kTalk, 0);
    QCOMPARE(voice.played.size(), std::size_t{2});
    QVERIFY(voice.played[1] == decoded);  // low volume never halves the buffer

    // Save Talk asks before replacing a file: No leaves it, Yes replaces it.
    test::WriteFileBytes(dir / "saved.WAV", "old");
    rig.host.script.Answer(Answer::No);
    rig.registry.Run(cmd::kSaveTalk, 0);
    QCOMPARE(test::ReadFileBytes(dir / "saved.WAV"), std::string("old"));
    rig.host.script.Answer(Answer::Yes);
    rig.registry.Run(cmd::kSaveTalk, 0);
    Bytes back;
    QCOMPARE(LoadWav(back, dir / "saved.WAV", 100000, rig.host.script), decoded.size());
    QVERIFY(back == decoded);
    QVERIFY(rig.host.script.allAnswered());

    // A message without sound: nothing to replay.
    rig.display.ShowArchived(QwkHeader::Blank(), "plain\xE3", "src", 0, -1, 0, DisplayOptions{});
    QVERIFY(!rig.registry.Find(cmd::kTalk)->enabled());

    // Music: checked, rendered and played; Play pauses and resumes.
    const Bytes song = test::Bytes(test::OneNoteSong(69, 96));
    rig.display.ShowArchived(QwkHeader::Blank(), MessageWith(song, false), "src", 0, -1, 0,
                             DisplayOptions{});
    QCOMPARE(music.played.size(), std::size_t{1});
    QVERIFY(music.formats[0] == (PcmFormat{22050, 2, 16}));
    QVERIFY(rig.registry.Find(cmd::kSaveMidi)->enabled());
    rig.registry.Run(cmd::kPlay, 0);
    QVERIFY(music.paused());
    rig.registry.Run(cmd::kPlay, 0);
    QVERIFY(!music.paused());
    rig.registry.Run(cmd::kSaveMidi, 0);
    const std::string saved = test::ReadFileBytes(dir / "saved.MID");
    QVERIFY(saved.size() >= song.size());
    QVERIFY(saved.compare(0, song.size(), std::string(song.begin(), song.end())) == 0);

    // The packet closes: the song stops.
    rig.onStopSound();
    QVERIFY(!music.playing());
    QVERIFY(!rig.registry.Find(cmd::kPlay)->enabled());
  }

  // Read aloud, a message is from its Reply-To name when it carries one.
  void speechNamesTheReplyToSender() {
    SoundRig rig;
    QwkHeader h = QwkHeader::Blank();
    h.SetField(qwk::kFromOffset, qwk::kNameWidth, "GATEWAY");
    h.SetField(qwk::kToOffset, qwk::kNameWidth, "JOHN DOE");
    h.SetField(qwk::kSubjectOffset, qwk::kNameWidth, "Meeting");
    const std::string body = "See you on Monday at the usual place, bring the notes please.\xE3";
    const std::string withReplyTo =
        "\xE3Reply-To: Jane Roe <jane@example.org>\xE3\xE3" + body + body + body;
    rig.display.ShowArchived(h, withReplyTo, "src", 0, -1, 0, DisplayOptions{});
    QCOMPARE(SpeechHeaderChunk(rig.commands->ShownForSpeech()),
             std::string("from jane roe; to john doe; about meeting"));
    rig.display.ShowArchived(h, body + body, "src", 0, -1, 0, DisplayOptions{});
    QCOMPARE(SpeechHeaderChunk(rig.commands->ShownForSpeech()),
             std::string("from gateway; to john doe; about meeting"));
  }

  // A current board's UTF-8 message is read by its letters.
  void speechReadsAUtf8MessageByItsLetters() {
    test::TempDir dir;
    test::QwkPacketSpec p;
    test::QwkMessageSpec m;
    m.text = "Caf\xC3\xA9 au lait\n";
    m.headers = {{"Utf8", "true"}};
    p.messages = {m};
    p.WriteTo(dir.path());
    PacketTables t;
    ReadOptions ro;
    ro.workDir = dir.path();
    test::ScriptedPrompter prompter;
    QCOMPARE(ReadPacket(t, ro, prompter), 1);
    SoundRig rig;
    DisplayOptions opt;
    opt.packetCodePage = kCp437;
    QVERIFY(rig.display.ShowMessage(t, -1 - 0, 0, opt));
    const SpeechMessage said = rig.commands->ShownForSpeech();
    QVERIFY(!said.lines.empty());
    QCOMPARE(said.lines[0], std::string("Caf\xE9 au lait"));  // the Windows set
  }
};

}  // namespace tazlon

QTEST_MAIN(tazlon::SoundCommandsTest)
#include "sound_commands_test.moc"
