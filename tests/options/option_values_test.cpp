// The option dialogs' values: list indexes of stored values, the keys each
// dialog writes, the signature's leading spaces, a write that fails, and the
// directories a first start stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/settings.h"
#include "options/option_values.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(OptionValues, StoredValuesOutsideTheListsTakeTheNearestEntry) {
  struct Case {
    int value, index;
  };
  for (const Case c : {Case{200, 10}, Case{100, 0}, Case{500, 40}, Case{95, 0}, Case{-20, 0},
                       Case{104, 0}, Case{105, 1}, Case{9999, 40}})
    EXPECT_EQ(MaxLineIndex(c.value), c.index) << c.value;
  for (const Case c : {Case{80, 20}, Case{40, 0}, Case{41, 1}, Case{30, 0}, Case{132, 20}})
    EXPECT_EQ(RmargemIndex(c.value), c.index) << c.value;
  for (const Case c : {Case{4, 4}, Case{-1, 0}, Case{12, 9}})
    EXPECT_EQ(MargemIndex(c.value), c.index) << c.value;
  EXPECT_EQ(MaxLineOfIndex(MaxLineIndex(1234)), 500);
  EXPECT_EQ(RmargemOfIndex(3), 46);
}

TEST(OptionValues, ReplyOptionsWriteTheirKeysAndTheCodePagesOnlyWhenChanged) {
  TempDir dir;
  ProfileFile global(dir / "Tazlon.INI");
  Settings s;
  s.maxLine = 73;  // a hand-edited value
  s.quote = "#>>>";
  ReplyOptionValues v = ReplyOptionsOf(s, 2);
  EXPECT_EQ(v.maxLine, 100);
  EXPECT_EQ(v.quote, "#>>");
  ASSERT_TRUE(WriteReplyOptions(global, v, false));
  EXPECT_EQ(global.GetString("Tazlon", "MaxLine"), "100");
  EXPECT_EQ(global.GetString("Tazlon", "Quote"), "#>>");
  EXPECT_FALSE(global.HasKey("Tazlon", "ReplyCP"));

  v.replyCP = 3;  // MAC: the screen follows
  ASSERT_TRUE(WriteReplyOptions(global, v, true));
  EXPECT_EQ(global.GetInt("Tazlon", "ReplyCP", -1), 3);
  EXPECT_EQ(global.GetInt("Tazlon", "ViewCP", -1), 3);

  v.replyCP = kAsciiCodePage;  // 7-bit ASCII is no screen code page
  ASSERT_TRUE(WriteReplyOptions(global, v, true));
  EXPECT_EQ(global.GetInt("Tazlon", "ReplyCP", -1), 5);
  EXPECT_EQ(global.GetInt("Tazlon", "ViewCP", -1), 3);
}

TEST(OptionValues, OptionsPackTheExitQuestionsAndTheButtons) {
  TempDir dir;
  ProfileFile global(dir / "Tazlon.INI");
  Settings s;
  s.askExit = 2;
  s.toolbar = 1;
  s.barfix = 0;
  OptionValues v = OptionsOf(s);
  EXPECT_FALSE(v.askDelete);
  EXPECT_TRUE(v.askRename);
  EXPECT_EQ(v.buttons, 1);
  v.askDelete = true;
  ASSERT_TRUE(WriteOptions(global, v, false));
  EXPECT_EQ(global.GetInt("Tazlon", "AskExit", -1), 3);
  EXPECT_FALSE(global.HasKey("Tazlon", "Toolbar"));
  v.buttons = 2;
  ASSERT_TRUE(WriteOptions(global, v, true));
  EXPECT_EQ(global.GetInt("Tazlon", "Toolbar", -1), 1);
  EXPECT_EQ(global.GetInt("Tazlon", "Barfix", -1), 1);
  ApplyOptions(s, v);
  EXPECT_EQ(ButtonChoice(s.toolbar, s.barfix), 2);
}

TEST(OptionValues, ASignatureKeepsItsLeadingSpaces) {
  TempDir dir;
  ProfileFile profile(dir / "DEMO.PRO");
  BbsOptionValues v;
  v.sig = "  Jo Doe";
  v.add1 = " jo@example.org";
  v.tags = false;
  v.tagFile = "OTHER.TAG";
  ASSERT_TRUE(WriteBbsOptions(profile, v));
  const std::string bytes = ReadFileBytes(dir / "DEMO.PRO");
  EXPECT_NE(bytes.find("Sig=\x7F\x7FJo Doe"), std::string::npos) << bytes;
  EXPECT_FALSE(profile.HasKey("Tazlon", "TagFile"));  // taglines off: the name is not taken
  const BoardProfile b = LoadProfile(profile, "DEMO", 2, 2, false, profile);
  EXPECT_EQ(b.sig, "  Jo Doe");
  EXPECT_EQ(b.add1, " jo@example.org");
  EXPECT_EQ(BbsOptionsOf(b, profile).sig, "  Jo Doe");
}

TEST(OptionValues, AWriteThatFailsIsTold) {
  TempDir dir;
  WriteFileBytes(dir / "file", "x");
  ProfileFile nowhere(dir / "file" / "Tazlon.INI");  // its directory is a file
  EXPECT_FALSE(WriteReplyOptions(nowhere, ReplyOptionValues{}, true));
  EXPECT_FALSE(WriteOptions(nowhere, OptionValues{}, true));
  EXPECT_FALSE(WriteBbsOptions(nowhere, BbsOptionValues{}));
}

TEST(FirstStart, EverySeededDirectoryIsStored) {
  TempDir dir;
  ProfileFile global(dir / "Tazlon.INI");
  Settings s = LoadSettings(global);
  ASSERT_TRUE(RunFirstStart(s, global, dir / "prog").seededDirs);
  const Settings again = LoadSettings(global);
  EXPECT_EQ(again.dirWork, (dir / "prog" / "TAZWRK").string());
  EXPECT_EQ(again.dirSave, (dir / "prog" / "MSG").string());
  EXPECT_EQ(again.dirWave, (dir / "prog" / "WAV").string());
  EXPECT_EQ(again.dirMidi, (dir / "prog" / "MID").string());
  EXPECT_EQ(again.dirAtac, (dir / "prog" / "ATA").string());
}

}  // namespace
}  // namespace tazlon
