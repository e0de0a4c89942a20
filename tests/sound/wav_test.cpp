#include "sound/wav.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/limits.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}
std::string Le16(std::uint16_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string ChunkOf(std::string_view id, std::string_view body) {
  std::string c(id);
  c += Le32(static_cast<std::uint32_t>(body.size()));
  c += body;
  if (body.size() % 2) c += '\0';
  return c;
}

std::string Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                std::size_t size = 16) {
  std::string f = Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * channels * bits / 8) +
                  Le16(static_cast<std::uint16_t>(channels * bits / 8)) + Le16(bits);
  f.resize(size, '\0');
  return ChunkOf("fmt ", f);
}

std::string Riff(std::string_view body, std::string_view form = "WAVE") {
  return "RIFF" + Le32(static_cast<std::uint32_t>(body.size() + 4)) + std::string(form) +
         std::string(body);
}

const std::string kGoodFmt = Fmt(1, 1, 11025, 8);

TEST(Wav, WriterLayout) {
  std::ostringstream out;
  ASSERT_TRUE(WriteWav(out, Bytes{1, 2, 3}));
  const std::string expected = Riff(kGoodFmt + ChunkOf("data", "\x01\x02\x03"));
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(out.str().size(), 48u);  // 44 + 3 samples + pad byte
}

TEST(Wav, WriteReadRoundTrip) {
  std::mt19937 rng(8);
  std::vector<std::size_t> sizes = {0, 1, 2, 3, 4410, 55268};
  for (int i = 0; i < 40; ++i) sizes.push_back(rng() % 70001);
  for (std::size_t n : sizes) {
    Bytes samples(n);
    for (auto& s : samples) s = static_cast<std::uint8_t>(rng());
    std::stringstream file;
    ASSERT_TRUE(WriteWav(file, samples));
    Bytes back;
    ASSERT_EQ(ReadWav(file, 100000, back), WavStatus::Ok);
    EXPECT_EQ(back, samples) << n;
  }
}

TEST(Wav, SavedTalkLineReloadsUnchanged) {
  test::TempDir dir;
  test::ScriptedPrompter prompter;
  Bytes samples(33075);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 13);
  ASSERT_TRUE(SaveTalkLine(dir / "voice.wav", samples, prompter));
  Bytes back;
  EXPECT_EQ(LoadWav(back, dir / "voice.wav", kSoundBufferSize, prompter), samples.size());
  EXPECT_EQ(back, samples);
  EXPECT_TRUE(prompter.boxes().empty());

  EXPECT_FALSE(SaveTalkLine(dir / "no" / "such.wav", samples, prompter));
  EXPECT_EQ(prompter.errors(), std::vector<std::string>{"Writing File:\n .WAV"});
}

