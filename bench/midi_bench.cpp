// Speed of MIDI rendering with FluidSynth and the General MIDI soundfont, in
// the reader's playing format. The counter "realtime_x" is seconds of sound
// rendered per second of work: the reader renders a song before playing it,
// so this must stay far above 1 (we want at least 20). It is counted per
// second of processor time: the wall clock of a shared machine says more
// about the neighbours. The soundfont's loading is part of every round.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sound/midi.h"

namespace {

using namespace tazlon;

std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// Twenty seconds of four-note chords (piano, strings, bass) at two a second,
// with a drum beat: a busy song for a message.
std::vector<std::uint8_t> BusySong() {
  std::string t;
  t += std::string("\x00\xC0\x00\x00\xC1\x30\x00\xC2\x21", 9);
  const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  for (int bar = 0; bar < 40; ++bar) {
    const int* c = chords[bar % 4];
    for (int i = 0; i < 3; ++i) {
      t += std::string{0, static_cast<char>(0x90), static_cast<char>(c[i]), 90};
      t += std::string{0, static_cast<char>(0x91), static_cast<char>(c[i] + 12), 60};
    }
    t += std::string{0, static_cast<char>(0x92), static_cast<char>(c[0] - 24), 100};
    t += std::string{0, static_cast<char>(0x99), 36, 110};
    // 96 ticks later (half a second at 120 a minute) everything stops.
    t += std::string{0x60, static_cast<char>(0x80), static_cast<char>(c[0]), 0};
    for (int i = 1; i < 3; ++i)
      t += std::string{0, static_cast<char>(0x80), static_cast<char>(c[i]), 0};
    for (int i = 0; i < 3; ++i)
      t += std::string{0, static_cast<char>(0x81), static_cast<char>(c[i] + 12), 0};
    t += std::string{0, static_cast<char>(0x82), static_cast<char>(c[0] - 24), 0};
    t += std::string{0, static_cast<char>(0x89), 36, 0};
  }
  t += std::string("\x00\xFF\x2F\x00", 4);
  const std::string song = "MThd" + Be32(6) + std::string("\x00\x00\x00\x01\x00\x60", 6) + "MTrk" +
                           Be32(static_cast<std::uint32_t>(t.size())) + t;
  return {song.begin(), song.end()};
}

void BM_RenderMidi(benchmark::State& state) {
  const std::vector<std::uint8_t> song = BusySong();
  double seconds = 0;
  for (auto _ : state) {
    RenderedSound sound;
    std::string error;
    if (!RenderMidi(song, kMidiPlayRate, kMidiPlayChannels, sound, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    seconds = sound.seconds();
    benchmark::DoNotOptimize(sound.samples.data());
  }
  state.counters["sound_s"] = seconds;
  state.counters["realtime_x"] = benchmark::Counter(
      seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderMidi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
