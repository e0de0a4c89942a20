#include "sound/ui/sound_commands.h"

#include <QFileDialog>
#include <QFileInfo>
#include <chrono>

#include "core/codepage.h"
#include "core/commands.h"
#include "core/cp1252.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "reply/reply_text.h"
#include "sound/midi.h"
#include "sound/wav.h"
#include "view/ui/message_display.h"
#include "view/ui/message_view.h"

namespace tazlon {
namespace {

using namespace std::chrono_literals;

// Every second tick of the main window's one-second timer.
constexpr int kSpeechTickMs = 2000;

QString DefaultChooseSaveFile(QWidget* parent, const QString& title, const QString& dir,
                              const QString& filter, const QString& extension) {
  QString path = QFileDialog::getSaveFileName(parent, title, dir, filter, nullptr,
                                              QFileDialog::DontConfirmOverwrite);
  if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + extension;
  return path;
}

}  // namespace

SoundCommands::SoundCommands(CommandHost& host, MessageView& view, MessageDisplay& display,
                             QObject* parent)
    : QObject(parent),
      m_host(host),
      m_view(view),
      m_display(display),
      m_midi(m_qtMusic),
      m_speech(m_speechClient) {
  voiceSink = &m_qtVoice;
  chooseSaveFile = [this](const QString& title, const QString& dir, const QString& filter,
                          const QString& extension) {
    return DefaultChooseSaveFile(m_host.dialogParent(), title, dir, filter, extension);
  };
  m_qtMusic.onFinished = [this] { m_host.UpdateMenus(); };
  m_display.onSoundPart = [this](SoundPart part, std::string_view text, std::size_t offset) {
    SoundShown(part, text, offset);
  };
  connect(&m_view, &MessageView::rightButtonReleased, this, &SoundCommands::SpeechClick);
  m_speechTimer.setInterval(kSpeechTickMs);
  connect(&m_speechTimer, &QTimer::timeout, this, &SoundCommands::SpeechTick);
  m_speechTimer.start();
  ConnectSpeech();
}

// The display may already be gone when the window's children are deleted:
// it is not touched here.
SoundCommands::~SoundCommands() {
  m_speechClient.Terminate();
}

void SoundCommands::setMusicSink(SoundSink& sink) {
  m_midi.setSink(sink);
  sink.onFinished = [this] { m_host.UpdateMenus(); };
}

void SoundCommands::ConnectSpeech() {
  if (m_speechClient.connected()) return;
  std::string error;
  const auto dir = ConversationDirectory(error);
  // No speech server: nothing is heard and nothing is told.
  if (!dir.empty()) m_speechClient.Connect(dir, kSpeechService, kSpeechTopic, 500ms);
}

void SoundCommands::Register(CommandRegistry& registry) {
  registry.Register(cmd::kSaveTalk,
                    {[this](int) { SaveTalk(); }, [this] { return Current() && m_shown.voice(); }});
  registry.Register(cmd::kTalk,
                    {[this](int) { Talk(); }, [this] { return Current() && m_shown.voice(); }});
  registry.Register(cmd::kSaveMidi,
                    {[this](int) { SaveMidi(); }, [this] { return Current() && m_shown.music(); }});
  registry.Register(cmd::kPlay,
                    {[this](int) { Play(); },
                     [this] { return m_midi.open() || (Current() && m_shown.music()); }});
}

bool SoundCommands::Current() const {
  return m_shown.kind != SoundKind::None && m_display.shown() &&
         m_view.model().text() == m_shownText;
}

const MessageSound* SoundCommands::shownSound() const {
  return Current() ? &m_shown : nullptr;
}

void SoundCommands::SoundShown(SoundPart part, std::string_view text, std::size_t offset) {
  m_shown = MessageSound{};
  m_shownText.assign(text);
  m_shown.kind = ParseSoundMarker(text, offset, m_shown.state);
  // The view stops at the same marker the reader recognises: what it shows as
  // sound is what plays.
  if (m_shown.kind == SoundKind::None ||
      (part == SoundPart::Talk) != (m_shown.kind == SoundKind::Voice)) {
    m_shown = MessageSound{};
    return;
  }
  m_shown.decoded = DecodeSoundBlock(text, m_shown.kind, m_shown.state);
  const Settings& s = m_host.settings();
  if (m_shown.voice()) {
    PlayVoice(*voiceSink, m_shown.decoded, s.playVol, m_host.prompter());
  } else if (m_shown.music() && !s.noMidi) {
    m_midi.Play(m_shown.decoded, m_host.prompter());
  }
  m_host.UpdateMenus();
}

void SoundCommands::StopSound() {
  m_midi.Stop();
  voiceSink->Stop();
  m_shown = MessageSound{};
  m_shownText.clear();
  m_speech.MessageChanged();
}

void SoundCommands::Talk() {
  if (!Current() || !m_shown.voice()) return;
  PlayVoice(*voiceSink, m_shown.decoded, m_host.settings().playVol, m_host.prompter());
}

void SoundCommands::Play() {
  if (m_midi.open()) {
    m_midi.TogglePause();
  } else if (Current() && m_shown.music() && !m_host.settings().noMidi) {
    m_midi.Play(m_shown.decoded, m_host.prompter());
  }
  m_host.UpdateMenus();
}

void SoundCommands::SaveTalk() {
  if (!Current() || !m_shown.voice()) return;
  const QString path = chooseSaveFile(
      QStringLiteral("Save Talkline"), QString::fromStdString(m_host.settings().dirWave),
      QStringLiteral("WAVE Files (*.WAV *.wav);;All Files (*)"), QStringLiteral("WAV"));
  if (path.isEmpty()) return;
  const std::filesystem::path file(path.toStdString());
  // The file dialog does not ask; a file already there is replaced only on Yes.
  if (!MayReplace(file, m_host.prompter())) return;
  SaveTalkLine(file, m_shown.decoded, m_host.prompter());
}

void SoundCommands::SaveMidi() {
  if (!Current() || !m_shown.music()) return;
  const QString path = chooseSaveFile(
      QStringLiteral("Save MIDI"), QString::fromStdString(m_host.settings().dirMidi),
      QStringLiteral("MIDI Files (*.MID *.mid);;All Files (*)"), QStringLiteral("MID"));
  if (path.isEmpty()) return;
  const std::filesystem::path file(path.toStdString());
  if (!MayReplace(file, m_host.prompter())) return;
  tazlon::SaveMidi(file, m_shown.decoded, m_host.prompter());
}

SpeechMessage SoundCommands::ShownForSpeech() const {
  SpeechMessage m;
  const HeaderFields& f = m_display.fields();
  const std::string& text = m_view.model().text();
  const int codePage = CurrentDisplayCodePage();
  // The sender is the Reply-To name when the message carries one.
  const AddressSearch found = FindReplyToAddress(text, m_view.model().layout(),
                                                 fromText ? fromText() : BoardProfile{}.from, "");
  m.from = found.result == 2 ? PacketToWindows(found.name, codePage) : f.from;
  m.to = f.to;
  m.subject = f.subject;
  // Header fields are filled with spaces: nothing to say.
  for (std::string* field : {&m.from, &m.to, &m.subject}) {
    field->erase(field->find_last_not_of(' ') + 1);
  }
  // A current board's UTF-8 message is read by its letters, not as DOS bytes.
  const bool utf8 = m_view.model().layout().utf8;
  for (const LayoutLine& line : m_view.model().layout().lines) {
    if (line.start > text.size()) break;
    const std::string_view part = std::string_view(text).substr(line.start, line.length);
    m.lines.push_back(utf8 ? Utf8ToWindows(part) : PacketToWindows(part, codePage));
  }
  return m;
}

void SoundCommands::SpeechClick() {
  if (!m_speech.speaking()) ConnectSpeech();
  if (m_display.shown()) {
    const SpeechMessage m = ShownForSpeech();
    m_speakingText = m_view.model().text();
    m_speech.Click(&m);
  } else {
    m_speech.Click(nullptr);
  }
}

void SoundCommands::SpeechTick() {
  if (!m_speech.speaking()) return;
  // Another message is shown: the reading of the old one ends.
  if (!m_display.shown() || m_view.model().text() != m_speakingText) {
    m_speech.MessageChanged();
    return;
  }
  const SpeechMessage m = ShownForSpeech();
  m_speech.Tick(&m);
}

SoundCommands* RegisterSoundCommands(CommandRegistry& registry, CommandHost& host,
                                     MessageView& view, MessageDisplay& display,
                                     std::function<void()>& onStopSound, QObject* owner) {
  auto* commands = new SoundCommands(host, view, display, owner);
  commands->Register(registry);
  auto previous = onStopSound;
  onStopSound = [commands, previous] {
    if (previous) previous();
    commands->StopSound();
  };
  return commands;
}

}  // namespace tazlon