TEST(Wav, ReaderCases) {
  const std::string format = "Format must be 8 bit,11kHz,PCM,mono wave";
  const std::string opening = "Opening File:\n  .WAV";
  const std::string data = ChunkOf("data", "\x10\x20\x30");
  const std::string list = ChunkOf("LIST", "INFOISFT\x05\0\0\0Tazl");  // odd size, padded
  struct Case {
    const char* name;
    std::string file;
    std::size_t loaded;  // 0: refused with `message`
    std::string message;
  };
  const Case cases[] = {
      {"plain", Riff(kGoodFmt + data), 3, ""},
      {"chunks around", Riff(list + kGoodFmt + list + data + list), 3, ""},
      {"long fmt", Riff(Fmt(1, 1, 11025, 8, 18) + data), 3, ""},
      {"streamed sizes", "RIFF" + Le32(0) + "WAVE" + kGoodFmt + "data" + Le32(0xFFFFFFFF) + "ab", 2,
       ""},
      {"22050 Hz", Riff(Fmt(1, 1, 22050, 8) + data), 0, format},
      {"stereo", Riff(Fmt(1, 2, 11025, 8) + data), 0, format},
      {"16-bit", Riff(Fmt(1, 1, 11025, 16) + data), 0, format},
      {"not PCM", Riff(Fmt(3, 1, 11025, 8) + data), 0, format},
      {"short fmt", Riff(Fmt(1, 1, 11025, 8, 14) + data), 0, format},
      {"no fmt", Riff(data), 0, format},
      {"no data", Riff(kGoodFmt + list), 0, format},
      {"data before fmt", Riff(data + kGoodFmt), 0, format},
      {"not WAVE", Riff(kGoodFmt + data, "AVI "), 0, format},
      {"not RIFF", "RIFX" + Riff(kGoodFmt + data).substr(4), 0, format},
      {"fmt cut short", Riff("fmt " + Le32(16) + "\x01"), 0, "Reading File:\n .WAV"},
      {"empty", "", 0, opening},
      {"four bytes", "RIFF", 0, opening},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    test::WriteFileBytes(dir / "t.wav", c.file);
    test::ScriptedPrompter prompter;
    Bytes samples{9, 9};
    EXPECT_EQ(LoadWav(samples, dir / "t.wav", kSoundBufferSize, prompter), c.loaded) << c.name;
    EXPECT_EQ(samples.size(), c.loaded) << c.name;
    EXPECT_EQ(prompter.errors(),
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << c.name;
  }
  test::ScriptedPrompter prompter;
  Bytes samples;
  EXPECT_EQ(LoadWav(samples, dir / "missing.wav", kSoundBufferSize, prompter), 0u);
  EXPECT_EQ(prompter.errors(), std::vector<std::string>{opening});
}

TEST(Wav, LongDataIsCutAtTheMaximum) {
  test::TempDir dir;
  std::string body(100000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
  test::WriteFileBytes(dir / "long.wav", Riff(kGoodFmt + ChunkOf("data", body)));
  test::ScriptedPrompter prompter;
  Bytes samples;
  ASSERT_EQ(LoadWav(samples, dir / "long.wav", kSoundBufferSize, prompter), 55268u);
  EXPECT_EQ(std::string(samples.begin(), samples.end()), body.substr(0, 55268));
}

// Python's wave module is an independent RIFF/WAVE reader and writer.
TEST(Wav, PythonWaveAgrees) {
  const std::string missing = test::MissingPrograms({"python3"});
  ASSERT_TRUE(missing.empty()) << missing;
  test::TempDir dir;
  test::ScriptedPrompter prompter;
  Bytes samples(1001);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 31);
  ASSERT_TRUE(SaveTalkLine(dir / "ours.wav", samples, prompter));
  const std::string script =
      "import sys, wave\n"
      "r = wave.open(sys.argv[1], 'rb')\n"
      "assert (r.getnchannels(), r.getsampwidth(), r.getframerate()) == (1, 1, 11025)\n"
      "open(sys.argv[2], 'wb').write(r.readframes(r.getnframes()))\n"
      "w = wave.open(sys.argv[3], 'wb')\n"
      "w.setnchannels(1); w.setsampwidth(1); w.setframerate(11025)\n"
      "w.writeframes(bytes(range(256)) * 3)\n"
      "w.close()\n";
  test::WriteFileBytes(dir / "check.py", script);
  ASSERT_EQ(test::RunCommand("python3 '" + (dir / "check.py").string() + "' '" +
                             (dir / "ours.wav").string() + "' '" + (dir / "frames").string() +
                             "' '" + (dir / "theirs.wav").string() + "'"),
            0);
  EXPECT_EQ(test::ReadFileBytes(dir / "frames"), std::string(samples.begin(), samples.end()));
  Bytes theirs;
  ASSERT_EQ(LoadWav(theirs, dir / "theirs.wav", kSoundBufferSize, prompter), 768u);
  for (std::size_t i = 0; i < theirs.size(); ++i) ASSERT_EQ(theirs[i], i % 256);
}

TEST(Midi, InsertionRules) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string file;
    bool accepted;
    std::string message;
  };
  const std::string tooBig = "File above 16kb can't be inserted";
  const std::string notMidi = "No insertion, file is not .MID";
  const Case cases[] = {
      {"16000 bytes", "MThd" + std::string(15996, 'x'), true, ""},
      {"16001 bytes", "MThd" + std::string(15997, 'x'), false, tooBig},
      {"empty", "", false, tooBig},
      {"not MIDI", "RIFF....", false, notMidi},
      {"one byte", "M", false, notMidi},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(dir / "song.mid", c.file);
    test::ScriptedPrompter prompter;
    const Bytes song = LoadMidi(dir / "song.mid", prompter);
    EXPECT_EQ(song.size(), c.accepted ? c.file.size() : 0u) << c.name;
    EXPECT_EQ(prompter.errors(),
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << c.name;
  }
  test::ScriptedPrompter prompter;
  EXPECT_TRUE(LoadMidi(dir / "missing.mid", prompter).empty());
  EXPECT_EQ(prompter.errors(), std::vector<std::string>{tooBig});

  const Bytes song = {'M', 'T', 'h', 'd', 1, 2, 3};
  ASSERT_TRUE(SaveMidi(dir / "out.mid", song, prompter));
  EXPECT_EQ(test::ReadFileBytes(dir / "out.mid"), std::string(song.begin(), song.end()));
  EXPECT_FALSE(SaveMidi(dir / "no" / "Relat\xC3\xB3rio \xC3\xB1.mid", song, prompter));
  EXPECT_EQ(prompter.errors().back(), "Opening File:\n Relat\xC3\xB3rio \xC3\xB1.mid");
  EXPECT_TRUE(prompter.boxes().back().utf8);
}

}  // namespace
}  // namespace tazlon
