// tazlon-tool qwk over built and sample packets; jq checks the JSON.
#include <gtest/gtest.h>

#include "support/qwk_builder.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {
namespace fs = std::filesystem;

// Builds QWK packets, or unpacks the samples, in a temporary directory, runs the tool's qwk
// command on them and checks exit status, stdout and stderr. Each test starts with an empty packet
// directory, fills it with WriteTo or unzip, then calls Run. Run replaces out and err, and Jq
// reads the output left in the directory, so a Jq check belongs to the latest Run before it.
class QwkTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(TAZLON_TOOL)) << "tazlon-tool is not built";
    fs::create_directory(packet);
  }
  // Runs the tool; stdout and stderr land in out/err.
  int Run(const std::string& args) {
    const test::ToolOutput r = test::RunTool("qwk " + args, dir.path());
    out = r.out;
    err = r.err;
    return r.status;
  }
  // jq's answer to `filter` over the last output.
  std::string Jq(const std::string& filter) { return test::Jq(filter, dir / "out", dir.path()); }
  test::TempDir dir;
  // Initialised from dir, so it must stay declared after it: members are built in declaration
  // order.
  fs::path packet = dir / "packet";
  std::string out, err;
};

test::QwkPacketSpec Board() {
  test::QwkPacketSpec p;
  p.conferences = {{0, "Main"}, {12, "D\x84nemark"}};  // CP 437 0x84 = ä
  test::QwkMessageSpec a;
  a.conference = 12;
  a.number = "1001";
  a.status = '-';
  a.from = "J\x94rg";  // ö
  a.subject = "Say \"hi\"";
  // 0xE3 ends a line in a QWK body, and the CR LF here must come out as one newline as well. The
  // literal is split before the e because a hex escape takes every hex digit that follows, so
  // \xE1e would be read as one escape.
  a.text =
      "Gr\x81\xE1"
      "e\xE3\x1B[1mbold\x1B[0m\r\nline \xC9\xCD\xBB\xE3";
  test::QwkMessageSpec b;
  b.status = '*';
  b.to = "JOHN DOE";
  b.text = std::string(300, 'x');
  p.messages = {a, b};
  return p;
}

