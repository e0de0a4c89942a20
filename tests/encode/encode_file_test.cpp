#include "encode/encode_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "encode/split_sender.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr char kE3 = static_cast<char>(0xE3);

std::vector<std::string> Lines(std::string_view text, std::string_view end = "\r\n") {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (std::size_t e; (e = text.find(end, pos)) != std::string_view::npos; pos = e + end.size()) {
    lines.emplace_back(text.substr(pos, e - pos));
  }
  if (pos < text.size()) lines.emplace_back(text.substr(pos));
  return lines;
}

TEST(Alphabets, CharactersOfValues) {
  struct Case {
    unsigned v;
    char uu;
    char xx;
  };
  const Case cases[] = {{0, '`', '+'},  {1, '!', '-'},  {2, '"', '0'},  {11, '+', '9'},
                        {12, ',', 'A'}, {38, 'F', 'a'}, {45, 'M', 'h'}, {63, '_', 'z'}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeChar(Alphabet::Uu, c.v), c.uu) << c.v;
    EXPECT_EQ(EncodeChar(Alphabet::Xx, c.v), c.xx) << c.v;
    EXPECT_EQ(DecodeTableOf(Alphabet::Uu)[static_cast<unsigned char>(c.uu)], c.v);
    EXPECT_EQ(DecodeTableOf(Alphabet::Xx)[static_cast<unsigned char>(c.xx)], c.v);
  }
  EXPECT_EQ(DecodeTableOf(Alphabet::Uu)[' '], 0);  // a space reads as 0 in UU
  EXPECT_EQ(DecodeTableOf(Alphabet::Xx)[' '], kInvalidValue);
  EXPECT_EQ(DecodeTableOf(Alphabet::Uu)[0xE0], kInvalidValue);
  EXPECT_EQ(DecodeTableOf(Alphabet::Uu)['a'], kInvalidValue);
  EXPECT_EQ(ExpectedLineLength(45), 62u);
  EXPECT_EQ(ExpectedLineLength(0), 2u);
}

TEST(EncodeLine, KnownLines) {
  std::string uu, xx;
  const Bytes cat = {'C', 'a', 't'};
  EncodeLine(Alphabet::Uu, cat, uu);
  EXPECT_EQ(uu, "#0V%T");  // as uuencode writes "Cat"
  EncodeLine(Alphabet::Xx, cat, xx);
  EXPECT_EQ(xx, "1Eq3o");
  uu.clear();
  EncodeLine(Alphabet::Uu, Bytes{0, 0}, uu);
  EXPECT_EQ(uu, "\"````");  // the byte filling the group is zero
}

// Runs EncodeFile on `content` and returns the temporary file's text as the
// splitter saw it, with the parts stored.
struct Encoded {
  std::string text;
  std::vector<SplitPart> parts;
};

class CapturingSink : public PartList {
 public:
  explicit CapturingSink(std::filesystem::path temp) : m_temp(std::move(temp)) {}
  bool StorePart(const OutgoingReply& r, std::string_view subject, std::string_view text) override {
    if (parts.empty()) tempText = test::ReadFileBytes(m_temp);
    return PartList::StorePart(r, subject, text);
  }
  std::string tempText;

 private:
  std::filesystem::path m_temp;
};

TEST(EncodeFile, TemporaryFileLayout) {
  struct Case {
    Alphabet alphabet;
    std::size_t size;
    std::vector<std::string> data;  // expected data lines (first character only when long)
  };
  const Case cases[] = {
      {Alphabet::Uu, 0, {}},     {Alphabet::Xx, 0, {}},          {Alphabet::Uu, 45, {"M"}},
      {Alphabet::Xx, 45, {"h"}}, {Alphabet::Uu, 46, {"M", "!"}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "pic.gif", std::string(c.size, 'x'));
    const auto temp = dir / (c.alphabet == Alphabet::Uu ? "bintmp.uue" : "bintmp.xxe");
    CapturingSink sink(temp);
    test::ScriptedPrompter prompter;
    OutgoingReply reply{"PICTURES", "", true};
    ASSERT_EQ(EncodeFile(dir / "pic.gif", c.alphabet, dir.path(), reply, 200, sink, prompter), 1);
    EXPECT_FALSE(std::filesystem::exists(temp));
    const std::string name = c.alphabet == Alphabet::Uu ? "UU" : "XX";
    const std::string zero = c.alphabet == Alphabet::Uu ? "`" : "+";
    std::vector<std::string> expected = {
        "", name + "encoded by Tazlon v3.3",
        "File:      pic.gif  Decoded Size: " + std::to_string(c.size) + " bytes",
        "------------------------>8============ START", "begin 644 pic.gif"};
    const auto lines = Lines(sink.tempText);
    ASSERT_EQ(lines.size(), expected.size() + c.data.size() + 3);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
    for (std::size_t i = 0; i < c.data.size(); ++i) {
      EXPECT_EQ(lines[5 + i].substr(0, 1), c.data[i]);
      const std::size_t bytes = std::min<std::size_t>(45, c.size - 45 * i);
      EXPECT_EQ(lines[5 + i].size(), 1 + (bytes + 2) / 3 * 4);
    }
    EXPECT_EQ(lines[5 + c.data.size()], zero);
    EXPECT_EQ(lines[6 + c.data.size()], "end");
    EXPECT_EQ(lines[7 + c.data.size()], "------------------------>8============ STOP");
    // An encoded file always carries the part counter.
    ASSERT_EQ(sink.parts.size(), 1u);
    EXPECT_EQ(sink.parts[0].subject, "PICTURES         001/001 ");
  }
}

