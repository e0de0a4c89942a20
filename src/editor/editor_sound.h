// The voice or music of the reply being written. The editor keeps it beside
// the reply's text, apart from the sound of the message shown in the reader:
// showing another message never changes what the reply carries.
//
// At most one of voice and music. Voice is unsigned 8-bit samples at
// 11025 Hz; music is a standard MIDI file. When the reply is stored the
// sound becomes a sound block behind the text (sound/sound_block.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sound/sound_block.h"

namespace tazlon {

class Prompter;

// The closing lines a stored reply may gain in front of its text once the
// editor is done: "To:" and "Subject:" lines for a long addressee or
// subject, with their empty line.
inline constexpr std::size_t kLongHeaderReserve = 4 + 63 + 1 + 9 + 80 + 1 + 1;

class ReplySound {
 public:
  // Takes over the sound block a reply carries (from "[TALK]" or "[MIDI]"
  // to its closing 0xE3; "" for none): an edited reply keeps its sound.
  void TakeOver(std::string_view block);

  bool voice() const { return m_state.voiceSamples != 0; }
  bool music() const { return m_state.musicBytes != 0; }
  // The samples or song bytes.
  std::span<const std::uint8_t> bytes() const { return m_state.buffer; }

  // Before voice is recorded or inserted: with music present "To insert
  // voice, first delete music" (and nothing else happens); a public reply
  // gets "Avoid public message with sound !" and goes on; a text of more than
  // 22 lines gets "Line count too high (max = " "22)". True when voice may
  // come.
  bool MayAddVoice(bool isPrivate, int lines, Prompter& prompter) const;
  // The same for music, with "To insert music, first delete voice" and 66
  // lines.
  bool MayAddMusic(bool isPrivate, int lines, Prompter& prompter) const;

  // New voice or music; nothing changes for an empty one.
  void SetVoice(std::vector<std::uint8_t> samples);
  void SetMusic(std::vector<std::uint8_t> song);
  // Del: the reply carries no sound.
  void Clear();

  // The sound block of the stored reply, whose text in front of the block
  // will be between `lowest` and `highest` bytes long; "" without sound. A
  // block taken over and left alone goes out as it came when it still fits;
  // otherwise the sound is coded (cut, with "Sound too long, truncated",
  // when it does not fit). `codeMode` is the board's CodeMode.
  std::string Block(std::size_t lowest, std::size_t highest, int codeMode,
                    Prompter& prompter) const;

 private:
  ReplySoundState m_state;
  std::string m_kept;  // the block taken over while its sound is unchanged
};

}  // namespace tazlon
