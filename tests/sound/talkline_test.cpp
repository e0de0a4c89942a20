#include "sound/talkline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/limits.h"
#include "support/scripted_prompter.h"

namespace tazlon {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr char kE3 = static_cast<char>(0xE3);

Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

TEST(SoundText, PrimaryGroupLayout) {
  const Bytes in = {0, 1, 2, 3, 4, 5, 6};
  // Seven high parts, then the low bits 0,1,0,1,0,1,0 gathered: 0x30 + 0x2A.
  EXPECT_EQ(EncodeSoundText(in, SoundCoding::Primary), std::string(1, kE3) + "0011223Z");
}

TEST(SoundText, AlternateGroupLayout) {
  // b0 = 1: bit 0 -> 32; b1 = 2: bit 1 -> 4; b2 = 3: both bits -> 2 + 1.
  const Bytes in = {1, 2, 3};
  EXPECT_EQ(EncodeSoundText(in, SoundCoding::Alternate), std::string(1, kE3) + "000W");
  const Bytes high = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(EncodeSoundText(high, SoundCoding::Alternate), std::string(1, kE3) + "oooo");
}

TEST(SoundText, LineEndsEverySixtyFourCharacters) {
  struct Case {
    SoundCoding coding;
    std::size_t bytes;
    std::size_t chars;
    bool endsWithLineEnd;
  };
  const Case cases[] = {
      {SoundCoding::Primary, 0, 0, false},     {SoundCoding::Primary, 1, 9, false},
      {SoundCoding::Primary, 56, 66, true},    {SoundCoding::Primary, 57, 74, false},
      {SoundCoding::Primary, 112, 131, true},  {SoundCoding::Alternate, 48, 66, true},
      {SoundCoding::Alternate, 49, 70, false}, {SoundCoding::Alternate, 2, 5, false},
  };
  for (const Case& c : cases) {
    const std::string text = EncodeSoundText(Bytes(c.bytes, 0x41), c.coding);
    EXPECT_EQ(text.size(), c.chars) << c.bytes;
    if (c.bytes == 0) continue;
    EXPECT_EQ(text.front(), kE3);
    EXPECT_EQ(text.back() == kE3, c.endsWithLineEnd) << c.bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == kE3) {
        EXPECT_EQ(i % 65, 0u) << "line end at " << i;
      } else {
        const int ch = static_cast<unsigned char>(text[i]);
        EXPECT_GE(ch, 0x30);
        EXPECT_LE(ch, c.coding == SoundCoding::Primary ? 0xAF : 0x6F);
      }
    }
  }
}

