#include "editor/editor_sound.h"

#include "core/limits.h"
#include "core/prompter.h"

namespace tazlon {

namespace {

constexpr const char* kAvoidPublic = "Avoid public message with sound !";
constexpr const char* kLineCountTooHigh = "Line count too high (max = ";

bool MayAdd(bool blocked, const char* blockedText, bool isPrivate, int lines, int maxLines,
            const char* detail, Prompter& prompter) {
  if (blocked) {
    prompter.ErrorBox(blockedText);
    return false;
  }
  if (!isPrivate) prompter.Notice(kAvoidPublic);
  if (lines > maxLines) {
    prompter.ErrorBox(kLineCountTooHigh, detail);
    return false;
  }
  return true;
}

}  // namespace

void ReplySound::TakeOver(std::string_view block) {
  m_state = ReplySoundState{};
  m_kept.clear();
  if (block.empty()) return;
  MessageSound sound = DecodeMessageSound(block);
  if (sound.voice()) {
    m_state.voiceSamples = sound.decoded.size();
  } else if (sound.music()) {
    m_state.musicBytes = sound.decoded.size();
  } else {
    return;
  }
  m_state.buffer = std::move(sound.decoded);
  m_kept.assign(block);
}

bool ReplySound::MayAddVoice(bool isPrivate, int lines, Prompter& prompter) const {
  return MayAdd(music(), "To insert voice, first delete music", isPrivate, lines, kMaxLinesForVoice,
                "22)", prompter);
}

bool ReplySound::MayAddMusic(bool isPrivate, int lines, Prompter& prompter) const {
  return MayAdd(voice(), "To insert music, first delete voice", isPrivate, lines, kMaxLinesForMusic,
                "66)", prompter);
}

void ReplySound::SetVoice(std::vector<std::uint8_t> samples) {
  if (samples.empty()) return;
  m_kept.clear();
  m_state.voiceSamples = samples.size();
  m_state.musicBytes = 0;
  m_state.buffer = std::move(samples);
}

void ReplySound::SetMusic(std::vector<std::uint8_t> song) {
  if (song.empty()) return;
  m_kept.clear();
  m_state.musicBytes = song.size();
  m_state.voiceSamples = 0;
  m_state.buffer = std::move(song);
}

void ReplySound::Clear() {
  m_state = ReplySoundState{};
  m_kept.clear();
}

std::string ReplySound::Block(std::size_t lowest, std::size_t highest, int codeMode,
                              Prompter& prompter) const {
  if (!voice() && !music()) return {};
  const std::size_t room = SoundTextRoom(lowest, highest);
  if (!m_kept.empty()) {
    // The data text between the marker and the closing line end.
    if (m_kept.size() > kSoundMarkerSize && m_kept.size() - kSoundMarkerSize - 1 <= room) {
      return m_kept;
    }
  }
  std::string block;
  ReplySoundState state = m_state;
  AppendSoundBlockWithin(block, state, m_state.buffer, codeMode, room, prompter);
  return block;
}

}  // namespace tazlon
