#include "sound/sound_block.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/scripted_prompter.h"

namespace tazlon {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr char kE3 = static_cast<char>(0xE3);

Bytes Voice(std::size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(0x60 + rng() % 64);
  return b;
}

TEST(SoundBlock, VoiceBlockLayout) {
  for (int codeMode : {0, 1}) {
    test::ScriptedPrompter prompter;
    const Bytes voice = Voice(8000);
    std::string text(100, 'x');
    ReplySoundState reply{voice.size(), 0};
    const std::size_t length = AppendSoundBlock(text, reply, voice, codeMode, prompter);
    const SoundCoding coding = codeMode ? SoundCoding::Alternate : SoundCoding::Primary;
    const std::string data = EncodeTalkLine(voice, coding);
    EXPECT_EQ(text.substr(100, 10), "[TALK]\x1b[8m");
    EXPECT_EQ(text[110], codeMode ? 'B' : 'A');
    char field[8];
    std::snprintf(field, sizeof field, "%5u", static_cast<unsigned>(data.size()));
    EXPECT_EQ(text.substr(111, 5), field);
    EXPECT_EQ(text.substr(116, data.size()), data);
    EXPECT_EQ(text[116], kE3);
    EXPECT_EQ(text[116 + data.size()], kE3);
    EXPECT_EQ(length, 117 + data.size());
    EXPECT_EQ(text.size(), length);
    EXPECT_EQ(reply.voiceSamples, 0u);
    EXPECT_TRUE(prompter.boxes().empty());
  }
}

TEST(SoundBlock, VoiceIsCutToTheRoomOfTheMessage) {
  struct Case {
    std::size_t textLength;
    std::size_t samplesCoded;
    bool warned;
  };
  const Case cases[] = {
      {20000, 2 * (44018 - 20011), true},  // 48014 samples
      {10000, 50000, false},
      {44020, 0, true},  // no room left at all
  };
  const Bytes voice = Voice(50000);
  for (const Case& c : cases) {
    test::ScriptedPrompter prompter;
    std::string text(c.textLength, 'x');
    ReplySoundState reply{voice.size(), 0};
    AppendSoundBlock(text, reply, voice, 0, prompter);
    const std::string expected =
        EncodeTalkLine(std::span(voice).first(c.samplesCoded), SoundCoding::Primary);
    EXPECT_EQ(text.substr(c.textLength + 16, expected.size()), expected);
    EXPECT_EQ(text.size(), c.textLength + 17 + expected.size());
    EXPECT_EQ(prompter.errors(), c.warned ? std::vector<std::string>{"Sound too long, truncated"}
                                          : std::vector<std::string>{});
  }
}

TEST(SoundBlock, MusicAndPriorities) {
  test::ScriptedPrompter prompter;
  Bytes song = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96};
  std::string text = "Hello";
  text += kE3;
  ReplySoundState reply{0, song.size()};
  AppendSoundBlock(text, reply, song, 1, prompter);
  EXPECT_EQ(text.substr(6, 11), "[MIDI]\x1b[8mB");
  EXPECT_EQ(text.substr(22, text.size() - 23), EncodeSoundText(song, SoundCoding::Alternate));
  EXPECT_EQ(reply.musicBytes, 0u);

  // No sound: nothing written. Both counts: the voice wins, both are cleared.
  std::string plain = "abc";
  ReplySoundState none;
  EXPECT_EQ(AppendSoundBlock(plain, none, song, 0, prompter), 3u);
  EXPECT_EQ(plain, "abc");
  const Bytes voice = Voice(400);
  ReplySoundState both{voice.size(), 14};
  std::string t;
  AppendSoundBlock(t, both, voice, 0, prompter);
  EXPECT_EQ(t.substr(0, 6), "[TALK]");
  EXPECT_EQ(both.voiceSamples + both.musicBytes, 0u);
}

std::string Marker(std::string_view tag, char letter, std::string_view length) {
  std::string m(tag);
  m += "\x1b[8m";
  m += letter;
  m += length;
  return m;
}