TEST(SoundText, RoundTripAnyBytesWithZeroFill) {
  std::mt19937 rng(6);
  for (SoundCoding coding : {SoundCoding::Primary, SoundCoding::Alternate}) {
    const std::size_t group = coding == SoundCoding::Primary ? 7 : 3;
    for (std::size_t n : {0, 1, 2, 3, 6, 7, 8, 55, 56, 57, 999, 16000, 70000}) {
      const Bytes in = RandomBytes(rng, n);
      Bytes out = DecodeSoundText(EncodeSoundText(in, coding), coding);
      ASSERT_EQ(out.size(), (n + group - 1) / group * group) << n;
      for (std::size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << "fill byte " << i;
      out.resize(n);
      EXPECT_EQ(out, in) << n;
    }
    for (int round = 0; round < 200; ++round) {
      const Bytes in = RandomBytes(rng, rng() % 3000);
      Bytes out = DecodeSoundText(EncodeSoundText(in, coding), coding);
      out.resize(in.size());
      ASSERT_EQ(out, in);
    }
  }
}

TEST(SoundText, DecoderIgnoresTransportDamage) {
  std::mt19937 rng(7);
  const Bytes in = RandomBytes(rng, 700);
  for (SoundCoding coding : {SoundCoding::Primary, SoundCoding::Alternate}) {
    const std::string text = EncodeSoundText(in, coding);
    // Boards that drop "@" carry "#"; line ends may become CR LF; spaces creep in.
    std::string damaged;
    for (char c : text) {
      if (c == '@') {
        damaged += '#';
      } else if (c == kE3) {
        damaged += "\r\n ";
      } else {
        damaged += c;
      }
    }
    ASSERT_NE(damaged.find('#'), std::string::npos);
    EXPECT_EQ(DecodeSoundText(damaged, coding), DecodeSoundText(text, coding));
  }
}

TEST(SoundText, CodingFollowsTheMarkerNotTheText) {
  const Bytes in = {10, 20, 30, 40, 50, 60, 70};
  const std::string primary = EncodeSoundText(in, SoundCoding::Primary);
  Bytes wrong = DecodeSoundText(primary, SoundCoding::Alternate);
  wrong.resize(in.size());
  EXPECT_NE(wrong, in);  // nothing in the text tells the codings apart
}

// Four samples: the two the halving keeps are `a` and `b`.
Bytes Samples(std::uint8_t a, std::uint8_t b) {
  return {a, kSilence, b, kSilence};
}

TEST(VoiceCodec, SampleCodesAndTheirValues) {
  struct Case {
    std::uint8_t sample;
    std::uint8_t code;
    std::uint8_t decoded;
  };
  const Case cases[] = {
      {0x80, 0, 0x80},  // silence
      {0x81, 1, 0x81},           {0x7F, 9, 0x7F},      {0x83, 2, 0x82},
      {0x80 + 63, 6, 0x80 + 32}, {0x80 + 64, 7, 0xC0}, {0xFF, 7, 0xC0},  // +127
      {0x80 - 100, 15, 0x40},                                            // -100
      {0x00, 8, 0x80},  // -128 wraps to magnitude 0 with the sign
  };
  for (const Case& c : cases) {
    const Bytes packed = CompressVoice(Samples(c.sample, kSilence));
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_EQ(packed[0], c.code << 4) << int(c.sample);
    const Bytes out = ExpandVoice(packed);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], c.decoded) << int(c.sample);
  }
}

TEST(VoiceCodec, HalvingDropsOddSamplesAndOddCodes) {
  // Only samples 0 and 2 of every 4 count; 7 samples give one packed byte.
  Bytes s = {0xC0, 0x00, 0x40, 0xFF, 0xC0, 0x00, 0x12};
  EXPECT_EQ(CompressVoice(s), Bytes({0x7F}));
  EXPECT_TRUE(CompressVoice(Bytes(3, 0x20)).empty());
  EXPECT_TRUE(EncodeTalkLine(Bytes(3, 0x20), SoundCoding::Primary).empty());
}

TEST(VoiceCodec, RunLengthCoding) {
  // Packed bytes are made from pairs of codes; build them through samples.
  auto packedOf = [](const Bytes& codesHigh) {
    Bytes s;
    for (std::uint8_t p : codesHigh) {
      auto sampleOf = [](int code) {
        const int k = code & 7;
        const int m = k == 0 ? 0 : 1 << (k - 1);
        return static_cast<std::uint8_t>((code & 8) ? 0x80 - m : 0x80 + m);
      };
      s.insert(s.end(), {sampleOf(p >> 4), 0x80, sampleOf(p & 15), 0x80});
    }
    return s;
  };
  struct Case {
    Bytes packed;
    Bytes coded;
  };
  const Case cases[] = {
      {{0x12, 0x12}, {0x12, 0x12}},           // a pair stays plain
      {{0x12, 0x12, 0x12}, {0xFF, 3, 0x12}},  // three make a run
      {{0xFF}, {0xFF, 1, 0xFF}},              // a single 0xFF is escaped
      {{0xFF, 0xFF, 0x34}, {0xFF, 2, 0xFF, 0x34}},
      {Bytes(253, 0), {0xFF, 253, 0}},  // silence
      {Bytes(500, 0), {0xFF, 253, 0, 0xFF, 247, 0}},
      {{0x01, 0x02, 0x02, 0x02, 0x03}, {0x01, 0xFF, 3, 0x02, 0x03}},
  };
  for (const Case& c : cases) {
    const Bytes coded = CompressVoice(packedOf(c.packed));
    EXPECT_EQ(coded, c.coded);
  }
}

