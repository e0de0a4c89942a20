#include "encode/decode_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "encode/encode_file.h"
#include "encode/split_sender.h"
#include "encode_helpers.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// The encoded text of `content` as EncodeFile writes it.
std::string EncodedText(std::string_view content, std::string_view name, Alphabet alphabet,
                        std::string_view lineEnd = "\r\n") {
  std::string text = EncodedHead(alphabet, name, content.size(), lineEnd);
  EncodeLines(alphabet, Bytes(content.begin(), content.end()), lineEnd, text);
  return text + EncodedTail(alphabet, lineEnd);
}

class DecodeTest : public ::testing::Test {
 protected:
  // Decodes `encoded` written to "in.txt"; unless `scripted`, the target is
  // accepted as proposed and an old "out.bin" removed first.
  int Decode(std::string_view encoded) {
    test::WriteFileBytes(dir / "in.txt", encoded);
    if (!scripted) fs::remove(dir / "out.bin");
    if (!scripted) chooser.Accept();
    return DecodeFile(dir / "in.txt", chooser, prompter);
  }
  std::string Out(std::string_view name = "out.bin") { return test::ReadFileBytes(dir / name); }

  test::TempDir dir;
  test::ScriptedPrompter prompter;
  test::ScriptedChooser chooser;
  bool scripted = false;
};

TEST_F(DecodeTest, OwnOutputInBothAlphabets) {
  std::mt19937 rng(1);
  for (Alphabet alphabet : {Alphabet::Uu, Alphabet::Xx}) {
    for (std::size_t n : {0, 1, 2, 3, 44, 45, 46, 90, 1000}) {
      const std::string content = RandomBytes(rng, n);
      prompter.clear();
      ASSERT_EQ(Decode(EncodedText(content, "out.bin", alphabet)), 1) << n;
      EXPECT_EQ(Out(), content) << n;
      EXPECT_EQ(prompter.texts(), std::vector<std::string>{"File " + (dir / "out.bin").string() +
                                                           "\nCreated successfully"});
    }
  }
  EXPECT_EQ(chooser.proposed.front(), dir / "out.bin");
  EXPECT_EQ(chooser.sources.front(), dir / "in.txt");
}

TEST_F(DecodeTest, PartsSplitOverMessagesDecodeAsOne) {
  // What the receiving side collects: each part's text with CR LF line ends,
  // message after message. Everything between the data lines is skipped.
  std::mt19937 rng(2);
  for (Alphabet alphabet : {Alphabet::Uu, Alphabet::Xx}) {
    for (int maxLine : {100, 200, 500}) {
      const std::string content = RandomBytes(rng, 20000 + rng() % 5000);
      const std::string encoded = EncodedText(content, "out.bin", alphabet);
      const auto parts =
          SplitIntoParts(encoded, OutgoingReply{"FILE", "To: someone@example.org", true}, maxLine);
      ASSERT_GE(parts.size(), 2u);
      std::string collected;
      for (const auto& part : parts) {
        for (char c : part.text) collected += c == '\xE3' ? std::string("\r\n") : std::string(1, c);
        collected += "   signature\r\n";
      }
      prompter.clear();
      ASSERT_EQ(Decode(collected), 1) << maxLine;
      EXPECT_EQ(Out(), content);
    }
  }
}

TEST_F(DecodeTest, ProposedTargetStaysInTheDirectory) {
  const std::string content = "secret";
  for (std::string name : {"../../etc/passwd", "/tmp/x/passwd", "C:\\DOS\\passwd", "A:passwd"}) {
    chooser.Cancel();
    scripted = true;
    EXPECT_EQ(Decode(EncodedText(content, name, Alphabet::Uu)), 0);
    EXPECT_EQ(chooser.proposed.back(), dir / "passwd") << name;
  }
  // Cancel creates nothing.
  EXPECT_FALSE(fs::exists(dir / "passwd"));
  EXPECT_TRUE(prompter.boxes().empty());
}