TEST(SoundMarker, Recognition) {
  const std::string data(40000, '0');
  struct Case {
    const char* name;
    std::string text;
    std::size_t offset;
    SoundKind kind;
    std::size_t length;
    SoundCoding coding;
  };
  const Case cases[] = {
      {"voice", Marker("[TALK]", 'A', "   20") + data, 0, SoundKind::Voice, 20,
       SoundCoding::Primary},
      {"music B", Marker("[MIDI]", 'B', "00123") + data, 0, SoundKind::Music, 123,
       SoundCoding::Alternate},
      {"other letter", Marker("[MIDI]", 'Z', "    9") + data, 0, SoundKind::Music, 9,
       SoundCoding::Alternate},
      {"escape not examined", "[TALK]?[8mA   50" + data, 0, SoundKind::Voice, 50,
       SoundCoding::Primary},
      {"capped", Marker("[TALK]", 'A', "30000") + data, 0, SoundKind::Voice, 27634,
       SoundCoding::Primary},
      {"late marker", std::string(18000, ' ') + Marker("[TALK]", 'A', "20000") + data, 18000,
       SoundKind::Voice, 17000, SoundCoding::Primary},
      {"late marker short", std::string(18000, ' ') + Marker("[TALK]", 'A', "15000") + data, 18000,
       SoundKind::Voice, 15000, SoundCoding::Primary},
      {"not a number", Marker("[TALK]", 'A', "  x12") + data, 0, SoundKind::Voice, 0,
       SoundCoding::Primary},
      {"beyond the text", Marker("[TALK]", 'A', "  500") + "0123", 0, SoundKind::Voice, 4,
       SoundCoding::Primary},
      {"no attribute", "[TALK]\x1b[7mA   20" + data, 0, SoundKind::None, 0, SoundCoding::Primary},
      {"lower case", Marker("[talk]", 'A', "   20") + data, 0, SoundKind::None, 0,
       SoundCoding::Primary},
      {"cut short", Marker("[TALK]", 'A', "  2"), 0, SoundKind::None, 0, SoundCoding::Primary},
      {"offset past the end", "abc", 10, SoundKind::None, 0, SoundCoding::Primary},
  };
  for (const Case& c : cases) {
    MessageSoundState state;
    EXPECT_EQ(ParseSoundMarker(c.text, c.offset, state), c.kind) << c.name;
    if (c.kind == SoundKind::None) continue;
    EXPECT_EQ(state.markerOffset, c.offset) << c.name;
    EXPECT_EQ(c.kind == SoundKind::Voice ? state.voiceLength : state.musicLength, c.length)
        << c.name;
    EXPECT_EQ(c.kind == SoundKind::Voice ? state.musicLength : state.voiceLength, 0u) << c.name;
    EXPECT_EQ(state.coding, c.coding) << c.name;
    EXPECT_EQ(state.dataOffset(), c.offset + 16) << c.name;
  }
}

TEST(SoundMarker, WrittenBlocksComeBack) {
  // Whatever the reader's own setting, the letter of the block decides.
  for (int codeMode : {0, 1}) {
    test::ScriptedPrompter prompter;
    const Bytes voice = Voice(22050, 3);
    std::string text = "Hi there";
    text += kE3;
    text += kSoundExplanationLine;
    text += kE3;
    ReplySoundState reply{voice.size(), 0};
    AppendSoundBlock(text, reply, voice, codeMode, prompter);
    text.append(128 - text.size() % 128, ' ');  // as the reply is stored

    MessageSoundState state;
    ASSERT_EQ(FindSoundMarker(text, state), SoundKind::Voice);
    const Bytes out = DecodeSoundBlock(text, SoundKind::Voice, state);
    const SoundCoding coding = codeMode ? SoundCoding::Alternate : SoundCoding::Primary;
    EXPECT_EQ(out, DecodeTalkLine(EncodeTalkLine(voice, coding), coding));
    EXPECT_EQ(state.decodedLength, out.size());
    EXPECT_GE(out.size(), 22048u);  // and a few silent samples from the last group
    EXPECT_LE(out.size(), 22048u + 24);
  }
  // Music, then the first marker after ordinary brackets.
  test::ScriptedPrompter prompter;
  Bytes song(16000);
  for (std::size_t i = 0; i < song.size(); ++i) song[i] = static_cast<std::uint8_t>(i * 7);
  std::string text = "see [this] and [MIDI] ";
  ReplySoundState reply{0, song.size()};
  AppendSoundBlock(text, reply, song, 0, prompter);
  MessageSoundState state;
  ASSERT_EQ(FindSoundMarker(text, state), SoundKind::Music);
  EXPECT_EQ(state.markerOffset, 22u);
  Bytes out = DecodeSoundBlock(text, SoundKind::Music, state);
  ASSERT_GE(out.size(), song.size());
  out.resize(song.size());
  EXPECT_EQ(out, song);
}

}  // namespace
}  // namespace tazlon
