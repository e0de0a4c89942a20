// The MIDI structure check on any bytes: it never reads outside the song, and
// what it accepts it accepts again with junk chunks behind it.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "sound/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact copy: the sanitiser then catches a read one byte past the end.
  std::vector<std::uint8_t> song(data, data + size);
  if (tazlon::CheckMidi(song) != tazlon::MidiCheck::Ok) return 0;
  const std::uint8_t junk[] = {'J', 'U', 'N', 'K', 0, 0, 0, 1, 0};
  song.insert(song.end(), junk, junk + sizeof junk);
  if (tazlon::CheckMidi(song) != tazlon::MidiCheck::Ok) std::abort();
  return 0;
}
