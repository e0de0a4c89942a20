/*
 * Checks how a sound is written into a message text and found again by the reader.
 * AppendSoundBlock takes the samples or music bytes counted in a ReplySoundState and appends a
 * marker, the coded text and a closing 0xE3 character. ParseSoundMarker, at a given offset, or
 * FindSoundMarker, by searching, then fills a MessageSoundState, which DecodeSoundBlock needs to
 * turn the text back into bytes. The tests follow that path in both codings, push it to the size
 * limits, and compare the reader's idea of a marker with that of the view.
 */
#include "sound/sound_block.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/scripted_prompter.h"
#include "view/layout.h"

namespace tazlon {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr char kE3 = static_cast<char>(0xE3);

// Samples lie between 0x60 and 0x9F, close around the silence value 0x80. The fixed seed gives the
// same bytes on each run, so the coded sizes do not change.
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
    ReplySoundState reply{voice.size(), 0, {}};
    // This form is handed the sound as an argument and leaves reply.buffer empty; the form without
    // it takes the sound from reply.buffer.
    const std::size_t length = AppendSoundBlock(text, reply, voice, codeMode, prompter);
    const SoundCoding coding = codeMode ? SoundCoding::Alternate : SoundCoding::Primary;
    const std::string data = EncodeTalkLine(voice, coding);
    // The marker is 16 characters: a tag of 6, an escape sequence of 4, the coding letter and a
    // length of 5 digits padded with blanks. Behind 100 characters of text the letter is thus at
    // 110, the length at 111 and the data at 116.
    EXPECT_EQ(text.substr(100, 10), "[TALK]\x1b[8m");
    EXPECT_EQ(text[110], codeMode ? 'B' : 'A');
    char field[8];
    std::snprintf(field, sizeof field, "%5u", static_cast<unsigned>(data.size()));
    EXPECT_EQ(text.substr(111, 5), field);
    EXPECT_EQ(text.substr(116, data.size()), data);
    EXPECT_EQ(text[116], kE3);
    // The 0xE3 at 116 belongs to the coded data, which begins with a line end; this one closes the
    // block and is not counted in the length field.
    EXPECT_EQ(text[116 + data.size()], kE3);
    // The result is the length of the whole text, not of the block: 100 + 16 + data + 1.
    EXPECT_EQ(length, 117 + data.size());
    EXPECT_EQ(text.size(), length);
    EXPECT_EQ(reply.voiceSamples, 0u);
    EXPECT_TRUE(prompter.boxes().empty());
  }
}

// A buzz between 0x20 and 0x80 codes to about two characters for three
// samples (32005 primary, 37339 alternate for 55141 samples): more than the
// 27634 characters a reader takes and, behind a long text, more than the
// message holds. The block is cut until its coded text fits.
Bytes Buzz(std::size_t n) {
  // Four samples of 0x20 alternate with four of 0x80. Compression packs each four into one byte,
  // so 0xFF and 0x00 take turns: no run ever forms, and each 0xFF must be escaped as three bytes.
  // Eight samples therefore cost four coded bytes.
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = (i / 4) % 2 ? 0x80 : 0x20;
  return b;
}