TEST_F(QwkTool, PlainListing) {
  Board().WriteTo(packet);
  ASSERT_EQ(Run("'" + packet.string() + "' --text"), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_NE(out.find("BBSID:    TESTBBS\n"), std::string::npos) << out;
  EXPECT_NE(out.find("area\t12\tD\xC3\xA4nemark\t1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("message\t0\t12\t1001\tPub Rd\t01-15-26\t12:00\tJ\xC3\xB6rg\tALL\tSay \"hi\"\n"
                     "Gr\xC3\xBC\xC3\x9F"
                     "e\n\x1B[1mbold\x1B[0m\nline \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("message\t1\t0\t1\tPrv Rd\t"), std::string::npos);
  ASSERT_EQ(Run("'" + packet.string() + "'"), 0);
  EXPECT_EQ(out.find("bold"), std::string::npos);  // no bodies without --text
}

TEST_F(QwkTool, JsonForScripts) {
  const std::string missing = test::MissingPrograms({"jq"});
  ASSERT_TRUE(missing.empty()) << missing;
  Board().WriteTo(packet);
  ASSERT_EQ(Run("'" + packet.string() + "' --json --text"), 0) << err;
  EXPECT_EQ(Jq(".board.bbsid"), "TESTBBS");
  EXPECT_EQ(Jq(".areas | map(\"\\(.conference)=\\(.name)=\\(.count)\") | join(\",\")"),
            "0=Main=1,12=D\xC3\xA4nemark=1");
  EXPECT_EQ(Jq(".messages[0].subject"), "Say \"hi\"");
  EXPECT_EQ(Jq(".messages[0].text"),
            "Gr\xC3\xBC\xC3\x9F"
            "e\n\x1B[1mbold\x1B[0m\nline \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  // 300 characters need three 128-byte blocks, 384 bytes, and the header block adds 128, which
  // gives 512.
  EXPECT_EQ(Jq(".messages[1] | \"\\(.index) \\(.number) \\(.status) \\(.to) \\(.bytes)\""),
            "1 1 Prv Rd JOHN DOE 512");
  ASSERT_EQ(Run("'" + packet.string() + "' --json"), 0);
  EXPECT_EQ(Jq(".messages[0] | has(\"text\")"), "false");
}

TEST_F(QwkTool, JsonOfACurrentBoard) {
  const std::string missing = test::MissingPrograms({"jq"});
  ASSERT_TRUE(missing.empty()) << missing;
  const std::string subject = "Sixty characters of subject, as a current board sends them..";
  test::QwkPacketSpec p;
  p.conferences = {{1001, "Local [ES] Noticias del Sysop"},
                   {2001, "DOVE-Net Synchronet Discussion"}};
  test::QwkMessageSpec a;
  a.conference = 1001;
  // The fixed header field holds 25 characters; the full subject travels in headers and must win.
  a.subject = subject.substr(0, 25);
  a.headers = {{"Subject", subject},
               {"To", "Somebody With A Long Name Here"},
               {"Sender", "Sender With A Long Name As Well"}};
  test::QwkMessageSpec b;
  b.conference = 2001;
  // The From: line, closed by an empty line, must leave the body and fill the from field.
  b.text =
      "From: Sender Who Writes QWKE Lines\xE3\xE3"
      "Body\xE3";
  test::QwkMessageSpec c;
  c.conference = 2001;
  c.subject = "Voil\xC3\xA0";
  // The last character of the first line is E3 81 8B in UTF-8, and its first byte equals the QWK
  // line end. With Utf8 set it must stay a letter, so the lines here end in \n instead.
  c.text = "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE3\x81\x8B\nnext\n";
  c.headers = {{"Utf8", "true"}};
  test::QwkMessageSpec vote;
  vote.conference = 2001;
  vote.status = 'V';
  vote.text = "";
  p.messages = {a, b, c, vote};
  p.files["TOREADER.EXT"] = "ALIAS\r\n";
  p.WriteTo(packet);
  ASSERT_EQ(Run("'" + packet.string() + "' --json --text"), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(Jq(".areas | map(.name) | join(\",\")"),
            "Local [ES] Noticias del Sysop,DOVE-Net Synchronet Discussion");
  EXPECT_EQ(Jq(".messages[0] | \"\\(.subject)|\\(.to)|\\(.from)\""),
            subject + "|Somebody With A Long Name Here|Sender With A Long Name As Well");
  EXPECT_EQ(Jq(".messages[1] | \"\\(.from)|\\(.text)\""), "Sender Who Writes QWKE Lines|Body");
  EXPECT_EQ(Jq(".messages[2] | \"\\(.utf8)|\\(.subject)|\\(.text)\""),
            "true|Voil\xC3\xA0|\xE2\x80\x9CQuoted\xE2\x80\x9D \xE3\x81\x8B\nnext");
  // Four messages were written; the one with status V is counted under votes and not listed.
  EXPECT_EQ(Jq(".messages | length"), "3");
  EXPECT_EQ(Jq(".board.votes"), "1");
}

TEST_F(QwkTool, ProblemsGoToStderr) {
  // SetUp left the packet directory empty, so the control file cannot be found.
  ASSERT_NE(Run("'" + packet.string() + "'"), 0);
  EXPECT_EQ(err, "Reading control file " + (packet / "CONTROL.DAT").string() + "\n");
  EXPECT_EQ(out, "");

  test::QwkPacketSpec p = Board();
  // Puts a copy of the second message, with a block count of 0, between the two good ones. The
  // tool must report it, still list both good ones and exit with 0.
  p.messages.insert(p.messages.begin() + 1, p.messages[1]);
  p.messages[1].blocksField = "0";
  p.WriteTo(packet);
  ASSERT_EQ(Run("'" + packet.string() + "'"), 0);
  EXPECT_EQ(err, "MESSAGES.DAT- corrupted\nMessage  lost ?\n");
  EXPECT_NE(out.find("Messages: 2\n"), std::string::npos);

  EXPECT_EQ(Run(""), 2);
  EXPECT_EQ(Run("'" + packet.string() + "' --cp 9"), 2);
}

TEST_F(QwkTool, EverySamplePacket) {
  const std::string missing = test::MissingPrograms({"unzip", "jq"});
  ASSERT_TRUE(missing.empty()) << missing;
  for (const auto& e : fs::directory_iterator(test::TestDataDir() / "qwk-samples")) {
    if (e.path().extension() != ".QWK") continue;
    SCOPED_TRACE(e.path().filename().string());
    // Files of the previous sample would otherwise mix with this one's.
    fs::remove_all(packet);
    ASSERT_EQ(
        test::RunCommand("unzip -q -o '" + e.path().string() + "' -d '" + packet.string() + "'"),
        0);
    ASSERT_EQ(Run("'" + packet.string() + "' --json --text"), 0) << err;
    EXPECT_EQ(err, "");
    // Every message, in file order, with its text.
    const std::string dat = test::ReadFileBytes(packet / "MESSAGES.DAT");
    // The first 128-byte block of MESSAGES.DAT is no message, so the sizes must add up to the
    // rest: a file of 896 bytes needs 768.
    EXPECT_EQ(Jq("[.messages[].bytes] | add"), std::to_string(dat.size() - 128));
    EXPECT_EQ(Jq("[.messages[] | select(.text | length > 0)] | length"), Jq(".messages | length"));
  }
}

}  // namespace
}  // namespace tazlon
