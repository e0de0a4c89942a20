/*
 * Checks that an encoded file spread over several messages is gathered from a chosen starting
 * message and decoded to disk. The fixture writes a packet, reads it into tables and runs the
 * decoder on one area, with scripted answers standing for the user. Messages with a part counter
 * in the subject are joined without questions; without one, each further message is offered to the
 * user. Load has to come before Collect, since it fills the tables and the area, and answers are
 * queued before the call that uses them.
 */
#include "encode/collect_messages.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encode/encode_file.h"
#include "encode_helpers.h"
#include "packet/packet_reader.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {

namespace fs = std::filesystem;

// The counter follows 17 characters of name and padding, as in "001/003" and a closing space. With
// 001/1000 the fourth digit takes the place of that space. A refused subject gives 0 for both
// numbers, even where the part alone could be read.
TEST(PartCounter, ReadFromTheSubject) {
  struct Case {
    std::string subject;
    int part;
    int total;
  };
  const Case cases[] = {
      {"PICTURES         001/003 ", 1, 3}, {"PICTURES         120/345 ", 120, 345},
      {"PICTURES         001/000 ", 0, 0},  // a total of 0 is no counter
      {"PICTURES         001/1000", 0, 0},  // nor is one of 1000
      {"PICTURES         001-003 ", 0, 0}, {"short", 0, 0},
  };
  for (const Case& c : cases) {
    const PartCounter counter = ReadPartCounter(c.subject);
    EXPECT_EQ(counter.part, c.part) << c.subject;
    EXPECT_EQ(counter.total, c.total) << c.subject;
  }
}

class CollectTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(attach); }

  // Reads a packet of `messages` in conference 0.
  void Load(std::vector<test::QwkMessageSpec> messages, int codePage = kCp437) {
    test::QwkPacketSpec pkt;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      // Numbered from 10 by position, so the prompt for position 1 reads "Number: 11".
      messages[i].number = std::to_string(10 + i);
    }
    pkt.messages = std::move(messages);
    pkt.WriteTo(work.path());
    ReadOptions options;
    options.workDir = work.path();
    options.codePage = codePage;
    test::ScriptedPrompter quiet;
    ASSERT_EQ(ReadPacket(tables, options, quiet), 1);
    // Looked up only after the read, because the index depends on what the tables now hold.
    area = AreaIndexOf(tables, 0);
  }

  int Collect(int position) {
    PacketAreaMessages messages(tables, area);
    return DecodeFromMessages(messages, position, attach, chooser, prompter);
  }

  // The parts a sender of `content` stores, as messages.
  std::vector<test::QwkMessageSpec> Parts(const std::string& content, Alphabet alphabet) {
    std::string encoded = EncodedHead(alphabet, "photo.jpg", content.size(), "\r\n");
    EncodeLines(alphabet, std::vector<std::uint8_t>(content.begin(), content.end()), "\r\n",
                encoded);
    encoded += EncodedTail(alphabet, "\r\n");
    std::vector<test::QwkMessageSpec> out;
    for (const SplitPart& part :
         SplitIntoParts(encoded, OutgoingReply{"PHOTO            001/001 ", "", true}, 200)) {
      test::QwkMessageSpec m;
      m.subject = part.subject;
      m.text = part.text;
      out.push_back(m);
    }
    return out;
  }

  static test::QwkMessageSpec Plain(std::string subject, std::string text) {
    test::QwkMessageSpec m;
    m.subject = std::move(subject);
    m.text = std::move(text);
    return m;
  }

  test::TempDir work;
  test::TempDir attachDir;
  // Built from attachDir, so it must stay declared after it. The directory does not exist until
  // SetUp makes it.
  fs::path attach = attachDir / "ATA";
  PacketTables tables;
  int area = 0;
  test::ScriptedPrompter prompter;
  test::ScriptedChooser chooser;
};

TEST_F(CollectTest, PartsOfASentFile) {
  // A fixed seed gives the same bytes on every run.
  std::mt19937 rng(9);
  std::string content(20000, '\0');
  for (auto& c : content) c = static_cast<char>(rng());
  auto parts = Parts(content, Alphabet::Xx);
  ASSERT_EQ(parts.size(), 3u);
  std::vector<test::QwkMessageSpec> messages = {Plain("Hello", "Hi all\xE3")};
  messages.insert(messages.end(), parts.begin(), parts.end());
  // Has a begin line of its own, yet must stay out: the three counted parts end just before it.
  messages.push_back(Plain("Thanks", "begin 644 other\xE3"));
  Load(messages);

  chooser.Accept();
  ASSERT_EQ(Collect(1), 1);
  EXPECT_EQ(chooser.proposed[0], attach / "photo.jpg");
  EXPECT_EQ(test::ReadFileBytes(attach / "photo.jpg"), content);
  EXPECT_FALSE(fs::exists(attach / "tmp.xxe"));
  // The success box is the only one, so counted parts are joined without asking.
  EXPECT_EQ(prompter.texts(), std::vector<std::string>{"File " + (attach / "photo.jpg").string() +
                                                       "\nCreated successfully"});
}

