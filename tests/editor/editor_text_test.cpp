#include "editor/editor_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codepage.h"
#include "reply/reply_header.h"

namespace tazlon {
namespace {

TEST(WordBreakTest, FollowsTheCallbackRules) {
  struct Case {
    std::string line;
    int p;
    WordBreakAction action;
    int want;
  };
  const std::string s = "hello world foo";
  const Case cases[] = {
      {s, 10, WordBreakAction::Left, 6},  // inside "world": its start
      {s, 6, WordBreakAction::Right, 11},
      {s, 5, WordBreakAction::IsDelimiter, 1},
      {s, 4, WordBreakAction::IsDelimiter, 0},
      {s, 14, WordBreakAction::IsDelimiter, 0},  // near the end the step is 4: never
      // A word at the start: the scan would begin before the text (p - 4 < 0).
      {"ab", 0, WordBreakAction::Left, 0},
      {"ab", 1, WordBreakAction::Left, 0},
      {"abc def", 2, WordBreakAction::Left, 0},
      {"", 0, WordBreakAction::Left, 0},
      {"", 0, WordBreakAction::Right, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordBreak(std::string_view(c.line), c.p, c.action), c.want)
        << c.line << " @" << c.p << " action " << static_cast<int>(c.action);
  }
}

TEST(WrapTest, BreaksOnlyAtSpaces) {
  struct Case {
    std::string text;
    int columns;
    std::vector<std::size_t> breaks;
  };
  const Case cases[] = {
      {"", 10, {}},
      {"short", 10, {}},
      {"aaa bbb ccc", 7, {8}},         // the space after a full line hangs
      {"aaa bbb ccc", 6, {4, 8}},      // "bbb" does not fit after "aaa "
      {"abcdefghij", 4, {4, 8}},       // a word longer than a line is cut where it is full
      {"see e-mail now", 8, {4, 11}},  // never after a hyphen
      {"path/to/file x", 6, {6, 13}},  // nor after a slash
      {"end   ", 3, {}},               // trailing spaces stay on the line
      {"a  b", 1, {3}},                // spaces hang even past a one-column line
      {"a\tb", 10, {}},                // a tab reaches the next stop: "b" in column 9
      {"aaaa\tbbbb", 10, {7}},         // ... and is no place to break
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapBreaks(std::string_view(c.text), c.columns), c.breaks)
        << '"' << c.text << "\" at " << c.columns;
  }
}

TEST(WrapTest, StoredLinesFitAndSoftBreaksAreCrCrLf) {
  std::string para;
  for (int i = 0; para.size() < 3000; ++i) {
    para += (i % 7 == 0 ? "well-known" : i % 5 == 0 ? "a" : "word") + std::to_string(i) + ' ';
  }
  const std::string text = para + "\r\nsecond line\r\n\r\n" + para;
  const std::string stored = WrapForStore(text, 60);
  ASSERT_NE(stored.find("\r\r\n"), std::string::npos);
  std::size_t start = 0;
  int lines = 0;
  while (start <= stored.size()) {
    std::size_t end = stored.find("\r\n", start);
    if (end == std::string::npos) end = stored.size();
    std::string line = stored.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    EXPECT_LE(line.size(), 60u) << line;
    ++lines;
    start = end + 2;
  }
  EXPECT_GT(lines, 100);
  // Taking the soft breaks out gives the text back.
  std::string back;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored.compare(i, 3, "\r\r\n") == 0) {
      i += 2;
      continue;
    }
    back += stored[i];
  }
  EXPECT_EQ(back, text);
}

TEST(EditorTextTest, LineEndsAndEnter) {
  EXPECT_EQ(EditorLines("a\r\nb\r\r\nc\rd\ne"), "a\nb\nc\nd\ne");
  EXPECT_EQ(EditorLines("x\r"), "x\n");
  EXPECT_EQ(EnterText(4), "\n    ");
  EXPECT_EQ(EnterText(0), "\n");
  EXPECT_EQ(EnterText(-3), "\n");
}

