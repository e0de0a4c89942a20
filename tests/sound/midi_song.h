// Small standard MIDI files built in code for the sound tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tazlon::test {

inline std::string Be32String(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

inline std::string Chunk(const std::string& type, const std::string& data) {
  return type + Be32String(static_cast<std::uint32_t>(data.size())) + data;
}

inline std::string MidiHeader(int format, int tracks, int division) {
  return Chunk("MThd", std::string{0, static_cast<char>(format), 0, static_cast<char>(tracks),
                                   static_cast<char>(division >> 8), static_cast<char>(division)});
}

inline const std::string kEndOfTrack("\x00\xFF\x2F\x00", 4);

// One note (channel 0, piano) held for `ticks` at 96 ticks a quarter note and
// the default tempo of 120 a minute: 192 ticks are a second.
inline std::string NoteTrack(int note, int ticks) {
  std::string t;
  t += std::string("\x00\xC0\x00", 3);  // program 0
  t += std::string{0, static_cast<char>(0x90), static_cast<char>(note), 100};
  t += static_cast<char>(0x80 | (ticks >> 7));
  t += static_cast<char>(ticks & 0x7F);
  t += std::string{static_cast<char>(0x80), static_cast<char>(note), 0};
  return t + kEndOfTrack;
}

inline std::string OneNoteSong(int note = 69, int ticks = 192) {
  return MidiHeader(0, 1, 96) + Chunk("MTrk", NoteTrack(note, ticks));
}

inline std::vector<std::uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

}  // namespace tazlon::test
