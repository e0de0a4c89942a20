// tazlon-tool midi FILE.MID OUT.WAV
//   checks a MIDI song as the reader does before playing it, renders it with
//   the General MIDI soundfont as the reader would play it (16-bit stereo,
//   22050 Hz) and writes the sound to OUT.WAV.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/midi.h"
#include "sound/wav.h"
#include "tool/command.h"

namespace tazlon::tool {
namespace {

// Songs travel in messages; nothing larger than a few of them is a song.
constexpr std::size_t kMaxSongFile = 1 << 20;

int Midi(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: tazlon-tool midi FILE.MID OUT.WAV\n");
    return 2;
  }
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "Opening File: %s\n", args[0].c_str());
    return 1;
  }
  std::vector<std::uint8_t> song(kMaxSongFile + 1);
  in.read(reinterpret_cast<char*>(song.data()), static_cast<std::streamsize>(song.size()));
  song.resize(static_cast<std::size_t>(in.gcount()));
  if (song.size() > kMaxSongFile) {
    std::fprintf(stderr, "%s: too long for a song\n", args[0].c_str());
    return 1;
  }
  RenderedSound sound;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  if (!RenderMidi(song, kMidiPlayRate, kMidiPlayChannels, sound, error)) {
    std::fprintf(stderr, "%s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
  if (!out || !WritePcm16Wav(out, sound.samples, sound.rate, sound.channels)) {
    std::fprintf(stderr, "Writing File: %s\n", args[1].c_str());
    return 1;
  }
  std::printf("%s: %.2f s of sound, %d Hz, %d channels (rendered in %.3f s)\n", args[1].c_str(),
              sound.seconds(), sound.rate, sound.channels, took);
  return 0;
}

const ToolCommand kMidiCommand("midi",
                               "midi FILE.MID OUT.WAV   render a song as the reader plays it",
                               Midi);

}  // namespace
}  // namespace tazlon::tool
