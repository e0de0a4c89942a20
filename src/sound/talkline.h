// The TalkLine voice codec and the text coding that carries sound through boards.
//
// A TalkLine is a few seconds of voice (unsigned 8-bit PCM, mono, 11025 Hz,
// 0x80 = silence) turned into printable message characters:
//
//   samples --halve rate--> 4-bit log codes --pack 2 a byte--> run-length bytes
//           --text coding--> characters 0x30.. with a 0xE3 line end every 64
//
// Other readers decode what we write and we decode theirs, so every step is
// bit-exact. Two text codings exist, named by the letter of the sound marker:
//
//   "A" primary    7 bytes -> 8 characters 0x30..0xAF (7 high parts + low bits)
//   "B" alternate  3 bytes -> 4 characters 0x30..0x6F (3 high parts + 2 bits each)
//
// MIDI songs use the text coding alone (EncodeSoundText/DecodeSoundText).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon {

class Prompter;

enum class SoundCoding { Primary = 0, Alternate = 1 };

inline constexpr std::uint8_t kSilence = 0x80;
// Decoding stops once the run-length expansion has produced more than this.
inline constexpr std::size_t kSoundWorkSize = 27634;
// Packed bytes a TalkLine can carry: 13785 bytes -> 55140 samples.
inline constexpr std::size_t kMaxPackedVoice = 13785;
inline constexpr std::size_t kMaxDecodedVoice = 4 * kMaxPackedVoice;

// The coding named by a marker letter or by the CodeMode setting: 0 is the
// primary coding, anything else the alternate one.
inline SoundCoding CodingOf(int codeMode) {
  return codeMode == 0 ? SoundCoding::Primary : SoundCoding::Alternate;
}

// Filters a fresh recording (a running average of each sample with the
// previous result), finds its peak and raises a quiet recording by a shift of
// 1 to 3 bits, in place. Tells the user "Level too high!" (then no gain) or
// "Level too Low!" through `prompter`. Returns the shift applied (0 to 3).
int SoundLevelCheck(std::span<std::uint8_t> samples, Prompter& prompter);

// Compresses and text-codes a recording. An input of fewer than 4 samples gives
// no packed byte and so an empty text.
std::string EncodeTalkLine(std::span<const std::uint8_t> samples, SoundCoding coding);

// Decodes TalkLine text (line ends and stray characters are ignored) into
// samples: 4 per packed byte, at most kMaxDecodedVoice.
std::vector<std::uint8_t> DecodeTalkLine(std::string_view text, SoundCoding coding);

// The text coding alone. The last group is completed with zero bytes, so the
// decoder gives back up to 6 (primary) or 2 (alternate) extra zero bytes.
std::string EncodeSoundText(std::span<const std::uint8_t> bytes, SoundCoding coding);
std::vector<std::uint8_t> DecodeSoundText(std::string_view text, SoundCoding coding);

// The two halves of the voice compression, for tests and tools.
std::vector<std::uint8_t> CompressVoice(std::span<const std::uint8_t> samples);
std::vector<std::uint8_t> ExpandVoice(std::span<const std::uint8_t> runLengthBytes);

}  // namespace tazlon