TEST(SoundBlock, VoiceIsCutUntilItsCodedTextFits) {
  // 55141 samples pack into 13785 bytes, 6893 of them 0xFF, which makes 6893 * 3 + 6892 = 27571
  // coded bytes. Those fill 3939 groups of 8 characters, and 493 line ends bring the 31512
  // characters to 32005.
  EXPECT_EQ(EncodeTalkLine(Buzz(55141), SoundCoding::Primary).size(), 32005u);
  // The same 27571 bytes need 9191 groups of 4 characters, 36764, and 575 line ends.
  EXPECT_EQ(EncodeTalkLine(Buzz(55141), SoundCoding::Alternate).size(), 37339u);
  struct Case {
    const char* name;
    std::size_t textLength;
    Bytes voice;
    bool cut;
  };
  const Case cases[] = {
      {"buzz, empty text", 0, Buzz(55141), true},
      {"buzz, long text", 14000, Buzz(55141), true},
      {"buzz behind a late marker", 20000, Buzz(55141), true},
      {"quiet voice, text of 10000", 10000, Voice(50000), false},
      {"quiet voice, text of 30000", 30000, Voice(50000), true},
      {"no room left at all", 44020, Voice(5000), true},
  };
  for (int codeMode : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (codeMode ? " B" : " A"));
      test::ScriptedPrompter prompter;
      std::string text(c.textLength, 'x');
      ReplySoundState reply{c.voice.size(), 0, c.voice};
      AppendSoundBlock(text, reply, codeMode, prompter);
      EXPECT_TRUE(reply.buffer.empty());
      // The 17 characters taken off are the 16 of the marker and the closing 0xE3, so n is the
      // coded data alone.
      const std::size_t n = text.size() - c.textLength - 17;
      EXPECT_LE(n, SoundTextRoom(c.textLength));
      EXPECT_LE(n, 27634u);
      // A text that is already too long still gets a marker and a closing character around no
      // data: 44020 characters may grow to 44037, which forces n to 0.
      EXPECT_LE(text.size(), c.textLength < 44018 ? 44018u : c.textLength + 17);
      EXPECT_EQ(prompter.errors(), c.cut ? std::vector<std::string>{"Sound too long, truncated"}
                                         : std::vector<std::string>{});
      // A reader takes the whole block, and it holds the longest part of the
      // voice that fits.
      MessageSoundState state;
      ASSERT_EQ(ParseSoundMarker(text, c.textLength, state), SoundKind::Voice);
      // The reader lowers a stated length that is over its own limit, so equality shows that the
      // writer kept within what the reader accepts at this offset.
      EXPECT_EQ(state.voiceLength, n);
      const SoundCoding coding = CodingOf(codeMode);
      const std::string data = text.substr(c.textLength + 16, n);
      if (!c.cut) {
        EXPECT_EQ(data, EncodeTalkLine(c.voice, coding));
      } else if (n > 0) {
        // The decoder gives back what was kept and a few silent samples of
        // the last group's padding.
        const std::size_t decoded = DecodeTalkLine(data, coding).size();
        // The length of the kept voice is not reported, so it is searched for by coding longer and
        // longer beginnings until one gives the same data. Steps are 4 samples, one packed byte,
        // and the start lies some 64 samples below the decoded length, more than the padding can
        // add: 1000 decoded samples start the search at 936.
        std::size_t kept = decoded > 64 ? (decoded - 64) / 4 * 4 : 4;
        while (kept <= decoded && EncodeTalkLine(std::span(c.voice).first(kept), coding) != data) {
          kept += 4;
        }
        // A zero byte more can hide in the padding of the last group.
        while (kept + 4 <= c.voice.size() &&
               EncodeTalkLine(std::span(c.voice).first(kept + 4), coding) == data) {
          kept += 4;
        }
        // first(kept + 4) below must not reach past the voice, and a cut voice must have at least
        // that much left over.
        ASSERT_LT(kept + 4, c.voice.size());
        // Four more samples would overflow the room, so the cut did not drop more than it had to.
        EXPECT_GT(EncodeTalkLine(std::span(c.voice).first(kept + 4), coding).size(),
                  SoundTextRoom(c.textLength));
      }
    }
  }
}