// The "begin" name comes from a DOS board: the file gets it in UTF-8, and the
// checks against directories and empty names hold for the name as decoded.
TEST_F(DecodeTest, NamesFromTheBeginLineLandInUtf8) {
  using namespace std::string_literals;
  struct Case {
    std::string stored;
    std::string onDisk;
    int codePage = kCp437;
  };
  const Case cases[] = {
      {"RELAT\xA2RIO.TXT", "RELAT\xC3\xB3RIO.TXT"},  // CP 437 o-acute
      {"\xB5GUA.TXT", "\xC3\x81GUA.TXT", kCp850},    // the packet's code page
      {"readme.txt", "readme.txt"},
      {"Relat\xC3\xB3rio.txt", "Relat\xC3\xB3rio.txt"},  // already UTF-8
      {"a\xC0\xAF", "a\xE2\x94\x94\xC2\xBB"},            // an overlong "/" is CP 437
      {"..\\DOC\\RELAT\xA2RIO.TXT", "RELAT\xC3\xB3RIO.TXT"},
      {"../../\xA2.txt", "\xC3\xB3.txt"},
      {"C:\xA2", "\xC3\xB3"},
      {"docs/..", "untitled"},
      {"x\0/../y"s, "y"},
      {"a\xA2\0.txt"s, "untitled"},
  };
  for (const Case& c : cases) {
    const std::string encoded = EncodedText("data", c.stored, Alphabet::Uu);
    test::WriteFileBytes(dir / "in.txt", encoded);
    chooser.Accept();
    prompter.clear();
    ASSERT_EQ(DecodeFile(dir / "in.txt", chooser, prompter, c.codePage), 1) << c.onDisk;
    EXPECT_EQ(chooser.proposed.back(), dir / c.onDisk);
    EXPECT_EQ(test::ReadFileBytes(dir / c.onDisk), "data") << c.onDisk;
    fs::remove(dir / c.onDisk);
  }
  // Nothing landed anywhere but under the names above.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(DecodeTest, OverwriteAndCreateQuestions) {
  test::WriteFileBytes(dir / "out.bin", "old");
  // No to overwriting goes back to the dialog; a target that cannot be created
  // too; then a new name is accepted.
  scripted = true;
  chooser.Accept();
  chooser.AcceptAs(dir / "no" / "such" / "dir");
  chooser.AcceptAs(dir / "new.bin");
  prompter.Answer(Answer::No);
  ASSERT_EQ(Decode(EncodedText("data", "out.bin", Alphabet::Uu)), 1);
  EXPECT_EQ(Out(), "old");
  EXPECT_EQ(Out("new.bin"), "data");
  ASSERT_EQ(prompter.boxes().size(), 3u);
  EXPECT_EQ(prompter.boxes()[0].text,
            "File: " + (dir / "out.bin").string() + " exists\nOverwrite?");
  EXPECT_EQ(prompter.boxes()[0].buttons, Buttons::YesNo);
  EXPECT_EQ(prompter.boxes()[1].text, "Opening File:\n " + (dir / "no/such/dir").string());
  EXPECT_EQ(chooser.proposed[1], dir / "out.bin");

  // The encoded file itself is never the target.
  chooser.AcceptAs(dir / "in.txt");
  chooser.Cancel();
  prompter.clear();
  const std::string self = EncodedText("data", "in.txt", Alphabet::Uu);
  EXPECT_EQ(Decode(self), 0);
  EXPECT_EQ(prompter.errors(),
            std::vector<std::string>{"Opening File:\n " + (dir / "in.txt").string()});
  EXPECT_EQ(test::ReadFileBytes(dir / "in.txt"), self);

  // Yes overwrites.
  chooser.Accept();
  prompter.Answer(Answer::Yes);
  ASSERT_EQ(Decode(EncodedText("fresh", "out.bin", Alphabet::Uu)), 1);
  EXPECT_EQ(Out(), "fresh");
}

