/*
 * Turns a song into samples by running FluidSynth's file player against a synthesiser and pulling
 * the sound out block by block. The song must pass CheckMidi before the library sees it. Settings,
 * synthesiser and player are then built in that order, each needing the one before, and the loop
 * collects blocks until the player finishes or the time limit is reached.
 */
#include <fluidsynth.h>

#include <memory>

#include "sound/midi.h"

namespace tazlon {
namespace {

// The three deleters let unique_ptr free the library's objects on every return path. Locals are
// destroyed in reverse order, so the player goes before its synthesiser, and that before its
// settings.
struct SettingsDeleter {
  void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};
struct PlayerDeleter {
  void operator()(fluid_player_t* p) const { delete_fluid_player(p); }
};

// Frames rendered at a time. The player itself stays busy until the last
// notes have died away.
constexpr int kBlockFrames = 512;

// Log functions are set for the whole process, so the silence outlasts the call that installs it.
void QuietLog(int, const char*, void*) {}

}  // namespace

bool RenderMidi(std::span<const std::uint8_t> song, int rate, int channels, RenderedSound& out,
                std::string& error, const std::string& soundFont, double maxSeconds) {
  out = RenderedSound{};
  const MidiCheck check = CheckMidi(song);
  if (check != MidiCheck::Ok) {
    error = MidiCheckText(check);
    return false;
  }
  if (channels != 1 && channels != 2) channels = 2;
  // Warnings about a song's odd events would only clutter the terminal.
  // Failures are told by `error`.
  fluid_set_log_function(FLUID_ERR, QuietLog, nullptr);
  fluid_set_log_function(FLUID_WARN, QuietLog, nullptr);
  fluid_set_log_function(FLUID_INFO, QuietLog, nullptr);
  fluid_set_log_function(FLUID_DBG, QuietLog, nullptr);

  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
  if (!settings) {
    error = "the synthesiser cannot start";
    return false;
  }
  // Settings go in before the synthesiser is created, because it takes its sample rate from them
  // at that point.
  fluid_settings_setnum(settings.get(), "synth.sample-rate", rate);
  fluid_settings_setint(settings.get(), "synth.lock-memory", 0);
  // The player follows the samples rendered, not the clock: faster than real time.
  fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
  if (!synth) {
    error = "the synthesiser cannot start";
    return false;
  }
  // The 1 resets the presets, so that the channels pick their instruments from the font just
  // loaded.
  if (fluid_synth_sfload(synth.get(), soundFont.c_str(), 1) == FLUID_FAILED) {
    error = "cannot load the soundfont " + soundFont;
    return false;
  }
  std::unique_ptr<fluid_player_t, PlayerDeleter> player(new_fluid_player(synth.get()));
  if (!player || fluid_player_add_mem(player.get(), song.data(), song.size()) != FLUID_OK ||
      fluid_player_play(player.get()) != FLUID_OK) {
    error = "the song cannot be played";
    return false;
  }

  const std::size_t maxFrames = static_cast<std::size_t>(maxSeconds * rate);
  std::vector<std::int16_t> block(2 * kBlockFrames);
  std::size_t frames = 0;
  // Room for ten seconds, 441000 samples at 22050 Hz stereo; longer songs make the vector grow.
  out.samples.reserve(static_cast<std::size_t>(rate) * channels * 10);
  // The limit is tested between whole blocks, so the sound can run up to 511 frames over: a limit
  // of 22050 frames ends at 44 blocks, 22528 frames.
  while (frames < maxFrames) {
    if (fluid_player_get_status(player.get()) != FLUID_PLAYER_PLAYING) break;
    // Left starts at index 0 and right at 1, both advancing by 2, which interleaves the pair in
    // one buffer.
    if (fluid_synth_write_s16(synth.get(), kBlockFrames, block.data(), 0, 2, block.data(), 1, 2) !=
        FLUID_OK) {
      error = "rendering failed";
      return false;
    }
    if (channels == 2) {
      out.samples.insert(out.samples.end(), block.begin(), block.end());
    } else {
      for (int i = 0; i < kBlockFrames; ++i) {
        // The sum is formed as int, so loud samples do not overflow: 30000 and 20000 give 25000.
        out.samples.push_back(static_cast<std::int16_t>((block[2 * i] + block[2 * i + 1]) / 2));
      }
    }
    frames += kBlockFrames;
  }
  fluid_player_stop(player.get());
  out.rate = rate;
  out.channels = channels;
  return true;
}

}  // namespace tazlon
