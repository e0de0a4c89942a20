// tazlon-tool talk encode|decode: a WAV file through a sound block and back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "midi_song.h"
#include "sound/sound_block.h"
#include "sound/wav.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

namespace fs = std::filesystem;

std::string Q(const fs::path& p) {
  return "'" + p.string() + "'";
}

TEST(ToolTalk, WavThroughASoundBlock) {
  const fs::path tool = TAZLON_TOOL;
  ASSERT_TRUE(fs::exists(tool)) << "tazlon-tool is not built";
  test::TempDir dir;
  test::ScriptedPrompter prompter;
  std::vector<std::uint8_t> voice(11025);
  for (std::size_t i = 0; i < voice.size(); ++i)
    voice[i] = static_cast<std::uint8_t>(0x50 + i % 97);
  ASSERT_TRUE(SaveTalkLine(dir / "in.wav", voice, prompter));
  for (const char* option : {"", " --alternate"}) {
    ASSERT_EQ(test::RunCommand(Q(tool) + " talk encode " + Q(dir / "in.wav") + option + " > " +
                               Q(dir / "block.txt")),
              0);
    ASSERT_EQ(test::RunCommand(Q(tool) + " talk decode " + Q(dir / "block.txt") + " " +
                               Q(dir / "out.wav") + " >/dev/null"),
              0);
    std::vector<std::uint8_t> back;
    ASSERT_GT(LoadWav(back, dir / "out.wav", 100000, prompter), 0u);
    const SoundCoding coding = *option ? SoundCoding::Alternate : SoundCoding::Primary;
    EXPECT_EQ(back, DecodeTalkLine(EncodeTalkLine(voice, coding), coding)) << option;
  }
  test::WriteFileBytes(dir / "plain.txt", "no sound here\n");
  EXPECT_NE(test::RunCommand(Q(tool) + " talk decode " + Q(dir / "plain.txt") + " " +
                             Q(dir / "x.wav") + " 2>/dev/null"),
            0);
}

TEST(ToolMidi, RendersASongAndRefusesABrokenOne) {
  const fs::path tool = TAZLON_TOOL;
  test::TempDir dir;
  const std::string song = test::OneNoteSong(69, 192);
  test::WriteFileBytes(dir / "a4.mid", song);
  ASSERT_EQ(test::RunCommand(Q(tool) + " midi " + Q(dir / "a4.mid") + " " + Q(dir / "a4.wav") +
                             " >/dev/null"),
            0);
  const std::string wav = test::ReadFileBytes(dir / "a4.wav");
  ASSERT_GT(wav.size(), 44u + 22050 * 4);  // more than a second of 16-bit stereo
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(22, 2), std::string("\x02\x00", 2));  // stereo
  bool sound = false;
  for (std::size_t i = 44; i + 1 < wav.size() && !sound; i += 2) sound = wav[i] || wav[i + 1];
  EXPECT_TRUE(sound);

  test::WriteFileBytes(dir / "bad.mid", song.substr(0, song.size() - 4));
  EXPECT_EQ(test::RunCommand(Q(tool) + " midi " + Q(dir / "bad.mid") + " " + Q(dir / "b.wav") +
                             " 2>/dev/null"),
            1);
  EXPECT_FALSE(fs::exists(dir / "b.wav"));
}

}  // namespace
}  // namespace tazlon