TEST(EditorTextTest, TypingLimitNeverCutsAndOnlyStopsGrowth) {
  EXPECT_TRUE(EditAllowed(0, 0, 1));
  EXPECT_TRUE(EditAllowed(kEditTypingLimit - 1, 0, 1));
  EXPECT_FALSE(EditAllowed(kEditTypingLimit, 0, 1));
  // A text loaded at the full 44018 bytes can still be edited, not grown.
  EXPECT_TRUE(EditAllowed(44018, 1, 1));
  EXPECT_TRUE(EditAllowed(44018, 5, 0));
  EXPECT_FALSE(EditAllowed(44018, 1, 2));
  EXPECT_TRUE(EditAllowed(kEditTypingLimit + 10, 20, 15));
}

TEST(EditorTextTest, IncludeRoomCountsTheSelectionReplaced) {
  EXPECT_EQ(IncludeRoom(0, 0), kIncludeLimit);
  EXPECT_EQ(IncludeRoom(27000, 0), 506u);
  EXPECT_EQ(IncludeRoom(27000, 1000), 1506u);
  EXPECT_EQ(IncludeRoom(30000, 0), 0u);
  EXPECT_EQ(IncludeRoom(44018, 44018), kIncludeLimit);
}

TEST(IncludeTest, PreparesFileText) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
    bool dos, utf8;
  };
  const std::string box = "\xDA\xC4\xBF\r\n\xB3 \xB3\r\n\xC0\xC4\xD9";
  const Case cases[] = {
      {"ascii", "plain\r\ntext", "plain\ntext", false, false},
      {"nul", std::string("before\0after", 12), "before after", false, false},
      {"utf8", "A\xC3\xA7\xC3\xA3o", "A\xE7\xE3o", false, true},
      {"windows", "caf\xE9 \xE0 la carte", "caf\xE9 \xE0 la carte", false, false},
      {"dos letters", "ma\x87\x84o", PacketToWindows("ma\x87\x84o", kCp437), true, false},
      {"dos boxes", box, EditorLines(PacketToWindows(box, kCp437)), true, false},
  };
  for (const Case& c : cases) {
    const IncludeText r = PrepareInclude(c.bytes, 1000, kCp437);
    EXPECT_EQ(r.text, c.want) << c.name;
    EXPECT_EQ(r.fromDos, c.dos) << c.name;
    EXPECT_EQ(r.fromUtf8, c.utf8) << c.name;
    EXPECT_FALSE(r.cut) << c.name;
  }
  // A NUL no longer ends the text, and cutting counts characters, not bytes.
  const IncludeText cut = PrepareInclude(std::string("ab\0\xC3\xA7\xC3\xA7\xC3\xA7", 9), 4, kCp437);
  EXPECT_EQ(cut.text, "ab \xE7");
  EXPECT_TRUE(cut.cut);
  EXPECT_TRUE(cut.filled);
  const IncludeText exact = PrepareInclude("abcd", 4, kCp437);
  EXPECT_FALSE(exact.cut);
  EXPECT_TRUE(exact.filled);
}

TEST(AttachLineTest, MarkerCutAfterItsN) {
  const std::string line = AttachLine("DATA.ZIP", 1234);
  EXPECT_EQ(line, AttachMarker("DATA.ZIP", 1234) + "\n\n");
  EXPECT_EQ(line.size(), kAttachMarkerPad + 1 + 2);
  EXPECT_EQ(line[kAttachMarkerPad], 'N');
  const std::string longName(60, 'X');
  const std::string cut = AttachLine(longName, 5);
  EXPECT_EQ(cut.size(), kAttachMarkerPad + 1 + 2);
  EXPECT_EQ(cut.substr(0, kAttachMarkerPad + 1), AttachMarker(longName, 5).substr(0, 71));
  EXPECT_EQ(AttachMarkerName(line), std::optional<std::string>("DATA.ZIP"));
}

}  // namespace
}  // namespace tazlon
