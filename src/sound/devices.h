// The sound devices as the reader sees them: a recording source and a
// playing sink, ports that Qt Multimedia implements (sound/ui) and tests fake.
// On top of them: the recorder of the Record dialog, voice playback at the
// chosen volume, and the MIDI player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tazlon {

class Prompter;

struct PcmFormat {
  int rate = 11025;
  int channels = 1;
  int bits = 8;  // 8: unsigned, 0x80 silence; 16: signed little-endian
  bool operator==(const PcmFormat&) const = default;
};
// The one format voice is recorded, played and stored in.
inline constexpr PcmFormat kVoiceFormat{11025, 1, 8};

// Where recorded sound comes from.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual bool available() const = 0;
  // Starts recording in `format`; `deliver` receives the sound as it comes.
  virtual bool Start(const PcmFormat& format,
                     std::function<void(std::span<const std::uint8_t>)> deliver,
                     std::string& error) = 0;
  // Stops; what the device still held is delivered first.
  virtual void Stop() = 0;
};

// Where sound is played. One sound at a time.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual bool available() const = 0;
  // Plays a copy of `pcm` at `volume` (0 to 1). False with `error` set.
  virtual bool Play(std::vector<std::uint8_t> pcm, const PcmFormat& format, double volume,
                    std::string& error) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
  virtual bool playing() const = 0;  // started and not finished (paused included)
  virtual bool paused() const = 0;
  // Called when a sound has played to its end.
  std::function<void()> onFinished;
};

// The room of a series of takes in the sound buffer.
inline constexpr std::size_t kRecordRoom = 55141;
// Half-second ticks that fill the Record dialog's bar.
inline constexpr int kRecordBarTicks = 10;

// The recorder behind the Record dialog: takes follow one another in one
// stretch of the buffer until its room is used up.
class Recorder {
 public:
  explicit Recorder(SoundSource& source) : m_source(source) {}
  ~Recorder();

  // "Again": forgets what was recorded.
  void Again();
  // "Start": a further take, behind the previous ones. False with `error`
  // set when the device refuses.
  bool Start(std::string& error);
  // "Stop": ends the take; what it recorded is kept.
  void Stop();
  // The 500 ms timer: the bar grows while recording.
  void Tick();
  // "OK": a take still running is stopped first and kept. Returns the
  // samples recorded.
  std::vector<std::uint8_t> Accept();
  // "Cancel": stops and forgets.
  void Cancel();

  bool recording() const { return m_recording; }
  bool full() const { return m_samples.size() >= kRecordRoom; }
  std::size_t recorded() const { return m_samples.size(); }
  std::span<const std::uint8_t> samples() const { return m_samples; }
  // The bar, 0 to 100.
  int percent() const;
  // Something changed (buttons and bar follow).
  std::function<void()> onChange;

 private:
  void Deliver(std::span<const std::uint8_t> bytes);

  SoundSource& m_source;
  std::vector<std::uint8_t> m_samples;
  bool m_recording = false;
  int m_ticks = 0;
};

// Plays voice at the PlayVol setting: 0 "No play" plays nothing, 1 "Low vol."
// plays at half the output volume, 2 "Normal" at full. The samples are
// copied; the buffer is never changed. False when nothing was started (no
// device, no play, a sound already playing, an empty buffer); a device error
// is told with "Play:\n".
bool PlayVoice(SoundSink& sink, std::span<const std::uint8_t> samples, int playVol,
               Prompter& prompter);
inline constexpr double kLowVolume = 0.5;

// Songs: rendered with the General MIDI soundfont, played through a sink.
class MidiPlayer {
 public:
  explicit MidiPlayer(SoundSink& sink) : m_sink(&sink) {}
  // Plays through another sink from now on (tests).
  void setSink(SoundSink& sink) { m_sink = &sink; }
  // Plays a song. While one is open "New MIDI, Change?" is asked: No keeps
  // the song playing. A song that fails the structure check, or cannot be
  // rendered, is not played ("MIDI:\n" with the reason). False when nothing
  // new plays.
  bool Play(std::span<const std::uint8_t> song, Prompter& prompter);
  void TogglePause();
  void Stop();
  bool open() const { return m_sink->playing(); }
  bool paused() const { return m_sink->paused(); }
  // The soundfont (tests may point elsewhere).
  std::string soundFont;

 private:
  SoundSink* m_sink;
};

}  // namespace tazlon
