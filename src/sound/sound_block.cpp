#include "sound/sound_block.h"

#include <algorithm>
#include <cstdio>

#include "core/limits.h"
#include "core/prompter.h"

namespace tazlon {
namespace {

constexpr std::string_view kVoiceTag = "[TALK]";
constexpr std::string_view kMusicTag = "[MIDI]";
constexpr std::string_view kHiddenAttribute = "\x1b[8m";
constexpr std::size_t kLetterOffset = 10;
constexpr std::size_t kLengthOffset = 11;
constexpr std::size_t kLengthDigits = 5;

}  // namespace

std::size_t SoundTextRoom(std::size_t d) {
  const std::size_t used = d + kSoundMarkerSize + 1;  // marker and the closing line end
  std::size_t room = used < kTextBufferSize ? kTextBufferSize - used : 0;
  room = std::min(room, kMaxSoundText);
  if (d > kLateMarkerOffset) room = std::min(room, d);
  return room;
}

std::size_t SoundTextRoom(std::size_t lowest, std::size_t highest) {
  // The message limit binds hardest at the highest offset; the late-marker
  // rule (length not above the offset) at the lowest one past 17000.
  std::size_t room = SoundTextRoom(std::max(lowest, highest));
  if (std::max(lowest, highest) > kLateMarkerOffset) {
    room = std::min(room, std::max(std::min(lowest, highest), kLateMarkerOffset));
  }
  return room;
}

namespace {

// The longest prefix of `sound` (a multiple of `step`) whose coding fits
// `room`, and that coding. Coded length grows with the input, run-length
// coding aside, so a search over the length finds it; the last steps walk
// down to a prefix that truly fits.
template <typename Code>
std::string LongestFitting(std::span<const std::uint8_t> sound, std::size_t room, std::size_t step,
                           Code code) {
  std::size_t low = 0;  // fits
  std::size_t high = sound.size() / step;
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    if (code(sound.first(mid * step)).size() <= room) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  std::string data = code(sound.first(low * step));
  while (data.size() > room && low > 0) data = code(sound.first(--low * step));
  return data;
}

}  // namespace

std::size_t AppendSoundBlock(std::string& text, ReplySoundState& reply,
                             std::span<const std::uint8_t> sound, int codeMode,
                             Prompter& prompter) {
  return AppendSoundBlockWithin(text, reply, sound, codeMode, SoundTextRoom(text.size()), prompter);
}

std::size_t AppendSoundBlockWithin(std::string& text, ReplySoundState& reply,
                                   std::span<const std::uint8_t> sound, int codeMode,
                                   std::size_t room, Prompter& prompter) {
  const std::size_t d = text.size();
  if (reply.voiceSamples == 0 && reply.musicBytes == 0) return d;
  const bool voice = reply.voiceSamples != 0;
  const SoundCoding coding = CodingOf(codeMode);

  text.append(voice ? kVoiceTag : kMusicTag);
  text.append(kHiddenAttribute);
  text.push_back(coding == SoundCoding::Primary ? 'A' : 'B');
  text.append(kLengthDigits, ' ');

  // The coded text is measured, not estimated: loud voice codes to more than
  // a character per two samples, and a block that overflows the message or
  // the reader's cap would be cut by every reader.
  const std::span<const std::uint8_t> all =
      sound.first(std::min(voice ? reply.voiceSamples : reply.musicBytes, sound.size()));
  auto code = [&](std::span<const std::uint8_t> part) {
    return voice ? EncodeTalkLine(part, coding) : EncodeSoundText(part, coding);
  };
  std::string data = code(all);
  if (data.size() > room) {
    prompter.ErrorBox("Sound too long, truncated");
    // Voice is cut at whole packed bytes (4 samples), music at whole groups.
    const std::size_t step = voice ? 4 : (coding == SoundCoding::Primary ? 7 : 3);
    data = LongestFitting(all, room, step, code);
  }
  char length[16];
  std::snprintf(length, sizeof length, "%5u", static_cast<unsigned>(data.size()));
  text.replace(d + kLengthOffset, kLengthDigits, length, kLengthDigits);
  text.append(data);
  text.push_back(static_cast<char>(kPacketLineEnd));
  reply.voiceSamples = 0;
  reply.musicBytes = 0;
  return text.size();
}

std::size_t AppendSoundBlock(std::string& text, ReplySoundState& reply, int codeMode,
                             Prompter& prompter) {
  const std::vector<std::uint8_t> sound = std::move(reply.buffer);
  reply.buffer.clear();
  return AppendSoundBlock(text, reply, sound, codeMode, prompter);
}

SoundKind ParseSoundMarker(std::string_view text, std::size_t p, MessageSoundState& state) {
  if (p > text.size() || text.size() - p < kSoundMarkerSize) return SoundKind::None;
  const std::string_view tag = text.substr(p, kVoiceTag.size());
  SoundKind kind;
  if (tag == kVoiceTag) {
    kind = SoundKind::Voice;
  } else if (tag == kMusicTag) {
    kind = SoundKind::Music;
  } else {
    return SoundKind::None;
  }
  // The whole hidden-text attribute, escape included: the message view stops
  // at the same marker, so a part shown as sound is the part that plays.
  if (text.substr(p + 6, kHiddenAttribute.size()) != kHiddenAttribute) return SoundKind::None;

  // Leading blanks, then digits; anything else ends the number.
  std::size_t length = 0;
  std::size_t i = p + kLengthOffset;
  const std::size_t end = i + kLengthDigits;
  while (i < end && text[i] == ' ') ++i;
  while (i < end && text[i] >= '0' && text[i] <= '9') length = length * 10 + (text[i++] - '0');
  length = std::min(length, kMaxSoundText);
  if (p > kLateMarkerOffset && length > p) length = kLateMarkerOffset;
  // Never read past the message.
  length = std::min(length, text.size() - (p + kSoundMarkerSize));

  state = MessageSoundState{};
  state.markerOffset = p;
  state.coding = text[p + kLetterOffset] == 'A' ? SoundCoding::Primary : SoundCoding::Alternate;
  (kind == SoundKind::Voice ? state.voiceLength : state.musicLength) = length;
  return kind;
}

SoundKind FindSoundMarker(std::string_view text, MessageSoundState& state) {
  for (std::size_t p = text.find('['); p != std::string_view::npos; p = text.find('[', p + 1)) {
    const SoundKind kind = ParseSoundMarker(text, p, state);
    if (kind != SoundKind::None) return kind;
  }
  return SoundKind::None;
}

std::vector<std::uint8_t> DecodeSoundBlock(std::string_view text, SoundKind kind,
                                           MessageSoundState& state) {
  std::vector<std::uint8_t> out;
  if (kind == SoundKind::None || state.dataOffset() > text.size()) return out;
  const std::size_t length = kind == SoundKind::Voice ? state.voiceLength : state.musicLength;
  const std::string_view data = text.substr(state.dataOffset(), length);
  out = kind == SoundKind::Voice ? DecodeTalkLine(data, state.coding)
                                 : DecodeSoundText(data, state.coding);
  if (out.size() > kSoundBufferSize) out.resize(kSoundBufferSize);
  state.decodedLength = out.size();
  return out;
}

MessageSound DecodeMessageSound(std::string_view text) {
  MessageSound sound;
  sound.kind = FindSoundMarker(text, sound.state);
  sound.decoded = DecodeSoundBlock(text, sound.kind, sound.state);
  return sound;
}

}  // namespace tazlon
