// The TalkLine and sound-text decoders and the sound marker on any text; the
// text coding must give back any bytes it codes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/sound_block.h"
#include "sound/talkline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto coding : {tazlon::SoundCoding::Primary, tazlon::SoundCoding::Alternate}) {
    const auto samples = tazlon::DecodeTalkLine(text, coding);
    if (samples.size() > tazlon::kMaxDecodedVoice || samples.size() % 4) std::abort();
    tazlon::DecodeSoundText(text, coding);

    const std::vector<std::uint8_t> bytes(data, data + size);
    auto back = tazlon::DecodeSoundText(tazlon::EncodeSoundText(bytes, coding), coding);
    if (back.size() < bytes.size()) std::abort();
    back.resize(bytes.size());
    if (back != bytes) std::abort();
  }
  tazlon::MessageSoundState state;
  const auto kind = tazlon::FindSoundMarker(text, state);
  if (kind != tazlon::SoundKind::None) {
    if (state.dataOffset() + state.voiceLength + state.musicLength > size) std::abort();
    tazlon::DecodeSoundBlock(text, kind, state);
  }
  return 0;
}
