/*
 * Checks MIDI validation and rendering on songs assembled in memory, so the tests need no song
 * files of their own. CheckMidi is held to one expected verdict for each hand-made byte sequence,
 * and RenderMidi must refuse a song that fails that check. A rendered note is then measured for
 * pitch, level and length, and measured again in a WAV that the fluidsynth program makes from the
 * same song. ReadPcm16 turns that WAV into samples, and Pitch and Rms are applied to both sounds
 * over the same window, so an error in the measuring would affect both sides alike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "midi_song.h"
#include "sound/midi.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

using test::Bytes;
using test::Chunk;
using test::kEndOfTrack;
using test::MidiHeader;
using namespace std::string_literals;

TEST(MidiCheck, Cases) {
  // The 192-tick delta before the note-off takes two bytes, 0x81 0x40 (1 * 128 + 64), so the good
  // songs also exercise a multi-byte delta.
  const std::string note = test::NoteTrack(69, 192);
  // Declares two tracks: with both present the song passes even with a foreign chunk between them,
  // with one it is MissingTracks.
  const std::string header = MidiHeader(1, 2, 96);
  struct Case {
    const char* name;
    std::string song;
    MidiCheck check;
  };
  // Strings holding zero bytes are given an explicit length or the s suffix, since a plain literal
  // would end at its first zero. Chunk always writes the true size, so the overrun cases put their
  // false length in by hand with Be32String. In the five-byte delta, four bytes in a row carry the
  // continuation bit, one more than the format allows.
  const Case cases[] = {
      {"one note", test::OneNoteSong(), MidiCheck::Ok},
      {"two tracks and a foreign chunk",
       header + Chunk("MTrk", note) + Chunk("XFIH", "abc") + Chunk("MTrk", note), MidiCheck::Ok},
      {"running status, sysex, tempo",
       MidiHeader(0, 1, 96) +
           Chunk("MTrk", std::string("\x00\x90\x45\x40\x10\x47\x40\x00\xF0\x03\x7E\x7F\xF7"
                                     "\x00\xFF\x51\x03\x07\xA1\x20",
                                     20) +
                             kEndOfTrack),
       MidiCheck::Ok},
      {"longer header", Chunk("MThd", std::string("\0\0\0\1\0\x60\0\0", 8)) + Chunk("MTrk", note),
       MidiCheck::Ok},
      {"RIFF", "RIFF" + std::string(20, '\0'), MidiCheck::NotMidi},
      {"short header", Chunk("MThd", std::string(4, '\0')) + Chunk("MTrk", note),
       MidiCheck::NotMidi},
      {"format 3", MidiHeader(3, 1, 96) + Chunk("MTrk", note), MidiCheck::BadHeader},
      {"no tracks", MidiHeader(1, 0, 96), MidiCheck::BadHeader},
      {"division 0", MidiHeader(0, 1, 0) + Chunk("MTrk", note), MidiCheck::BadHeader},
      {"format 0, two tracks", MidiHeader(0, 2, 96) + Chunk("MTrk", note) + Chunk("MTrk", note),
       MidiCheck::BadHeader},
      {"track missing", header + Chunk("MTrk", note), MidiCheck::MissingTracks},
      {"chunk overruns", MidiHeader(0, 1, 96) + "MTrk" + test::Be32String(1000) + note,
       MidiCheck::ChunkOverrun},
      {"header overruns", "MThd" + test::Be32String(0x7FFFFFFF) + std::string(10, '\0'),
       MidiCheck::ChunkOverrun},
      {"no end of track", MidiHeader(0, 1, 96) + Chunk("MTrk", std::string("\x00\x90\x45\x40", 4)),
       MidiCheck::NoEndOfTrack},
      {"events after the end", MidiHeader(0, 1, 96) + Chunk("MTrk", kEndOfTrack + "\x00\xC0\x01"s),
       MidiCheck::NoEndOfTrack},
      {"data byte first", MidiHeader(0, 1, 96) + Chunk("MTrk", "\x00\x45\x40"s + kEndOfTrack),
       MidiCheck::BadEvent},
      {"status in data", MidiHeader(0, 1, 96) + Chunk("MTrk", "\x00\x90\x45\x90"s + kEndOfTrack),
       MidiCheck::BadEvent},
      {"meta length overruns",
       MidiHeader(0, 1, 96) + Chunk("MTrk", std::string("\x00\xFF\x01\x7F"
                                                        "abc",
                                                        7)),
       MidiCheck::BadEvent},
      {"delta of five bytes",
       MidiHeader(0, 1, 96) + Chunk("MTrk", "\x81\x81\x81\x81\x01\xC0\x01"s + kEndOfTrack),
       MidiCheck::BadEvent},
      {"system common", MidiHeader(0, 1, 96) + Chunk("MTrk", "\x00\xF2\x01\x01"s + kEndOfTrack),
       MidiCheck::BadEvent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckMidi(Bytes(c.song)), c.check) << c.name;
  }
  // No prefix of a good song passes.
  const std::string song = test::OneNoteSong();
  // The song is 38 bytes long (14 of header, 8 of chunk head, 16 of track), so this tries lengths
  // 0 to 37 and leaves out the whole song.
  for (std::size_t n = 0; n < song.size(); ++n) {
    EXPECT_NE(CheckMidi(Bytes(song.substr(0, n))), MidiCheck::Ok) << n;
  }
}

// Mono 16-bit samples of a WAV file as fluidsynth writes it (stereo mixed down).
std::vector<double> ReadPcm16(const std::string& path, int& rate) {
  std::ifstream in(path, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto le16 = [&](std::size_t p) {
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(file[p]) |
                                     (static_cast<std::uint8_t>(file[p + 1]) << 8));
  };
  // le16 is signed, so each half goes through uint16_t first. Otherwise the low half of 44100
  // (0xAC44) would be sign-extended and fill the upper 16 bits with ones.
  auto le32 = [&](std::size_t p) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(le16(p))) |
           (static_cast<std::uint32_t>(static_cast<std::uint16_t>(le16(p + 2))) << 16);
  };
  std::vector<double> out;
  if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0) return out;
  // Replaced when the fmt chunk is read, which has to come before data for the frames to be split
  // correctly.
  int channels = 1;
  for (std::size_t p = 12; p + 8 <= file.size();) {
    const std::string id = file.substr(p, 4);
    const std::uint32_t size = le32(p + 4);
    if (id == "fmt ") {
      channels = le16(p + 10);
      rate = static_cast<int>(le32(p + 12));
    } else if (id == "data") {
      // A data size larger than what the file holds is cut to the file's end; the loop below also
      // drops an incomplete last frame.
      const std::size_t end = std::min<std::size_t>(file.size(), p + 8 + size);
      for (std::size_t q = p + 8; q + 2 * channels <= end; q += 2 * channels) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) sum += le16(q + 2 * c);
        out.push_back(sum / channels);
      }
      break;
    }
    // RIFF chunks are padded to an even length: one of 3 data bytes advances by 8 + 3 + 1 = 12.
    p += 8 + size + (size & 1);
  }
  return out;
}

// The pitch of a stretch of sound by autocorrelation, between 200 and 1000 Hz.
double Pitch(const std::vector<double>& s, int rate, std::size_t from, std::size_t to) {
  const int minLag = rate / 1000;
  const int maxLag = rate / 200;
  double best = -1;
  int bestLag = 0;
  // One slot past maxLag + 1 entries, because the peak search reads score[lag + 1] at lag =
  // maxLag. At 22050 Hz the lags are 22 to 110, and 111 is computed only as a neighbour.
  std::vector<double> score(maxLag + 2, 0.0);
  for (int lag = minLag; lag <= maxLag + 1; ++lag) {
    double sum = 0;
    // Longer lags add up fewer products, which tips the balance towards one period rather than two
    // of a steady tone.
    for (std::size_t i = from; i + lag < to; ++i) sum += s[i] * s[i + lag];
    score[lag] = sum;
  }
  for (int lag = minLag + 1; lag <= maxLag; ++lag) {
    if (score[lag] > best && score[lag] >= score[lag - 1] && score[lag] >= score[lag + 1]) {
      best = score[lag];
      bestLag = lag;
    }
  }
  if (bestLag == 0) return 0;
  // A parabola through the peak and its neighbours places it between samples.
  const double a = score[bestLag - 1], b = score[bestLag], c = score[bestLag + 1];
  // At 22050 Hz whole lags are too coarse: 50 gives 441 Hz and 51 about 432. With a = 8, b = 10, c
  // = 9 the shift is -1 / -6, about +0.17, towards the higher neighbour.
  const double shift = (a - c) / (2 * (a - 2 * b + c));
  return rate / (bestLag + shift);
}

// Needs to > from, and to no larger than s.size(); neither is checked here.
double Rms(const std::vector<double>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += s[i] * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(MidiRender, A4IsNonSilentAt440HzLikeFluidsynth) {
  const std::vector<std::uint8_t> song = Bytes(test::OneNoteSong(69, 192));
  RenderedSound sound;
  std::string error;
  ASSERT_TRUE(RenderMidi(song, 22050, 1, sound, error)) << error;
  EXPECT_EQ(sound.rate, 22050);
  EXPECT_EQ(sound.channels, 1);
  EXPECT_GT(sound.seconds(), 1.0);  // the note, and its release
  EXPECT_LT(sound.seconds(), 5.0);
  const std::vector<double> ours(sound.samples.begin(), sound.samples.end());
  // Samples 4410 to 17640 are 0.2 s to 0.8 s, inside the one-second note and clear of its attack
  // and release.
  const double ourPitch = Pitch(ours, 22050, 4410, 17640);
  EXPECT_NEAR(ourPitch, 440.0, 4.0);
  const double ourLevel = Rms(ours, 4410, 17640);
  EXPECT_GT(ourLevel, 50.0);

  // The referee: fluidsynth's own file renderer, same soundfont and rate.
  test::TempDir dir;
  const std::string mid = (dir / "a4.mid").string();
  const std::string wav = (dir / "a4.wav").string();
  {
    // The inner scope closes the stream, so the song is fully written before fluidsynth opens it.
    std::ofstream out(mid, std::ios::binary);
    out.write(reinterpret_cast<const char*>(song.data()),
              static_cast<std::streamsize>(song.size()));
  }
  const std::string command = "fluidsynth -ni -q -r 22050 -F '" + wav + "' " + kDefaultSoundFont +
                              " '" + mid + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "fluidsynth (the referee) is missing or failed";
  // Stays 0 if ReadPcm16 finds no fmt chunk, and the rate assertion then stops the test.
  int rate = 0;
  const std::vector<double> theirs = ReadPcm16(wav, rate);
  ASSERT_EQ(rate, 22050);
  // Guards the measurements below, which index up to sample 17639.
  ASSERT_GT(theirs.size(), 17640u);
  EXPECT_NEAR(Pitch(theirs, rate, 4410, 17640), ourPitch, 2.0);
  const double theirLevel = Rms(theirs, 4410, 17640);
  EXPECT_GT(ourLevel, theirLevel / 2);
  EXPECT_LT(ourLevel, theirLevel * 2);
  EXPECT_NEAR(sound.seconds(), static_cast<double>(theirs.size()) / rate, 0.1);
}

TEST(MidiRender, RefusesWhatFailsTheCheck) {
  RenderedSound sound;
  std::string error;
  std::string song = test::OneNoteSong();
  // The track chunk still declares 16 bytes but only 14 are left, so the overrun is reported
  // rather than a missing end of track.
  song.resize(song.size() - 2);
  EXPECT_FALSE(RenderMidi(Bytes(song), 22050, 1, sound, error));
  EXPECT_EQ(error, "a chunk runs past the end of the file");
  EXPECT_TRUE(sound.samples.empty());
  // The song itself is good here, so the refusal comes from the soundfont path.
  EXPECT_FALSE(RenderMidi(Bytes(test::OneNoteSong()), 22050, 1, sound, error, "/nonexistent.sf2"));
}

}  // namespace
}  // namespace tazlon
