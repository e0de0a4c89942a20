// The one sound item a message may carry: a TalkLine or a MIDI song, written
// as text at the end of the message.
//
//   OFFSET  SIZE  DESCRIPTION
//   0       6     "[TALK]" (voice) or "[MIDI]" (music)
//   6       4     ESC "[8m": ANSI viewers hide what follows
//   10      1     "A" primary coding, "B" alternate coding
//   11      5     n, the characters of data text, "%5u"
//   16      n     the data text; it starts with 0xE3 and has a 0xE3 before
//                 every further 64 characters
//   16+n    1     0xE3
//
// Readers that know nothing of it show a marker line and a few lines of
// characters. In a reply that is not a forward the line
// "Next lines meaning sound for Tazlon users" stands in front of it, in place
// of the tagline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sound/talkline.h"

namespace tazlon {

class Prompter;

inline constexpr const char* kSoundExplanationLine = "Next lines meaning sound for Tazlon users";
inline constexpr std::size_t kSoundMarkerSize = 16;
// Data characters a reader takes from a block at most.
inline constexpr std::size_t kMaxSoundText = 27634;
// A block starting beyond this offset is read with at most this many characters
// when its length field claims more than its offset.
inline constexpr std::size_t kLateMarkerOffset = 17000;
// Music longer than this is refused when inserted.
inline constexpr std::size_t kMaxMusicBytes = 16000;
// Lines a reply may have when voice or music is added to it.
inline constexpr int kMaxLinesForVoice = 22;
inline constexpr int kMaxLinesForMusic = 66;

enum class SoundKind { None = 0, Voice = 1, Music = 2 };

// The sound of the reply being written. It keeps its own buffer: showing a
// message with sound never touches the voice or song of the reply. At most
// one of the counts is non-zero.
struct ReplySoundState {
  std::size_t voiceSamples = 0;      // 0 = no voice
  std::size_t musicBytes = 0;        // 0 = no music
  std::vector<std::uint8_t> buffer;  // the reply's samples or song bytes
};

// The sound of the displayed message.
struct MessageSoundState {
  std::size_t markerOffset = 0;
  std::size_t voiceLength = 0;  // data characters of a TalkLine
  std::size_t musicLength = 0;  // data characters of a song
  SoundCoding coding = SoundCoding::Primary;
  std::size_t decodedLength = 0;  // 0 until decoded
  std::size_t dataOffset() const { return markerOffset + kSoundMarkerSize; }
};

// The sound of the shown message, decoded into a buffer of its own.
struct MessageSound {
  SoundKind kind = SoundKind::None;
  MessageSoundState state;
  std::vector<std::uint8_t> decoded;  // samples (voice) or song bytes (music)
  bool voice() const { return kind == SoundKind::Voice && !decoded.empty(); }
  bool music() const { return kind == SoundKind::Music && !decoded.empty(); }
};

// The characters of data text a block written at text length `d` may carry:
// the whole block and its closing line end fit the 44018-byte message, a
// reader takes at most 27634 characters, and a block beyond offset 17000 is
// read whole only when its length is not above its offset.
std::size_t SoundTextRoom(std::size_t d);
// The same for a block whose offset is known only to lie between `lowest`
// and `highest` (the editor codes the sound before the closing lines and a
// long subject are put in place): it fits wherever in that span it lands.
std::size_t SoundTextRoom(std::size_t lowest, std::size_t highest);

// Writes the block for the reply's voice, or failing voice its music, at the
// end of `text` and clears both counts. The coded text is measured, and the
// sound cut until it fits SoundTextRoom ("Sound too long, truncated"): loud
// or buzzing voice codes to more than one character per two samples.
// `codeMode` is the CodeMode setting. Returns the new text length (unchanged
// without sound).
// REQUIRES: sound holds the counted samples or bytes.
std::size_t AppendSoundBlock(std::string& text, ReplySoundState& reply,
                             std::span<const std::uint8_t> sound, int codeMode, Prompter& prompter);
// The same with the reply's own buffer.
std::size_t AppendSoundBlock(std::string& text, ReplySoundState& reply, int codeMode,
                             Prompter& prompter);
// The same within `room` characters of data text.
std::size_t AppendSoundBlockWithin(std::string& text, ReplySoundState& reply,
                                   std::span<const std::uint8_t> sound, int codeMode,
                                   std::size_t room, Prompter& prompter);

// Recognises a sound marker at `offset` of a message text and fills `state`:
// "[TALK]" or "[MIDI]" followed by ESC "[8m", the very marker the message
// view stops at. The data length is bounded by the reader's caps and by the
// text itself.
SoundKind ParseSoundMarker(std::string_view text, std::size_t offset, MessageSoundState& state);

// The first sound marker anywhere in a message text, or SoundKind::None.
SoundKind FindSoundMarker(std::string_view text, MessageSoundState& state);

// Decodes the block `state` describes (voice to samples, music to bytes) and
// sets its decoded length.
std::vector<std::uint8_t> DecodeSoundBlock(std::string_view text, SoundKind kind,
                                           MessageSoundState& state);

// Finds and decodes the sound of a shown message (kind None when it has none).
MessageSound DecodeMessageSound(std::string_view text);

}  // namespace tazlon
