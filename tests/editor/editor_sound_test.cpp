// The reply's own voice or music: the rules before sound is added, and the
// block the stored reply carries.
#include "editor/editor_sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/limits.h"
#include "sound/talkline.h"
#include "support/scripted_prompter.h"

namespace tazlon {
namespace {

using test::ScriptedPrompter;
using Bytes = std::vector<std::uint8_t>;

Bytes Song() {
  return {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
          96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
}

Bytes Tone(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = (i / 5) % 2 ? 0xB0 : 0x50;
  return b;
}

// A loud buzz codes to about two characters for three samples.
Bytes Buzz(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = (i / 4) % 2 ? 0x80 : 0x20;
  return b;
}

TEST(ReplySound, RulesBeforeVoiceOrMusicIsAdded) {
  struct Case {
    const char* name;
    bool voicePresent, musicPresent, isPrivate, music;
    int lines;
    bool may;
    std::vector<std::string> boxes;
  };
  const std::string avoid = "Avoid public message with sound !";
  const Case cases[] = {
      {"private voice, 22 lines", false, false, true, false, 22, true, {}},
      {"public voice", false, false, false, false, 0, true, {avoid}},
      {"voice, 23 lines", false, false, true, false, 23, false, {"Line count too high (max = 22)"}},
      {"public voice, 23 lines",
       false,
       false,
       false,
       false,
       23,
       false,
       {avoid, "Line count too high (max = 22)"}},
      // Music in the way: nothing else is said.
      {"voice over music",
       false,
       true,
       false,
       false,
       0,
       false,
       {"To insert voice, first delete music"}},
      {"music, 66 lines", false, false, true, true, 66, true, {}},
      {"music, 67 lines", false, false, true, true, 67, false, {"Line count too high (max = 66)"}},
      {"music over voice",
       true,
       false,
       false,
       true,
       0,
       false,
       {"To insert music, first delete voice"}},
      // A new recording may replace the voice there.
      {"voice over voice", true, false, true, false, 3, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplySound sound;
    if (c.voicePresent) sound.SetVoice(Tone(400));
    if (c.musicPresent) sound.SetMusic(Song());
    ScriptedPrompter prompter;
    const bool may = c.music ? sound.MayAddMusic(c.isPrivate, c.lines, prompter)
                             : sound.MayAddVoice(c.isPrivate, c.lines, prompter);
    EXPECT_EQ(may, c.may);
    EXPECT_EQ(prompter.texts(), c.boxes);
  }
}

TEST(ReplySound, VoiceAndMusicTakeEachOthersPlace) {
  ReplySound sound;
  ScriptedPrompter prompter;
  EXPECT_EQ(sound.Block(100, 100, 0, prompter), "");
  sound.SetVoice({});  // a cancelled recording changes nothing
  EXPECT_FALSE(sound.voice());
  sound.SetVoice(Tone(4000));
  ASSERT_TRUE(sound.voice());
  sound.Clear();
  sound.SetMusic(Song());
  EXPECT_TRUE(sound.music());
  EXPECT_FALSE(sound.voice());
  const std::string block = sound.Block(100, 100, 1, prompter);
  EXPECT_EQ(block.substr(0, 11), "[MIDI]\x1B[8mB");
  EXPECT_EQ(static_cast<unsigned char>(block.back()), kPacketLineEnd);
  EXPECT_TRUE(prompter.boxes().empty());
}

TEST(ReplySound, ATakenOverBlockGoesOutAsItCameUntilItNoLongerFits) {
  const Bytes voice = Tone(8000);
  ReplySound first;
  ScriptedPrompter prompter;
  first.SetVoice(voice);
  const std::string block = first.Block(200, 200, 0, prompter);
  ASSERT_EQ(block.substr(0, 6), "[TALK]");

  ReplySound edited;
  edited.TakeOver(block);
  ASSERT_TRUE(edited.voice());
  EXPECT_EQ(
      edited.bytes().size(),
      DecodeTalkLine(EncodeTalkLine(voice, SoundCoding::Primary), SoundCoding::Primary).size());
  // The board's coding changed meanwhile: the block keeps its own letter.
  EXPECT_EQ(edited.Block(300, 400, 1, prompter), block);
  // Behind a text that leaves less room it is coded again, within the room.
  const std::size_t d = kTextBufferSize - 17 - 1000;
  const std::string cut = edited.Block(d, d, 0, prompter);
  EXPECT_LE(cut.size() - 17, 1000u);
  EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Sound too long, truncated"});
  // Deleting forgets the block.
  edited.Clear();
  EXPECT_EQ(edited.Block(300, 400, 0, prompter), "");
}

// The block is coded before the closing lines and a long subject are put in
// front of it, so it must fit wherever in that span it lands.
TEST(ReplySound, ABuzzFitsEveryPlaceTheBlockMayLand) {
  struct Case {
    std::size_t lowest, highest;
  };
  const Case cases[] = {{0, 160}, {16300, 16460}, {16950, 17110}, {20000, 20160}, {30000, 30160}};
  for (const Case& c : cases) {
    for (int codeMode : {0, 1}) {
      SCOPED_TRACE(std::to_string(c.lowest) + " code mode " + std::to_string(codeMode));
      ReplySound sound;
      sound.SetVoice(Buzz(55141));
      ScriptedPrompter prompter;
      const std::string block = sound.Block(c.lowest, c.highest, codeMode, prompter);
      const std::size_t n = block.size() - 17;
      EXPECT_EQ(std::stoul(block.substr(11, 5)), n);
      EXPECT_LE(n, 27634u);
      for (std::size_t d = c.lowest; d <= c.highest; d += 40) {
        EXPECT_LE(d + block.size(), kTextBufferSize);
        if (d > 17000) {
          EXPECT_LE(n, d);
        }
      }
      EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Sound too long, truncated"});
    }
  }
}

}  // namespace
}  // namespace tazlon