TEST_F(CollectTest, LostParts) {
  auto parts = Parts(std::string(20000, 'x'), Alphabet::Uu);
  ASSERT_EQ(parts.size(), 3u);
  // Starting on part 2, and parts out of order.
  Load({parts[0], parts[2], parts[1]});
  // Position 1 holds the third part, so the start is missing; position 0 holds the first, but the
  // third follows it where the second is due.
  for (int start : {1, 0}) {
    prompter.clear();
    EXPECT_EQ(Collect(start), 0);
    EXPECT_EQ(prompter.errors(), std::vector<std::string>{"Encoded file: lost part..."});
  }
  EXPECT_TRUE(chooser.proposed.empty());

  // An attachment directory that cannot take the collected text is reported.
  Load({parts[0], parts[1], parts[2]});
  prompter.clear();
  // With the directory gone, tmp.xxe cannot be opened, although the parts are now complete and in
  // order.
  fs::remove_all(attach);
  EXPECT_EQ(Collect(0), 0);
  EXPECT_EQ(prompter.errors(),
            std::vector<std::string>{"Opening File:\n " + (attach / "tmp.xxe").string()});
}

TEST_F(CollectTest, EncodedTextWithoutCounter) {
  // In "#0V%T" the "#" stands for 3 bytes and the rest decodes to "Cat". The second message
  // repeats that line after a line of plain text, which must be skipped to give "CatCat".
  const std::string a = "begin 644 cat.txt\xE3#0V%T\xE3";
  const std::string b = "more of it\xE3#0V%T\xE3";
  // Split in two literals because \xE3 would otherwise take the "e" of "end" as another hex digit.
  const std::string c =
      "`\xE3"
      "end\xE3";
  Load({Plain("my file", a), Plain("more", b), Plain("last", c), Plain("other", "x\xE3")});

  // Yes to decoding, Yes to the second message, Yes to the third, No to the fourth.
  prompter.Answers({Answer::Yes, Answer::Yes, Answer::Yes, Answer::No});
  chooser.Accept();
  ASSERT_EQ(Collect(0), 1);
  EXPECT_EQ(test::ReadFileBytes(attach / "cat.txt"), "CatCat");
  const auto texts = prompter.texts();
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], "Not coded by Tazlon\nDecode this message?");
  EXPECT_EQ(texts[1], "Number: 11\nSubj: more\nInclude this message?");
  EXPECT_EQ(texts[3], "Number: 13\nSubj: other\nInclude this message?");

  // No at the start: nothing is collected.
  prompter.clear();
  prompter.Answer(Answer::No);
  EXPECT_EQ(Collect(0), 0);
  EXPECT_EQ(prompter.boxes().size(), 1u);

  // Stopping too early: the collected text stays for a look.
  prompter.clear();
  // Only the first message is collected, so there is no end line. The overwrite question comes up
  // because cat.txt is left from the first run.
  prompter.Answers({Answer::Yes, Answer::No, Answer::Yes});  // the last one overwrites
  chooser.Accept();
  EXPECT_EQ(Collect(0), 0);
  EXPECT_EQ(prompter.errors(), std::vector<std::string>{"Decode Error:\nNo 'end' line found !"});
  EXPECT_TRUE(fs::exists(attach / "tmp.xxe"));
}

// The decoded file's name is read in the packet's code page.
TEST_F(CollectTest, NameInThePacketsCodePage) {
  // Byte 0xB5 is a capital A with acute in code page 850, C3 81 in UTF-8, but a box-drawing
  // character in 437, so a name read in the default page would not match.
  Load({Plain("water",
              "begin 644 \xB5GUA.TXT\xE3#0V%T\xE3`\xE3"
              "end\xE3")},
       kCp850);
  prompter.Answer(Answer::Yes);
  chooser.Accept();
  ASSERT_EQ(Collect(0), 1);
  EXPECT_EQ(test::ReadFileBytes(attach / "\xC3\x81GUA.TXT"), "Cat");
}

}  // namespace
}  // namespace tazlon