// A question, a notice and an error box that name a file keep its letters:
// their texts are UTF-8 around the words they always had.
TEST_F(DecodeTest, BoxesNamingFilesCarryTheirLetters) {
  const fs::path target = dir / "Relat\xC3\xB3rio \xC3\xB1.txt";
  test::WriteFileBytes(target, "old");
  scripted = true;
  chooser.AcceptAs(target);
  prompter.Answer(Answer::Yes);
  ASSERT_EQ(Decode(EncodedText("data", "out.bin", Alphabet::Uu)), 1);
  EXPECT_EQ(test::ReadFileBytes(target), "data");
  const fs::path missing = dir / "\xC3\xB1" / "in.txt";
  EXPECT_EQ(DecodeFile(missing, chooser, prompter), 0);
  EXPECT_EQ(prompter.texts(),
            (std::vector<std::string>{"File: " + target.string() + " exists\nOverwrite?",
                                      "File " + target.string() + "\nCreated successfully",
                                      "Opening File:\n " + missing.string()}));
  for (const Box& box : prompter.boxes()) EXPECT_TRUE(box.utf8) << box.text;
}

TEST_F(DecodeTest, LinksAtTheTargetAreNeverWrittenThrough) {
  // A link standing in the target directory under the target's name, dangling
  // or pointing at a file elsewhere: refused before any question, and nothing
  // is created or changed where it points.
  fs::create_directories(dir / "elsewhere");
  test::WriteFileBytes(dir / "elsewhere" / "kept", "precious");
  const fs::path targets[] = {dir / "elsewhere" / "kept", dir / "elsewhere" / "new"};
  for (const fs::path& to : targets) {
    fs::remove(dir / "out.bin");
    fs::create_symlink(to, dir / "out.bin");
    scripted = true;
    chooser.Accept();
    chooser.Cancel();
    prompter.clear();
    prompter.Answer(Answer::Yes);  // would the overwrite be asked
    EXPECT_EQ(Decode(EncodedText("evil", "out.bin", Alphabet::Uu)), 0) << to;
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"Opening File:\n " + (dir / "out.bin").string()})
        << to;
    EXPECT_TRUE(fs::is_symlink(dir / "out.bin"));
    EXPECT_EQ(test::ReadFileBytes(dir / "elsewhere" / "kept"), "precious");
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "new"));
  }
  // Another name is fine.
  chooser.AcceptAs(dir / "other.bin");
  prompter.clear();
  ASSERT_EQ(Decode(EncodedText("data", "out.bin", Alphabet::Uu)), 1);
  EXPECT_EQ(Out("other.bin"), "data");
}

TEST_F(DecodeTest, TheTargetAppearsOnlyWhenComplete) {
  const std::string good = EncodedText("fresh", "out.bin", Alphabet::Uu);
  const std::string cut = good.substr(0, good.find("end"));
  // An overwrite that fails half-way keeps the old file; one that ends well
  // replaces it. A new file keeps what was decoded before the failure.
  scripted = true;
  test::WriteFileBytes(dir / "out.bin", "old");
  chooser.Accept();
  prompter.Answer(Answer::Yes);
  EXPECT_EQ(Decode(cut), 0);
  EXPECT_EQ(Out(), "old");
  chooser.Accept();
  prompter.Answer(Answer::Yes);
  EXPECT_EQ(Decode(good), 1);
  EXPECT_EQ(Out(), "fresh");
  fs::remove(dir / "out.bin");
  chooser.Accept();
  EXPECT_EQ(Decode(cut), 0);
  EXPECT_EQ(Out(), "fresh");
  // No temporary file stays behind, and the file gets the usual permissions.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"in.txt", "out.bin"}));
  EXPECT_EQ(fs::status(dir / "out.bin").permissions(), fs::status(dir / "in.txt").permissions());
}