TEST(SoundBlock, MusicIsMeasuredToo) {
  test::ScriptedPrompter prompter;
  // Music is not run-length coded, so equal bytes do not shrink: 16000 bytes make 2286 groups of 8
  // characters plus 286 line ends, 18574 characters, where 44018 - 30017 leaves 14001.
  Bytes song(16000, 0x41);
  std::string text(30000, 'x');
  ReplySoundState reply{0, song.size(), song};
  AppendSoundBlock(text, reply, 0, prompter);
  EXPECT_EQ(prompter.errors(), std::vector<std::string>{"Sound too long, truncated"});
  EXPECT_LE(text.size(), 44018u);
  MessageSoundState state;
  ASSERT_EQ(ParseSoundMarker(text, 30000, state), SoundKind::Music);
  EXPECT_EQ(state.musicLength, text.size() - 30017);
  const Bytes out = DecodeSoundBlock(text, SoundKind::Music, state);
  // A line of 65 characters carries 56 bytes, and 215 such lines fit into 14001 characters, which
  // is 12040 bytes.
  EXPECT_GT(out.size(), 12000u);
  // A half-filled last group would decode to extra zero bytes, so the cut has to fall on a whole
  // group of seven.
  EXPECT_EQ(out, Bytes(out.size(), 0x41));
}

TEST(SoundBlock, MusicAndPriorities) {
  test::ScriptedPrompter prompter;
  Bytes song = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96};
  std::string text = "Hello";
  text += kE3;
  ReplySoundState reply{0, song.size(), {}};
  AppendSoundBlock(text, reply, song, 1, prompter);
  EXPECT_EQ(text.substr(6, 11), "[MIDI]\x1b[8mB");
  // The marker starts at 6 and its data at 22; the 23 leaves out everything before the data and
  // the closing 0xE3.
  EXPECT_EQ(text.substr(22, text.size() - 23), EncodeSoundText(song, SoundCoding::Alternate));
  EXPECT_EQ(reply.musicBytes, 0u);

  // No sound: nothing written. Both counts: the voice wins, both are cleared.
  std::string plain = "abc";
  ReplySoundState none;
  EXPECT_EQ(AppendSoundBlock(plain, none, song, 0, prompter), 3u);
  EXPECT_EQ(plain, "abc");
  const Bytes voice = Voice(400);
  ReplySoundState both{voice.size(), 14, {}};
  std::string t;
  AppendSoundBlock(t, both, voice, 0, prompter);
  EXPECT_EQ(t.substr(0, 6), "[TALK]");
  EXPECT_EQ(both.voiceSamples + both.musicBytes, 0u);
}

// Builds only the 16-character head. The length is passed as text so that cases can give it
// leading zeros, letters or too few digits.
std::string Marker(std::string_view tag, char letter, std::string_view length) {
  std::string m(tag);
  m += "\x1b[8m";
  m += letter;
  m += length;
  return m;
}

TEST(SoundMarker, Recognition) {
  // Long enough that the end of the text does not shorten any stated length, except in cases that
  // leave this data out.
  const std::string data(40000, '0');
  struct Case {
    const char* name;
    std::string text;
    std::size_t offset;
    SoundKind kind;
    std::size_t length;
    SoundCoding coding;
  };
  // A broken length still leaves a valid marker: "  x12" is a voice of length 0. A length beyond
  // the text shrinks to what is there, 500 to 4, and a marker at 18000 is capped lower than one at
  // 0, 20000 becoming 17000. The letter Z is read as the alternate coding.
  const Case cases[] = {
      {"voice", Marker("[TALK]", 'A', "   20") + data, 0, SoundKind::Voice, 20,
       SoundCoding::Primary},
      {"music B", Marker("[MIDI]", 'B', "00123") + data, 0, SoundKind::Music, 123,
       SoundCoding::Alternate},
      {"other letter", Marker("[MIDI]", 'Z', "    9") + data, 0, SoundKind::Music, 9,
       SoundCoding::Alternate},
      {"escape changed", "[TALK]?[8mA   50" + data, 0, SoundKind::None, 0, SoundCoding::Primary},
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
    // The count of the other kind must stay 0, since the two lengths share one state.
    EXPECT_EQ(c.kind == SoundKind::Voice ? state.musicLength : state.voiceLength, 0u) << c.name;
    EXPECT_EQ(state.coding, c.coding) << c.name;
    EXPECT_EQ(state.dataOffset(), c.offset + 16) << c.name;
  }
}

