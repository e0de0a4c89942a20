// The Msg menu's sound commands and what plays with a shown message: Save
// Talk (77), Talk (78), Save Midi (83), Play (84), the Talk and Play toolbar
// buttons that follow them, the sound played when a message with sound is
// shown, and reading the message aloud on a right click.
//
// The shown message's sound is decoded into a buffer of its own, apart from
// the reply being written.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "core/conversation.h"
#include "core/ui/command_registry.h"
#include "sound/devices.h"
#include "sound/sound_block.h"
#include "sound/speech.h"
#include "sound/ui/qt_sound_devices.h"
#include "view/layout.h"

namespace tazlon {

class MessageDisplay;
class MessageView;

class SoundCommands : public QObject {
  Q_OBJECT
 public:
  SoundCommands(CommandHost& host, MessageView& view, MessageDisplay& display,
                QObject* parent = nullptr);
  ~SoundCommands() override;

  void Register(CommandRegistry& registry);

  // The packet closes or the program ends: the sound stops and is forgotten.
  void StopSound();

  // A message with sound was shown: decode it and play it.
  void SoundShown(SoundPart part, std::string_view text, std::size_t offset);

  // The shown message's sound, when it belongs to the text shown now.
  const MessageSound* shownSound() const;
  MidiPlayer& midi() { return m_midi; }
  SpeechReader& speech() { return m_speech; }

  // The save dialog (title, directory, filter, default extension) -> the
  // chosen path, empty when cancelled. Tests replace it.
  std::function<QString(const QString& title, const QString& dir, const QString& filter,
                        const QString& extension)>
      chooseSaveFile;
  // The devices (tests put fakes in).
  SoundSink* voiceSink = nullptr;
  void setMusicSink(SoundSink& sink);

  void SaveTalk();
  void SaveMidi();
  void Talk();
  void Play();
  void SpeechClick();
  void SpeechTick();
  // The shown message as it is read aloud.
  SpeechMessage ShownForSpeech() const;
  // The board profile's `From` text, the last marker of a sender's line
  // (default "\xE3" "From: ").
  std::function<std::string()> fromText;

 private:
  bool Current() const;
  void ConnectSpeech();

  CommandHost& m_host;
  MessageView& m_view;
  MessageDisplay& m_display;
  QtSoundSink m_qtVoice;
  QtSoundSink m_qtMusic;
  MidiPlayer m_midi;
  MessageSound m_shown;
  std::string m_shownText;  // the text the sound was decoded from
  ConversationClient m_speechClient;
  SpeechReader m_speech;
  std::string m_speakingText;  // the text being read aloud
  QTimer m_speechTimer;
};

// Creates the sound commands, owned by `owner`, registers their handlers and
// hooks them to the display, the view and the packet's close.
SoundCommands* RegisterSoundCommands(CommandRegistry& registry, CommandHost& host,
                                     MessageView& view, MessageDisplay& display,
                                     std::function<void()>& onStopSound, QObject* owner);

}  // namespace tazlon