TEST_F(DecodeTest, ErrorsAndTheirTexts) {
  const std::string head = "junk\r\nbegin 644 out.bin\r\n";
  const std::string full = "M" + std::string(60, '`') + "\r\n";  // 45 zero bytes
  struct Case {
    const char* name;
    std::string text;
    int result;
    std::vector<std::string> errors;
  };
  const std::string decodeError = "Decode Error:\n";
  const Case cases[] = {
      {"no begin", "hello\r\nbeginning\r\nbegin x y\r\n", 0, {decodeError + "'begin' not found"}},
      {"nothing after begin", head, 0, {decodeError + "File corrupted !"}},
      {"bad count byte",
       head + "\r\n" + full + "end\r\n",
       0,
       {decodeError + "Bad Count Byte", decodeError + "File corrupted !"}},
      {"no end", head + full + full, 0, {decodeError + "No 'end' line found !"}},
      {"short full line",
       head + full + full + "M!!!!\r\n" + "end\r\n",
       0,
       {decodeError + "Missing data at line 3", decodeError + "No 'end' line found !"}},
      {"junk skipped",
       head + full + "\r\n>>> continue...\r\nhello there\r\n" + full + "`\r\nend\r\n",
       1,
       {}},
  };
  for (const Case& c : cases) {
    prompter.clear();
    EXPECT_EQ(Decode(c.text), c.result) << c.name;
    EXPECT_EQ(prompter.errors(), c.errors) << c.name;
  }
  EXPECT_EQ(Out(), std::string(90, '\0'));

  prompter.clear();
  scripted = true;
  EXPECT_EQ(DecodeFile(dir / "missing.txt", chooser, prompter), 0);
  EXPECT_EQ(prompter.errors(),
            std::vector<std::string>{"Opening File:\n " + (dir / "missing.txt").string()});
}

TEST_F(DecodeTest, BadDataQuestion) {
  const std::string good = "#0V%T\r\n";  // "Cat"
  const std::string bad = "#0V%t\r\n";   // "t" is no UU character
  const std::string text = "begin 644 out.bin\r\n" + good + bad + good + "`\r\nend\r\n";
  // OK skips the line.
  prompter.Answer(Answer::Ok);
  ASSERT_EQ(Decode(text), 1);
  EXPECT_EQ(Out(), "CatCat");
  ASSERT_EQ(prompter.boxes().size(), 2u);
  EXPECT_EQ(prompter.boxes()[0].text,
            "Bad data on Line 2\n\n#0V%t\nChar: \"t\"\n\nSkip this Line?");
  EXPECT_EQ(prompter.boxes()[0].buttons, Buttons::OkCancel);
  // Cancel stops without a further word; what was written stays.
  prompter.clear();
  prompter.Answer(Answer::Cancel);
  EXPECT_EQ(Decode(text), 0);
  EXPECT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(Out(), "Cat");
  // A byte with bit 7 set is bad data too.
  prompter.clear();
  prompter.Answer(Answer::Cancel);
  EXPECT_EQ(Decode("begin 644 out.bin\r\n#0V\xE5T\r\nend\r\n"), 0);
}

TEST_F(DecodeTest, AlphabetRecognition) {
  struct Case {
    const char* name;
    std::string data;  // the lines between begin and end
    std::string content;
  };
  const std::string xxFull = EncodedText(std::string(45, 'Q'), "x", Alphabet::Xx, "\n");
  const Case cases[] = {
      // "h" is no UU length character: the file is XX.
      {"xx full line", xxFull.substr(xxFull.find("h")), std::string(45, 'Q')},
      // "1" (3 bytes) is a UU character too, but only XX explains the line length.
      {"short xx", "1Eq3o\n+\n", "Cat"},
      {"empty xx", "+\n", ""},
      {"empty uu", "`\n", ""},
      // In UU a space reads as 0, like the backquote.
      {"uu spaces", "#    \n`\n", std::string(3, '\0')},
      // A line with a check character at its end is still data.
      {"check character", "M" + std::string(60, '`') + "Z\n" + "!````Z\n" + "`\n",
       std::string(46, '\0')},
  };
  for (const Case& c : cases) {
    prompter.clear();
    std::string text = "begin 600 out.bin\n" + c.data;
    if (text.find("\nend") == std::string::npos) text += "end\n";
    ASSERT_EQ(Decode(text), 1) << c.name;
    EXPECT_EQ(Out(), c.content) << c.name;
  }
}