TEST(EncodeFile, PublicQuestionAndFailures) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "a.bin", "abc");
  {
    // Cancel: nothing happens. No: the reply becomes private.
    test::ScriptedPrompter prompter;
    prompter.Answers({Answer::Cancel, Answer::No});
    PartList sink;
    OutgoingReply reply{"S", "", false};
    EXPECT_EQ(EncodeFile(dir / "a.bin", Alphabet::Uu, dir.path(), reply, 200, sink, prompter), 0);
    EXPECT_TRUE(sink.parts.empty());
    EXPECT_FALSE(reply.isPrivate);
    EXPECT_EQ(EncodeFile(dir / "a.bin", Alphabet::Uu, dir.path(), reply, 200, sink, prompter), 1);
    EXPECT_TRUE(reply.isPrivate);
    ASSERT_EQ(prompter.boxes().size(), 2u);
    EXPECT_EQ(prompter.boxes()[0].text, "Public Message?");
    EXPECT_EQ(prompter.boxes()[0].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(prompter.boxes()[0].defaultButton, 2);
  }
  {
    test::ScriptedPrompter prompter;
    PartList sink;
    OutgoingReply reply{"S", "", true};
    EXPECT_EQ(EncodeFile(dir / "none", Alphabet::Uu, dir.path(), reply, 200, sink, prompter), 0);
    EXPECT_EQ(EncodeFile(dir / "a.bin", Alphabet::Xx, dir / "nowhere", reply, 200, sink, prompter),
              0);
    EXPECT_EQ(
        prompter.errors(),
        (std::vector<std::string>{"Opening File:\n " + (dir / "none").string(),
                                  "Opening File:\n " + (dir / "nowhere" / "bintmp.xxe").string()}));
    EXPECT_TRUE(sink.parts.empty());
  }
}

// --- The splitter -------------------------------------------------------------

std::string NumberedLines(int count, std::size_t width = 10) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    std::string line = "line " + std::to_string(i);
    line.resize(std::max(width, line.size()), '.');
    text += line + "\r\n";
  }
  return text;
}

std::vector<std::string> PartLines(const SplitPart& part) {
  return Lines(part.text, std::string_view(&kE3, 1));
}

TEST(SplitSender, FiveHundredLinesInThreeParts) {
  const auto parts = SplitIntoParts(NumberedLines(500), OutgoingReply{"PICTURES", "", false}, 200);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].subject, "PICTURES         001/003 ");
  EXPECT_EQ(parts[2].subject, "PICTURES         003/003 ");
  const auto first = PartLines(parts[0]);
  ASSERT_EQ(first.size(), 201u);  // 200 lines, then ">>> continue..."
  EXPECT_EQ(first[0], ">>> Part 001 of 003");
  EXPECT_EQ(first[1], "line 1....");
  EXPECT_EQ(first[199], "line 199..");
  EXPECT_EQ(first[200], ">>> continue...");
  const auto second = PartLines(parts[1]);
  EXPECT_EQ(second[0], ">>> Part 002 of 003");
  EXPECT_EQ(second[1], "");  // every later part starts with the line end cut at
  EXPECT_EQ(second[2], "line 200..");
  EXPECT_EQ(second.size(), 201u);
  const auto third = PartLines(parts[2]);
  EXPECT_EQ(third[2], "line 398..");
  EXPECT_EQ(third.back(), "");  // the file's own last line end, then the final one
  EXPECT_EQ(third[third.size() - 2], "line 500..");
}

TEST(SplitSender, OnePartAndAddresseeLines) {
  // A short text file is one reply without a counter.
  auto parts = SplitIntoParts(NumberedLines(10), OutgoingReply{"Notes", "", false}, 200);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].subject, "Notes           ");
  EXPECT_EQ(PartLines(parts[0])[0], "line 1....");
  EXPECT_EQ(parts[0].text.back(), kE3);

  // An addressee line and an empty line count as two lines of every part.
  parts =
      SplitIntoParts(NumberedLines(500), OutgoingReply{"X", "To: someone@example.org", false}, 200);
  ASSERT_EQ(parts.size(), 3u);  // (504 - 5) div 195 + 1
  const auto first = PartLines(parts[0]);
  EXPECT_EQ(first[0], "To: someone@example.org");
  EXPECT_EQ(first[1], "");
  EXPECT_EQ(first[2], ">>> Part 001 of 003");
  EXPECT_EQ(first[199], "line 197..");
  EXPECT_EQ(first[200], ">>> continue...");

  // A long subject loses characters 16 on to the counter.
  parts = SplitIntoParts(NumberedLines(500), OutgoingReply{"ABCDEFGHIJKLMNOPQRSTUVWXY", "", false},
                         200);
  EXPECT_EQ(parts[1].subject, "ABCDEFGHIJKLMNOP 002/003 ");
}