// The view stops at a marker and the reader plays what it finds there: both
// must recognise the same texts.
TEST(SoundMarker, ViewAndReaderAgree) {
  const std::string data(64, '0');
  const std::string texts[] = {
      Marker("[TALK]", 'A', "   20") + data,
      Marker("[MIDI]", 'B', "   20") + data,
      "[TALK]?[8mA   20" + data,  // an escape changed on the way
      "[TALK] [8mA   20" + data,
      "[MIDI]\x1b[7mA   20" + data,
      "[TALK]\x1b[8m",      // marker without its letter and length
      "[TALK]\x1b[8mA   ",  // one character short
      "[MIDI]\x1b[8mA    0",
      "[Talk]\x1b[8mA   20" + data,
  };
  for (const std::string& text : texts) {
    MessageSoundState state;
    const SoundKind reader = ParseSoundMarker(text, 0, state);
    const SoundPart view = SoundMarkerAt(text, 0);
    const SoundKind viewKind = view == SoundPart::Talk   ? SoundKind::Voice
                               : view == SoundPart::Midi ? SoundKind::Music
                                                         : SoundKind::None;
    // The two sides may differ in this one case, as the view needs no letter or length to
    // recognise a marker.
    if (viewKind != SoundKind::None && text.size() < kSoundMarkerSize) {
      // The view stops the text at a bare marker; the reader finds nothing to play.
      EXPECT_EQ(reader, SoundKind::None) << text;
      continue;
    }
    EXPECT_EQ(reader, viewKind) << text;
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
    ReplySoundState reply{voice.size(), 0, {}};
    AppendSoundBlock(text, reply, voice, codeMode, prompter);
    // The blanks come after the closing 0xE3 and must not be decoded; the length field keeps them
    // out. A text already at a multiple of 128 gets another 128.
    text.append(128 - text.size() % 128, ' ');  // as the reply is stored

    MessageSoundState state;
    ASSERT_EQ(FindSoundMarker(text, state), SoundKind::Voice);
    const Bytes out = DecodeSoundBlock(text, SoundKind::Voice, state);
    const SoundCoding coding = codeMode ? SoundCoding::Alternate : SoundCoding::Primary;
    // Voice coding loses detail, so the result is compared with a direct round trip and not with
    // the original samples.
    EXPECT_EQ(out, DecodeTalkLine(EncodeTalkLine(voice, coding), coding));
    EXPECT_EQ(state.decodedLength, out.size());
    // Only whole groups of four samples are coded: 22050 / 4 gives 5512 groups, or 22048 samples.
    // Up to six fill bytes of the last text group add 4 samples each, hence the 24.
    EXPECT_GE(out.size(), 22048u);  // and a few silent samples from the last group
    EXPECT_LE(out.size(), 22048u + 24);
  }
  // Music, then the first marker after ordinary brackets.
  test::ScriptedPrompter prompter;
  Bytes song(16000);
  for (std::size_t i = 0; i < song.size(); ++i) song[i] = static_cast<std::uint8_t>(i * 7);
  std::string text = "see [this] and [MIDI] ";
  ReplySoundState reply{0, song.size(), {}};
  AppendSoundBlock(text, reply, song, 0, prompter);
  MessageSoundState state;
  ASSERT_EQ(FindSoundMarker(text, state), SoundKind::Music);
  // The bare "[MIDI]" at 15 has no escape sequence behind it, so the search must pass over it and
  // stop at the appended marker at 22.
  EXPECT_EQ(state.markerOffset, 22u);
  Bytes out = DecodeSoundBlock(text, SoundKind::Music, state);
  ASSERT_GE(out.size(), song.size());
  // 16000 bytes fill 2286 groups of seven only up to the last two bytes, so 16002 come back and
  // the zero fill is cut off.
  out.resize(song.size());
  EXPECT_EQ(out, song);
}

}  // namespace
}  // namespace tazlon