TEST(VoiceCodec, ExpansionDoublesTheRateAndRepeatsTheLastSample) {
  // Codes 7 and 0: 0xC0 then 0x80; the sample between is the halves added.
  EXPECT_EQ(ExpandVoice(Bytes{0x70}), Bytes({0xC0, 0xA0, 0x80, 0x80}));
  EXPECT_EQ(ExpandVoice(Bytes{0x7F, 0x08}),
            Bytes({0xC0, 0x80, 0x40, 0x60, 0x80, 0x80, 0x80, 0x80}));
  // A run cut off by the end of the data is dropped.
  EXPECT_EQ(ExpandVoice(Bytes{0x70, 0xFF, 3}).size(), 4u);
  EXPECT_TRUE(ExpandVoice(Bytes{}).empty());
}

TEST(VoiceCodec, ExpansionStopsAtTheWorkBuffer) {
  // A full sound buffer of samples is more than a TalkLine carries back.
  const Bytes full(kSoundBufferSize, 0x90);
  EXPECT_EQ(DecodeTalkLine(EncodeTalkLine(full, SoundCoding::Primary), SoundCoding::Primary).size(),
            kMaxDecodedVoice);

  Bytes runs;
  for (int i = 0; i < 200; ++i) runs.insert(runs.end(), {0xFF, 253, 0x11});
  const Bytes out = ExpandVoice(runs);
  EXPECT_EQ(out.size(), kMaxDecodedVoice);
  EXPECT_EQ(out.size(), 55140u);
}

TEST(VoiceCodec, TalkLineRoundTripKeepsTheCodedSound) {
  std::mt19937 rng(11);
  for (SoundCoding coding : {SoundCoding::Primary, SoundCoding::Alternate}) {
    for (std::size_t n : {4, 5, 8, 1000, 11025, 55140}) {
      const Bytes samples = RandomBytes(rng, n);
      const std::size_t kept = n / 4 * 4;
      const Bytes out = DecodeTalkLine(EncodeTalkLine(samples, coding), coding);
      // The zero bytes completing the last text group come back as silence.
      ASSERT_GE(out.size(), kept);
      ASSERT_LE(out.size(), kept + 4 * 6);
      for (std::size_t i = kept; i < out.size(); ++i) ASSERT_EQ(out[i], kSilence) << i;
      // Up to the last sample (averaged with that silence), the text carries
      // exactly what compression kept.
      const Bytes once = ExpandVoice(CompressVoice(samples));
      for (std::size_t i = 0; i + 1 < kept; ++i) ASSERT_EQ(out[i], once[i]) << i;
      // Decoded sound codes to itself: nothing drifts when a TalkLine is passed on.
      const Bytes first(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(kept));
      const Bytes twice = DecodeTalkLine(EncodeTalkLine(first, coding), coding);
      for (std::size_t i = 0; i + 1 < kept; ++i) ASSERT_EQ(twice[i], out[i]) << i;
    }
  }
}

// Sign changes around silence, silence itself skipped.
int ZeroCrossings(const Bytes& samples) {
  int count = 0;
  int last = 0;
  for (std::uint8_t x : samples) {
    const int sign = x > kSilence ? 1 : x < kSilence ? -1 : 0;
    if (sign != 0 && last != 0 && sign != last) ++count;
    if (sign != 0) last = sign;
  }
  return count;
}

TEST(VoiceCodec, ToneKeepsItsZeroCrossings) {
  // One second of 1 kHz at two levels: 2000 crossings, and as many after the
  // codec halves the rate, codes each sample to a power of two and doubles
  // the rate again.
  for (double level : {100.0, 20.0}) {
    Bytes tone(11025);
    for (std::size_t i = 0; i < tone.size(); ++i) {
      tone[i] = static_cast<std::uint8_t>(
          std::lround(128 + level * std::sin(2 * 3.14159265358979 * 1000 * (i + 0.5) / 11025)));
    }
    const int before = ZeroCrossings(tone);
    EXPECT_NEAR(before, 2000, 2);
    for (SoundCoding coding : {SoundCoding::Primary, SoundCoding::Alternate}) {
      const Bytes out = DecodeTalkLine(EncodeTalkLine(tone, coding), coding);
      EXPECT_NEAR(ZeroCrossings(out), before, 4) << level;
    }
  }
}

