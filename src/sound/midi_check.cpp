/*
 * Walks a song's bytes without changing or copying them and stops at the first fault. CheckMidi
 * validates the header, then steps from chunk to chunk and hands the data of each "MTrk" chunk to
 * CheckTrack, which steps from event to event. Both compare a claimed length with the bytes that
 * remain before moving on, so the position never passes the end. MidiCheckText turns the result
 * into words for an error message.
 */
#include <cstring>

#include "sound/midi.h"

namespace tazlon {
namespace {

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
std::uint16_t Be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Reads a variable-length number of at most 4 bytes at `pos`, below `end`.
bool ReadVarLen(std::span<const std::uint8_t> track, std::size_t& pos, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= track.size()) return false;
    const std::uint8_t b = track[pos++];
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Data bytes a channel message carries.
int DataBytes(std::uint8_t status) {
  const int kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Returns Ok from one place only, the end-of-track event; running out of bytes between events
// means that event was absent.
MidiCheck CheckTrack(std::span<const std::uint8_t> track) {
  std::size_t pos = 0;
  std::uint8_t running = 0;
  while (pos < track.size()) {
    std::uint32_t delta;
    if (!ReadVarLen(track, pos, delta)) return MidiCheck::BadEvent;
    if (pos >= track.size()) return MidiCheck::BadEvent;
    std::uint8_t status = track[pos];
    if (status & 0x80) {
      ++pos;
    } else {
      // Running status: the data byte belongs to the last channel message.
      if (running == 0) return MidiCheck::BadEvent;
      // `pos` stays on this byte, so the channel branch below reads it as the first data byte.
      status = running;
    }
    if (status == 0xFF) {
      if (pos >= track.size()) return MidiCheck::BadEvent;
      const std::uint8_t type = track[pos++];
      if (type & 0x80) return MidiCheck::BadEvent;
      std::uint32_t length;
      // Subtracting on the right keeps the comparison from wrapping, as pos + length could where
      // size_t has 32 bits. `length` is looked at only after a successful read.
      if (!ReadVarLen(track, pos, length) || length > track.size() - pos) {
        return MidiCheck::BadEvent;
      }
      pos += length;
      if (type == 0x2F) return pos == track.size() ? MidiCheck::Ok : MidiCheck::NoEndOfTrack;
      // Meta and system exclusive events cancel running status: the next event must bring its own
      // status byte.
      running = 0;
    } else if (status == 0xF0 || status == 0xF7) {
      std::uint32_t length;
      if (!ReadVarLen(track, pos, length) || length > track.size() - pos) {
        return MidiCheck::BadEvent;
      }
      pos += length;
      running = 0;
    } else if (status >= 0xF1) {
      return MidiCheck::BadEvent;  // real-time and common messages have no place in a file
    } else {
      const int n = DataBytes(status);
      if (track.size() - pos < static_cast<std::size_t>(n)) return MidiCheck::BadEvent;
      for (int i = 0; i < n; ++i) {
        if (track[pos + i] & 0x80) return MidiCheck::BadEvent;
      }
      pos += n;
      running = status;
    }
  }
  return MidiCheck::NoEndOfTrack;
}

}  // namespace

MidiCheck CheckMidi(std::span<const std::uint8_t> song) {
  // The 14 bytes are the 8-byte chunk head and the three 16-bit fields, so the fixed reads below
  // stay inside the song.
  if (song.size() < 14 || std::memcmp(song.data(), "MThd", 4) != 0) return MidiCheck::NotMidi;
  const std::uint32_t headerLength = Be32(song.data() + 4);
  if (headerLength < 6) return MidiCheck::NotMidi;
  if (headerLength > song.size() - 8) return MidiCheck::ChunkOverrun;
  const std::uint16_t format = Be16(song.data() + 8);
  const std::uint16_t tracks = Be16(song.data() + 10);
  const std::uint16_t division = Be16(song.data() + 12);
  if (format > 2 || tracks == 0 || division == 0) return MidiCheck::BadHeader;
  if (format == 0 && tracks != 1) return MidiCheck::BadHeader;

  // A header longer than 6 bytes is allowed and its extra bytes are skipped; the usual length 6
  // puts the first chunk at 14.
  std::size_t pos = 8 + headerLength;
  unsigned found = 0;
  while (found < tracks) {
    // `pos` is at most song.size() here, so the subtraction cannot wrap.
    if (song.size() - pos < 8) return MidiCheck::MissingTracks;
    const std::uint32_t length = Be32(song.data() + pos + 4);
    if (length > song.size() - pos - 8) return MidiCheck::ChunkOverrun;
    const std::span<const std::uint8_t> data = song.subspan(pos + 8, length);
    if (std::memcmp(song.data() + pos, "MTrk", 4) == 0) {
      const MidiCheck check = CheckTrack(data);
      if (check != MidiCheck::Ok) return check;
      ++found;
    }
    // Chunks of other types are passed over without being counted. A chunk at 14 with 4 data bytes
    // leads to 14 + 8 + 4 = 26.
    pos += 8 + std::size_t{length};
  }
  return MidiCheck::Ok;
}

const char* MidiCheckText(MidiCheck check) {
  switch (check) {
    case MidiCheck::Ok:
      return "well formed";
    case MidiCheck::NotMidi:
      return "not a MIDI file";
    case MidiCheck::BadHeader:
      return "header with a wrong format, track count or division";
    case MidiCheck::ChunkOverrun:
      return "a chunk runs past the end of the file";
    case MidiCheck::MissingTracks:
      return "fewer tracks than the header counts";
    case MidiCheck::BadEvent:
      return "a damaged event";
    case MidiCheck::NoEndOfTrack:
      return "a track without its end";
  }
  return "";
}

}  // namespace tazlon