TEST_F(DecodeTest, RandomRoundTrips) {
  std::mt19937 rng(3);
  std::vector<std::size_t> sizes = {0, 70000};
  for (int i = 0; i < 25; ++i) sizes.push_back(rng() % 70001);
  for (std::size_t n : sizes) {
    const Alphabet alphabet = rng() % 2 ? Alphabet::Uu : Alphabet::Xx;
    const std::string content = RandomBytes(rng, n);
    const std::string encoded = EncodedText(content, "out.bin", alphabet);
    const int maxLine = std::vector<int>{100, 200, 500}[rng() % 3];
    std::string collected;
    for (const auto& part : SplitIntoParts(encoded, OutgoingReply{"F", "", true}, maxLine)) {
      for (char c : part.text) collected += c == '\xE3' ? std::string("\r\n") : std::string(1, c);
      collected += "\r\n";
    }
    prompter.clear();
    ASSERT_EQ(Decode(collected), 1) << n;
    ASSERT_EQ(Out(), content) << n;
  }
}

// --- Outside referees ---------------------------------------------------------

class RefereeTest : public DecodeTest {
 protected:
  std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }
};

TEST_F(RefereeTest, SharutilsAgreesOnUu) {
  const std::string missing = test::MissingPrograms({"uuencode", "uudecode"});
  ASSERT_TRUE(missing.empty()) << missing;
  std::mt19937 rng(4);
  for (std::size_t n : {0, 1, 45, 1000, 70000}) {
    const std::string content = RandomBytes(rng, n);
    // Ours -> uudecode (CR LF as the temporary file has them, and LF).
    for (std::string_view end : {"\r\n", "\n"}) {
      test::WriteFileBytes(dir / "ours.uue", EncodedText(content, "theirs.bin", Alphabet::Uu, end));
      fs::remove(dir / "theirs.bin");
      ASSERT_EQ(test::RunCommand("cd " + Q(dir.path()) + " && uudecode ours.uue 2>/dev/null"), 0)
          << n;
      EXPECT_EQ(test::ReadFileBytes(dir / "theirs.bin"), content) << n;
    }
    // uuencode -> ours.
    test::WriteFileBytes(dir / "plain.bin", content);
    ASSERT_EQ(test::RunCommand("uuencode " + Q(dir / "plain.bin") + " out.bin > " +
                               Q(dir / "theirs.uue")),
              0);
    fs::remove(dir / "out.bin");
    prompter.clear();
    chooser.Accept();
    ASSERT_EQ(DecodeFile(dir / "theirs.uue", chooser, prompter), 1) << n;
    EXPECT_EQ(Out(), content) << n;
  }
}

TEST_F(RefereeTest, UudeviewAgreesOnXx) {
  const std::string missing = test::MissingPrograms({"uudeview", "uuenview"});
  ASSERT_TRUE(missing.empty()) << missing;
  // uudeview tells XX from its data only when a file has several lines.
  std::mt19937 rng(5);
  for (std::size_t n : {1000, 4321, 70000}) {
    const std::string content = RandomBytes(rng, n);
    // Ours -> uudeview.
    fs::create_directories(dir / "u");
    test::WriteFileBytes(dir / "ours.xxe", EncodedText(content, "theirs.bin", Alphabet::Xx));
    fs::remove(dir / "u" / "theirs.bin");
    ASSERT_EQ(test::RunCommand("uudeview -i -o -q -p " + Q(dir / "u") + " " + Q(dir / "ours.xxe") +
                               " >/dev/null 2>&1"),
              0);
    EXPECT_EQ(test::ReadFileBytes(dir / "u" / "theirs.bin"), content) << n;
    // uuenview -x -> ours.
    test::WriteFileBytes(dir / "out.bin", content);
    ASSERT_EQ(test::RunCommand("cd " + Q(dir.path()) + " && uuenview -x out.bin > theirs.xxe"), 0);
    fs::remove(dir / "out.bin");
    prompter.clear();
    chooser.Accept();
    ASSERT_EQ(DecodeFile(dir / "theirs.xxe", chooser, prompter), 1) << n;
    EXPECT_EQ(Out(), content) << n;
  }
}

}  // namespace
}  // namespace tazlon
