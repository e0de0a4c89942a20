// Standard MIDI files (SMF): the structure check a song passes before it is
// played, and the rendering of a song into sound.
//
// A song from a message is outside input: before anything plays it, its chunks
// and every event of every track are walked and checked.
//
//   OFFSET  SIZE  DESCRIPTION
//   0       4     "MThd"
//   4       4     header length, big-endian, at least 6
//   8       2     format 0, 1 or 2
//   10      2     number of tracks, at least 1
//   12      2     division (ticks a quarter note, or SMPTE frames); not 0
//   8+len   ...   chunks: 4-byte type, 4-byte big-endian length, the data;
//                 "MTrk" chunks hold the tracks, other chunks are skipped
//
// A track is a list of events, each behind a delta time (a variable-length
// number of at most 4 bytes): channel messages (status 0x80..0xEF, with one
// or two data bytes below 0x80, or running status), system exclusive
// (0xF0/0xF7 and a variable length) and meta events (0xFF, type, variable
// length). Every track ends with the meta event 0xFF 0x2F 0x00 inside its
// chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tazlon {

enum class MidiCheck {
  Ok = 0,
  NotMidi,        // no "MThd" header, or a header shorter than 6 bytes
  BadHeader,      // format above 2, no tracks, division 0
  ChunkOverrun,   // a chunk length beyond the end of the file
  MissingTracks,  // fewer "MTrk" chunks than the header counts
  BadEvent,       // a truncated or malformed event, a data byte without status
  NoEndOfTrack,   // a track without its end-of-track event, or events after it
};

// Walks the whole song; Ok only when every chunk and event is well formed.
MidiCheck CheckMidi(std::span<const std::uint8_t> song);

// A short text for a check result ("track without its end").
const char* MidiCheckText(MidiCheck check);

// Rendered sound: 16-bit signed samples, interleaved when stereo.
struct RenderedSound {
  std::vector<std::int16_t> samples;
  int rate = 0;
  int channels = 0;
  double seconds() const {
    return rate && channels ? static_cast<double>(samples.size()) / (rate * channels) : 0.0;
  }
};

// The format songs are rendered in for playing.
inline constexpr int kMidiPlayRate = 22050;
inline constexpr int kMidiPlayChannels = 2;

// The General MIDI soundfont the reader plays songs with.
inline constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Renders a checked song with FluidSynth into memory, as fast as the machine
// allows, `rate` samples a second, `channels` 1 (mono) or 2. Stops after
// `maxSeconds` of sound. False with `error` set when the song fails the check,
// the soundfont cannot be loaded or the synthesiser cannot start.
bool RenderMidi(std::span<const std::uint8_t> song, int rate, int channels, RenderedSound& out,
                std::string& error, const std::string& soundFont = kDefaultSoundFont,
                double maxSeconds = 600.0);

}  // namespace tazlon
