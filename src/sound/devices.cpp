#include "sound/devices.h"

#include <algorithm>
#include <cstring>

#include "core/prompter.h"
#include "sound/midi.h"

namespace tazlon {

Recorder::~Recorder() {
  if (m_recording) m_source.Stop();
}

void Recorder::Again() {
  if (m_recording) Stop();
  m_samples.clear();
  m_ticks = 0;
  if (onChange) onChange();
}

bool Recorder::Start(std::string& error) {
  if (m_recording || full()) return false;
  m_samples.reserve(kRecordRoom);
  if (!m_source.Start(
          kVoiceFormat, [this](std::span<const std::uint8_t> bytes) { Deliver(bytes); }, error)) {
    return false;
  }
  m_recording = true;
  if (onChange) onChange();
  return true;
}

void Recorder::Deliver(std::span<const std::uint8_t> bytes) {
  if (!m_recording) return;
  const std::size_t room = kRecordRoom - m_samples.size();
  const std::size_t kept = std::min(room, bytes.size());
  m_samples.insert(m_samples.end(), bytes.begin(),
                   bytes.begin() + static_cast<std::ptrdiff_t>(kept));
  if (full()) {
    // The room is used up: the device stops and the bar is full.
    m_recording = false;
    m_source.Stop();
    m_ticks = kRecordBarTicks;
    if (onChange) onChange();
  }
}

void Recorder::Stop() {
  if (!m_recording) return;
  // The device hands over what it still holds while the take still counts.
  m_source.Stop();
  m_recording = false;
  if (onChange) onChange();
}

void Recorder::Tick() {
  if (!m_recording) return;
  ++m_ticks;
  if (onChange) onChange();
}

int Recorder::percent() const {
  return std::min(100, m_ticks * 100 / kRecordBarTicks);
}

std::vector<std::uint8_t> Recorder::Accept() {
  Stop();
  return m_samples;
}

void Recorder::Cancel() {
  Stop();
  m_samples.clear();
}

bool PlayVoice(SoundSink& sink, std::span<const std::uint8_t> samples, int playVol,
               Prompter& prompter) {
  if (playVol == 0 || samples.empty() || !sink.available() || sink.playing()) return false;
  std::string error;
  const double volume = playVol == 1 ? kLowVolume : 1.0;
  if (!sink.Play({samples.begin(), samples.end()}, kVoiceFormat, volume, error)) {
    prompter.ErrorBox("Play:\n", error.substr(0, 119));
    return false;
  }
  return true;
}

bool MidiPlayer::Play(std::span<const std::uint8_t> song, Prompter& prompter) {
  if (!m_sink->available()) return false;
  if (m_sink->playing()) {
    if (prompter.Ask("New MIDI, Change?") != Answer::Yes) return false;
    Stop();
  }
  RenderedSound sound;
  std::string error;
  if (!RenderMidi(song, kMidiPlayRate, kMidiPlayChannels, sound, error,
                  soundFont.empty() ? std::string(kDefaultSoundFont) : soundFont)) {
    // The error may name the soundfont's file.
    prompter.ErrorBoxPath("MCI:\n", error);
    return false;
  }
  std::vector<std::uint8_t> pcm(sound.samples.size() * 2);
  for (std::size_t i = 0; i < sound.samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(sound.samples[i]);
    pcm[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    pcm[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  if (!m_sink->Play(std::move(pcm), PcmFormat{sound.rate, sound.channels, 16}, 1.0, error)) {
    prompter.ErrorBox("MCI:\n", error.substr(0, 120));
    return false;
  }
  return true;
}

void MidiPlayer::TogglePause() {
  if (!m_sink->playing()) return;
  if (m_sink->paused()) {
    m_sink->Resume();
  } else {
    m_sink->Pause();
  }
}

void MidiPlayer::Stop() {
  m_sink->Stop();
}

}  // namespace tazlon