// Eight samples through every step, worked out by hand: the kept samples
// 0xC0, 0x40, 0x80, 0x81 code as 7, 15, 0, 1 and pack into 7F 01, which no
// run touches; the text group is completed with zero bytes.
TEST(VoiceCodec, WholeTalkLineByHand) {
  const Bytes samples = {0xC0, 0x11, 0x40, 0x22, 0x80, 0x33, 0x81, 0x44};
  EXPECT_EQ(EncodeTalkLine(samples, SoundCoding::Primary),
            std::string(1, kE3) + "o000000\x90");  // low bits 1, 1, 0...: 0x30 + 0x60
  EXPECT_EQ(EncodeTalkLine(samples, SoundCoding::Alternate),
            std::string(1, kE3) + "O00h");  // 7F: bits 0 and 1 (48), 01: bit 0 (8)
  // Back: seven packed bytes (two real, five of fill) give 28 samples.
  Bytes expected = {0xC0, 0x80, 0x40, 0x60, 0x80, 0x80, 0x81, 0x80};
  expected.resize(28, kSilence);
  EXPECT_EQ(DecodeTalkLine(std::string(1, kE3) + "o000000\x90", SoundCoding::Primary), expected);
  expected.resize(12);  // the alternate group holds three bytes
  EXPECT_EQ(DecodeTalkLine(std::string(1, kE3) + "O00h", SoundCoding::Alternate), expected);
}

TEST(VoiceCodec, SilentRecording) {
  const Bytes silence(11025, kSilence);
  const Bytes coded = CompressVoice(silence);
  // 2756 packed zero bytes: ten full runs and one of 226.
  ASSERT_EQ(coded.size(), 33u);
  for (std::size_t i = 0; i < 30; i += 3) EXPECT_EQ(coded[i + 1], 253);
  EXPECT_EQ(coded[31], 2756 - 2530);
  const Bytes out =
      DecodeTalkLine(EncodeTalkLine(silence, SoundCoding::Primary), SoundCoding::Primary);
  for (auto s : out) ASSERT_EQ(s, kSilence);
}

TEST(LevelCheck, ShiftFollowsThePeak) {
  struct Case {
    std::uint8_t level;  // a constant recording; the filter settles one below it
    int shift;
    bool tooLow;
  };
  const Case cases[] = {
      {0x80 + 21, 2, true}, {0x80 + 25, 2, true},  {0x80 + 26, 2, false}, {0x80 + 33, 1, false},
      {0x80 + 11, 3, true}, {0x80 + 65, 0, false}, {0xFF, 0, false},      {0x80, 3, true},
  };
  auto shifted = [](int value, int shift) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>((value - 0x80) << shift) + 0x80);
  };
  for (const Case& c : cases) {
    test::ScriptedPrompter prompter;
    Bytes s(400, c.level);
    EXPECT_EQ(SoundLevelCheck(s, prompter), c.shift) << int(c.level);
    EXPECT_EQ(prompter.texts(),
              c.tooLow ? std::vector<std::string>{"Level too Low!"} : std::vector<std::string>{});
    if (!prompter.boxes().empty()) {
      EXPECT_EQ(prompter.boxes()[0].caption, "Tazlon");
    }
    EXPECT_EQ(s.back(), shifted(c.level - 1, c.shift)) << int(c.level);
    EXPECT_EQ(s.front(), shifted(c.level, c.shift)) << int(c.level);  // not filtered, but shifted
  }
}

TEST(LevelCheck, FilterIsARunningMeanFromZero) {
  test::ScriptedPrompter prompter;
  Bytes s = {0x90, 0xA0, 0xA0, 0x00, 0xFF};
  SoundLevelCheck(s, prompter);
  // Filtered: 0x90, 0x50, 0x78, 0x3C, 0x9D; peak deviation 29 -> shift 2, with
  // large negative deviations wrapping in 8 bits (-48 becomes +64).
  EXPECT_EQ(s, Bytes({0xC0, 0xC0, 0x60, 0x70, 0xF4}));
}

}  // namespace
}  // namespace tazlon