// Joins what the parts carry of the file: the part and continue lines go, and a
// part that starts with the line end the previous one ended with gives it once.
std::string Reassemble(const std::vector<SplitPart>& parts) {
  std::string joined;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    std::string body = parts[k].text;
    if (parts.size() > 1) body.erase(0, body.find(kE3) + 1);
    const std::string more = std::string(">>> continue...") + kE3;
    if (k + 1 < parts.size()) {
      EXPECT_EQ(body.substr(body.size() - more.size()), more);
      body.resize(body.size() - more.size());
    } else {
      body.pop_back();  // the final line end
    }
    if (k > 0 && !joined.empty() && joined.back() == kE3 && !body.empty() && body[0] == kE3) {
      body.erase(0, 1);
    }
    joined += body;
  }
  return joined;
}

TEST(SplitSender, LongLinesAreSentWhole) {
  // 100 lines of 1000 bytes: few lines, but far more than one part can read.
  // Counting parts from the lines alone gives one part and drops the tail.
  std::string file;
  for (int i = 0; i < 100; ++i) file += std::string(999, static_cast<char>('a' + i % 26)) + "\n";
  std::string expected = file;
  std::replace(expected.begin(), expected.end(), '\n', kE3);
  const auto parts = SplitIntoParts(file, OutgoingReply{"LONG", "", false}, 200);
  ASSERT_EQ(parts.size(), 4u);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    EXPECT_EQ(parts[k].subject.substr(16), " 00" + std::to_string(k + 1) + "/004 ");
    EXPECT_EQ(PartLines(parts[k])[0], ">>> Part 00" + std::to_string(k + 1) + " of 004");
    EXPECT_LE(parts[k].text.size(), kSplitReadSize + 100);
  }
  EXPECT_EQ(Reassemble(parts), expected);

  // One line longer than a part can read is cut inside the line.
  const std::string huge = std::string(70000, 'z') + "\nend\n";
  const auto hugeParts = SplitIntoParts(huge, OutgoingReply{"HUGE", "", false}, 200);
  ASSERT_EQ(hugeParts.size(), 3u);
  std::string hugeExpected = huge;
  std::replace(hugeExpected.begin(), hugeExpected.end(), '\n', kE3);
  EXPECT_EQ(Reassemble(hugeParts), hugeExpected);
}

TEST(SplitSender, AnyTextIsSentWhole) {
  std::mt19937 rng(5);
  for (int round = 0; round < 60; ++round) {
    const std::size_t size = rng() % 70001;
    std::string file(size, 'x');
    const unsigned lineOdds = 1 + rng() % 3000;  // from very short to very long lines
    for (auto& c : file) c = rng() % lineOdds == 0 ? '\n' : static_cast<char>('!' + rng() % 90);
    for (int maxLine : {100, 200, 500, 3}) {
      std::string expected = file;
      std::replace(expected.begin(), expected.end(), '\n', kE3);
      const auto parts = SplitIntoParts(file, OutgoingReply{"R", "", false}, maxLine);
      ASSERT_EQ(Reassemble(parts), expected) << size << " " << maxLine;
      for (const auto& part : parts) {
        const std::size_t lines = std::count(part.text.begin(), part.text.end(), kE3);
        // The part's own lines stay within MaxLine; the continue line and the
        // final line end come on top.
        if (maxLine >= 100) {
          ASSERT_LE(lines, static_cast<std::size_t>(maxLine) + 1);
        }
      }
    }
  }
}

TEST(SplitSender, StoresEveryPartAndStopsOnFailure) {
  class FailingSink : public PartList {
   public:
    bool StorePart(const OutgoingReply& r, std::string_view s, std::string_view t) override {
      if (parts.size() == 1) return false;
      return PartList::StorePart(r, s, t);
    }
    void PartsStored() override { ++refreshed; }
    int refreshed = 0;
  };
  test::TempDir dir;
  test::WriteFileBytes(dir / "t.txt", NumberedLines(500));
  test::ScriptedPrompter prompter;
  FailingSink sink;
  EXPECT_EQ(SplitSender(dir / "t.txt", OutgoingReply{"S", "", false}, 200, sink, prompter), 1);
  EXPECT_EQ(sink.refreshed, 1);
  PartList all;
  EXPECT_EQ(SplitSender(dir / "t.txt", OutgoingReply{"S", "", false}, 200, all, prompter), 3);
  EXPECT_EQ(SplitSender(dir / "missing", OutgoingReply{"S", "", false}, 200, all, prompter), -1);
  EXPECT_EQ(prompter.errors(),
            std::vector<std::string>{"Opening File:\n " + (dir / "missing").string()});
}

}  // namespace
}  // namespace tazlon
