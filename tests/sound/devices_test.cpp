#include "sound/devices.h"

#include <gtest/gtest.h>

#include "fake_devices.h"
#include "midi_song.h"
#include "support/scripted_prompter.h"

namespace tazlon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The recorded bytes are one unbroken run of what the source delivered,
// starting at its byte `first`.
void ExpectContiguous(const Bytes& samples, std::size_t first) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(samples[i], static_cast<std::uint8_t>(first + i)) << i;
  }
}

TEST(Recorder, TakesFollowOneAnotherUntilTheRoomIsUsed) {
  test::FakeSource source;
  Recorder recorder(source);
  std::string error;
  for (int take = 0; take < 3; ++take) {
    ASSERT_TRUE(recorder.Start(error));
    source.Advance(1000);
    recorder.Stop();
    EXPECT_FALSE(source.running());
  }
  EXPECT_EQ(recorder.recorded(), 33075u);
  ExpectContiguous({recorder.samples().begin(), recorder.samples().end()}, 0);

  // A fourth, fifth and part of a sixth take stop at 55141 bytes.
  for (int take = 0; take < 3; ++take) {
    ASSERT_TRUE(recorder.Start(error)) << take;
    source.Advance(take == 2 ? 600 : 1000);
    if (recorder.recording()) recorder.Stop();
  }
  EXPECT_EQ(recorder.recorded(), 55141u);
  EXPECT_TRUE(recorder.full());
  EXPECT_FALSE(recorder.recording());
  EXPECT_FALSE(source.running());
  EXPECT_EQ(recorder.percent(), 100);
  EXPECT_FALSE(recorder.Start(error));  // no room for another take
  ExpectContiguous({recorder.samples().begin(), recorder.samples().end()}, 0);

  recorder.Again();
  EXPECT_EQ(recorder.recorded(), 0u);
  EXPECT_TRUE(recorder.Start(error));
}

TEST(Recorder, OkWhileRecordingKeepsTheRunningTake) {
  test::FakeSource source;
  Recorder recorder(source);
  std::string error;
  ASSERT_TRUE(recorder.Start(error));
  source.Advance(1000);
  recorder.Stop();
  ASSERT_TRUE(recorder.Start(error));
  source.Advance(500);
  recorder.Tick();
  EXPECT_EQ(recorder.percent(), 10);
  const Bytes kept = recorder.Accept();  // OK pressed with the take running
  EXPECT_FALSE(source.running());
  EXPECT_EQ(kept.size(), 11025u + 5512u);
  ExpectContiguous(kept, 0);

  // Cancel forgets; a refusing device is told.
  recorder.Cancel();
  EXPECT_EQ(recorder.recorded(), 0u);
  source.refuse = true;
  EXPECT_FALSE(recorder.Start(error));
  EXPECT_EQ(error, "no device");
  EXPECT_FALSE(recorder.recording());
}

TEST(PlayVoice, VolumeIsTheOutputsNeverTheBuffers) {
  Bytes voice(2000);
  for (std::size_t i = 0; i < voice.size(); ++i)
    voice[i] = static_cast<std::uint8_t>(0x40 + i % 128);
  const Bytes original = voice;
  test::ScriptedPrompter prompter;
  test::FakeSink sink;

  EXPECT_FALSE(PlayVoice(sink, voice, 0, prompter));  // "No play"
  EXPECT_TRUE(sink.played.empty());

  // "Low vol." twice: the same samples each time, at half the output volume.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PlayVoice(sink, voice, 1, prompter));
    EXPECT_FALSE(PlayVoice(sink, voice, 1, prompter));  // one sound at a time
    sink.Finish();
  }
  ASSERT_EQ(sink.played.size(), 2u);
  EXPECT_EQ(sink.played[0], original);
  EXPECT_EQ(sink.played[1], original);
  EXPECT_EQ(sink.volumes, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(sink.formats[0], kVoiceFormat);
  EXPECT_EQ(voice, original);  // what Save Talk and the reply keep

  ASSERT_TRUE(PlayVoice(sink, voice, 2, prompter));
  EXPECT_EQ(sink.volumes.back(), 1.0);
  sink.Finish();

  sink.failWith = "device lost";
  EXPECT_FALSE(PlayVoice(sink, voice, 2, prompter));
  EXPECT_EQ(prompter.errors(), std::vector<std::string>{"Play:\ndevice lost"});
  sink.present = false;
  EXPECT_FALSE(PlayVoice(sink, voice, 2, prompter));
}

TEST(MidiPlayer, PlaysCheckedSongsOneAtATime) {
  test::FakeSink sink;
  MidiPlayer player(sink);
  test::ScriptedPrompter prompter;
  const Bytes a4 = test::Bytes(test::OneNoteSong(69, 96));
  ASSERT_TRUE(player.Play(a4, prompter));
  ASSERT_EQ(sink.played.size(), 1u);
  EXPECT_EQ(sink.formats[0], (PcmFormat{22050, 2, 16}));
  EXPECT_GT(sink.played[0].size(), 22050u * 4 / 2);

  // A second song while one plays: No keeps the first.
  prompter.Answer(Answer::No);
  EXPECT_FALSE(player.Play(a4, prompter));
  EXPECT_EQ(sink.played.size(), 1u);
  EXPECT_TRUE(player.open());
  prompter.Answer(Answer::Yes);
  EXPECT_TRUE(player.Play(test::Bytes(test::OneNoteSong(72, 96)), prompter));
  EXPECT_EQ(sink.played.size(), 2u);
  EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"New MIDI, Change?", "New MIDI, Change?"}));

  player.TogglePause();
  EXPECT_TRUE(player.paused());
  player.TogglePause();
  EXPECT_FALSE(player.paused());
  player.Stop();
  EXPECT_FALSE(player.open());

  // A damaged song from a message never reaches the synthesiser.
  std::string broken = test::OneNoteSong();
  broken[broken.size() - 2] = 0x2E;
  EXPECT_FALSE(player.Play(test::Bytes(broken), prompter));
  EXPECT_EQ(prompter.errors().back(), "MCI:\na track without its end");
  EXPECT_EQ(sink.played.size(), 2u);

  // A soundfont that cannot be loaded is named with all its letters.
  player.soundFont = "/nonexistent/Relat\xC3\xB3rio \xC3\xB1.sf2";
  EXPECT_FALSE(player.Play(a4, prompter));
  EXPECT_EQ(prompter.errors().back(), "MCI:\ncannot load the soundfont " + player.soundFont);
  EXPECT_TRUE(prompter.boxes().back().utf8);
}

}  // namespace
}  // namespace tazlon
