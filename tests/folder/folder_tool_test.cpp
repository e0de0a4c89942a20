// tazlon-tool folder add, list and check: a real packet archived and listed
// (jq reads the JSON), the .TZQ against the packet's MESSAGES.DAT, key orders,
// and check failing on damaged folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/le.h"
#include "support/qwk_builder.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {
namespace fs = std::filesystem;

class FolderTool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(TAZLON_TOOL)) << "tazlon-tool is not built"; }
  int Run(const std::string& args) {
    const test::ToolOutput r = test::RunTool(args, dir.path());
    out = r.out;
    err = r.err;
    return r.status;
  }
  std::string Jq(const std::string& filter) { return Jq(filter, dir / "out"); }
  std::string Jq(const std::string& filter, const fs::path& json) {
    const std::string missing = test::MissingPrograms({"jq"});
    if (!missing.empty()) ADD_FAILURE() << missing;
    return test::Jq(filter, json, dir.path());
  }
  std::string Folder() const { return test::Quoted(folder); }
  std::string Packet() const { return test::Quoted(packet); }
  // Unpacks a sample packet into `packet`.
  void Unpack(const std::string& name) {
    fs::create_directories(packet);
    ASSERT_EQ(
        Run("unzip '" + (test::TestDataDir() / "qwk-samples" / name).string() + "' " + Packet()), 0)
        << out << err;
  }
  test::TempDir dir;
  fs::path packet = dir / "packet";
  fs::path folder = dir / "mail";
  std::string out, err;
};

TEST_F(FolderTool, RealPacketIsArchivedListedAndChecked) {
  Unpack("VISION3.QWK");
  ASSERT_EQ(Run("folder add " + Folder() + " " + Packet() + " --keyword 'Tëst'"), 0) << err;
  EXPECT_NE(out.find("2 messages archived"), std::string::npos) << out;

  // The text file: the leading block, then the messages exactly as the packet holds them.
  const std::string tzq = test::ReadFileBytes(folder / "mail.TZQ");
  const std::string dat = test::ReadFileBytes(packet / "MESSAGES.DAT");
  ASSERT_GE(tzq.size(), 128u);
  EXPECT_EQ(tzq.substr(4, 124), std::string(124, '\0'));
  const auto written = folder::GetU32(reinterpret_cast<const uint8_t*>(tzq.data()));
  EXPECT_LE(std::abs(static_cast<long>(written) - static_cast<long>(std::time(nullptr))), 600L);
  EXPECT_EQ(tzq.substr(128), dat.substr(128));

  ASSERT_EQ(Run("folder list " + Folder() + " --json"), 0) << err;
  EXPECT_EQ(Jq("length"), "2");
  EXPECT_EQ(Jq("[.[].ptr] | map(tostring) | join(\",\")"), "128,384");
  EXPECT_EQ(Jq("[.[].length] | map(tostring) | join(\",\")"), "256,256");
  EXPECT_EQ(Jq(".[0] | [.position, .status, .date, .bbs, .area, .from, .to, .subject, .keyword]"
               " | map(tostring) | join(\"|\")"),
            "1|4|260305|VISION3|General|SysOp|TestUser|Welcome|Tëst");
  EXPECT_EQ(Jq(".[1] | [.from, .to, .subject] | join(\"|\")"), "Alice|All|Hello world");

  ASSERT_EQ(Run("folder check " + Folder()), 0) << out;

  // The same packet again: two more records, texts appended after the first two.
  ASSERT_EQ(Run("folder add " + Folder() + " " + Packet()), 0) << err;
  ASSERT_EQ(Run("folder list " + Folder() + " --key subj"), 0) << err;
  // Plain lines: position, ptr, length, status, date, bbs, area, from, to, subject.
  EXPECT_EQ(out,
            "     2        384   256   4  260305  VISION3   General           Alice              "
            "        All                        Hello world\n"
            "     4        896   256   4  260305  VISION3   General           Alice              "
            "        All                        Hello world\n"
            "     1        128   256   4  260305  VISION3   General           SysOp              "
            "        TestUser                   Welcome\n"
            "     3        640   256   4  260305  VISION3   General           SysOp              "
            "        TestUser                   Welcome\n");
  EXPECT_EQ(test::ReadFileBytes(folder / "mail.TZQ"), tzq + dat.substr(128));
  EXPECT_EQ(Run("folder check " + Folder()), 0) << out;
}

// A current board's UTF-8 message: listed with "utf8": true and its names
// by their letters; the CP 437 one beside it as before; check accepts both.
TEST_F(FolderTool, Utf8MessagesAreListedByTheirLetters) {
  test::QwkPacketSpec p;
  test::QwkMessageSpec utf8;
  utf8.subject = "¿Qué tal? ñandú";
  utf8.text = "El ñandú corre.\n";
  utf8.headers = {{"Utf8", "true"}};
  test::QwkMessageSpec dos;
  dos.subject = "Caf\x82";
  p.messages = {utf8, dos};
  fs::create_directories(packet);
  p.WriteTo(packet);
  ASSERT_EQ(Run("folder add " + Folder() + " " + Packet()), 0) << err;
  ASSERT_EQ(Run("folder list " + Folder() + " --json"), 0) << err;
  EXPECT_EQ(Jq("[.[] | [.utf8, .status, .subject] | map(tostring) | join(\"|\")] | join(\",\")"),
            "true|260|¿Qué tal? ñandú,false|4|Café");
  ASSERT_EQ(Run("folder check " + Folder()), 0) << out;
  // The folder search matches its letters and gives them as they are, as the
  // search in the packet does.
  const std::string fields =
      "[.[] | [.number, .where, .subject, (.line // \"\")] | join(\"|\")] | join(\";\")";
  const std::pair<const char*, const char*> searches[] = {
      {"ÑANDÚ", "1|subject|¿Qué tal? ñandú|"},
      {"CORRE", "1|text|¿Qué tal? ñandú|El ñandú corre."},
      {"café", "1|subject|Café|"},  // the other message, by its CP 437 bytes
  };
  for (const auto& [text, found] : searches) {
    for (const std::string& where : {Folder(), Packet()}) {
      ASSERT_EQ(Run("search " + where + " " + text + " --json"), 0) << err;
      test::WriteFileBytes(dir / "out", out);
      EXPECT_EQ(Jq(fields, dir / "out"), found) << text << " in " << where;
    }
  }
}

// A built packet: code-page names, folded key order, a tree of several levels.
TEST_F(FolderTool, KeysOrderTheListingAndNamesAreUtf8) {
  test::QwkPacketSpec p;
  p.conferences = {{0, "Main"}, {7, "D\x84nemark"}};  // CP 437 0x84 = ä
  const char* const senders[] = {"bob", "J\x94rg", "Alice", "CAROL"};
  for (int i = 0; i < 120; ++i) {
    test::QwkMessageSpec m;
    m.conference = i % 2 == 0 ? 7 : 0;
    m.number = std::to_string(i + 1);
    m.from = senders[i % 4];
    m.date = "0" + std::to_string(1 + i % 9) + "-15-" + (i % 3 == 0 ? "99" : "26");
    m.subject = "Topic " + std::to_string(119 - i);
    m.text = std::string(static_cast<std::size_t>(i % 5) * 100, 'x') + "\xE3";
    p.messages.push_back(m);
  }
  fs::create_directories(packet);
  p.WriteTo(packet);
  ASSERT_EQ(Run("folder add " + Folder() + " " + Packet()), 0) << err;
  ASSERT_EQ(Run("folder check " + Folder()), 0) << out;

  ASSERT_EQ(Run("folder list " + Folder() + " --json --key from"), 0) << err;
  EXPECT_EQ(Jq("length"), "120");
  EXPECT_EQ(Jq("[.[].from] | unique | join(\",\")"), "Alice,CAROL,Jörg,bob");
  // Case is folded: Alice < bob < CAROL < Jörg; equal names by position.
  EXPECT_EQ(Jq("[.[].from] | [.[0], .[30], .[60], .[90]] | join(\",\")"), "Alice,bob,CAROL,Jörg");
  EXPECT_EQ(Jq("[.[] | select(.from == \"Alice\") | .position] | . == sort"), "true");
  EXPECT_EQ(Jq("[.[] | select(.area == \"Dänemark\")] | length"), "60");

  ASSERT_EQ(Run("folder list " + Folder() + " --json --key date"), 0) << err;
  EXPECT_EQ(Jq("[.[].date] | . == sort"), "true");
  EXPECT_EQ(Jq(".[0].date[0:2] + .[-1].date[0:2]"), "2699");  // dates compare as text
  ASSERT_EQ(Run("folder list " + Folder() + " --json"), 0) << err;
  EXPECT_EQ(Jq("[.[].ptr] | . == sort and .[0] == 128"), "true");
  // Each record's text lies right after the one before it.
  EXPECT_EQ(Jq("[range(1; length) as $i | .[$i].ptr == .[$i-1].ptr + .[$i-1].length] | all"),
            "true");

  // The first leaf of the ptr index left with one key: under-full, keys missing.
  std::string ndx = test::ReadFileBytes(folder / "ptr.ndx");
  ASSERT_GT(ndx.size(), 30u + 2 * 134u);  // more than one node
  ndx[30 + 8] = 1;
  test::WriteFileBytes(folder / "ptr.ndx", ndx);
  EXPECT_NE(Run("folder check " + Folder()), 0);
  EXPECT_NE(out.find("under-full"), std::string::npos) << out;
  EXPECT_NE(out.find("key missing"), std::string::npos) << out;

  EXPECT_NE(Run("folder list " + Folder() + " --key nope"), 0);
  EXPECT_NE(Run("folder list '" + (dir / "none").string() + "'"), 0);
  EXPECT_NE(err.find("code 2"), std::string::npos) << err;
}

// Every kind of damage makes check exit non-zero and name the file.
TEST_F(FolderTool, CheckFailsOnADamagedFolder) {
  Unpack("VISION3.QWK");
  ASSERT_EQ(Run("folder add " + Folder() + " " + Packet()), 0) << err;
  const fs::path pristine = dir / "pristine";
  fs::copy(folder, pristine);
  struct Damage {
    const char* file;
    long offset;  // -1: cut the file to `value` bytes
    uint8_t value;
    const char* named;
  };
  const Damage cases[] = {
      {"mail.TAZ", 6, 1, "mail.TAZ"},               // update flag of the record file
      {"from.ndx", 8, 1, "from.ndx"},               // update flag of an index
      {"mail.TAZ", 20 + 133 + 4, 0, "mail.TAZ"},    // record 2 no longer links back
      {"subj.ndx", 30 + 8, 1, "subj.ndx"},          // the leaf holds one key of two
      {"date.ndx", 30 + 10 + 6, 0x7F, "date.ndx"},  // key 1's position: order broken
      {"mail.TZQ", -1, 200, ".TZQ"},                // the second message lies outside the file
  };
  for (const Damage& d : cases) {
    fs::remove_all(folder);
    fs::copy(pristine, folder);
    const fs::path f = folder / d.file;
    if (d.offset < 0) {
      fs::resize_file(f, d.value);
    } else {
      std::string bytes = test::ReadFileBytes(f);
      ASSERT_LT(static_cast<std::size_t>(d.offset), bytes.size()) << d.file;
      bytes[static_cast<std::size_t>(d.offset)] = static_cast<char>(d.value);
      test::WriteFileBytes(f, bytes);
    }
    EXPECT_NE(Run("folder check " + Folder()), 0) << d.file << " @" << d.offset;
    EXPECT_NE(out.find(d.named), std::string::npos) << out;
  }
  // A flag left set makes the folder unreadable to list as well.
  fs::remove_all(folder);
  fs::copy(pristine, folder);
  std::string taz = test::ReadFileBytes(folder / "mail.TAZ");
  taz[6] = 1;
  test::WriteFileBytes(folder / "mail.TAZ", taz);
  EXPECT_NE(Run("folder list " + Folder()), 0);
  EXPECT_NE(err.find("-1002"), std::string::npos) << err;
}

// Headers that do not fit the folder record and broken lists: list and add
// refuse the folder with what is wrong, exit 1 (no crash), and leave every
// file as it was; check fails on each as well.
TEST_F(FolderTool, DamagedFoldersAreRefusedByListAndAdd) {
  Unpack("VISION3.QWK");
  // Six records: enough that a record size of 300 finds a whole block to read.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Run("folder add " + Folder() + " " + Packet()), 0) << err;
  const fs::path pristine = dir / "pristine";
  fs::copy(folder, pristine);
  auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  auto u32 = [](uint32_t v) {
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
  };
  struct Damage {
    const char* name;
    std::vector<std::pair<std::string, std::pair<std::size_t, std::string>>> patches;
    const char* told;  // in the message
    bool dropIndexes = false;
  };
  const Damage cases[] = {
      {"record size 300", {{"mail.TAZ", {4, u16(300)}}}, "mail.TAZ: record size 300"},
      {"record size 8, indexes gone", {{"mail.TAZ", {4, u16(8)}}}, "mail.TAZ: record size 8", true},
      {"key size 40", {{"subj.ndx", {6, u16(40)}}}, "subj.ndx: key size 40"},
      {"record list in a circle", {{"mail.TAZ", {20 + 133, u32(1)}}}, "mail.TAZ: record list"},
      {"count 0", {{"mail.TAZ", {16, u32(0)}}}, "mail.TAZ"},
      {"count huge", {{"mail.TAZ", {16, u32(0xFFFFFFFF)}}}, "mail.TAZ"},
      // The header without a last leaf, the leaf its own right sibling: a walk
      // along the leaves would go round for ever.
      {"leaf its own sibling",
       {{"ptr.ndx", {18, u32(0)}}, {"ptr.ndx", {30 + 4, u32(1)}}},
       "ptr.ndx"},
  };
  for (const Damage& d : cases) {
    fs::remove_all(folder);
    fs::copy(pristine, folder);
    for (const auto& [file, patch] : d.patches) {
      std::string bytes = test::ReadFileBytes(folder / file);
      ASSERT_LE(patch.first + patch.second.size(), bytes.size()) << d.name;
      bytes.replace(patch.first, patch.second.size(), patch.second);
      test::WriteFileBytes(folder / file, bytes);
    }
    if (d.dropIndexes) {
      for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == ".ndx") fs::remove(e.path());
      }
    }
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(folder)) {
      before.push_back(e.path().filename().string() + ":" + test::ReadFileBytes(e.path()));
    }
    std::sort(before.begin(), before.end());

    EXPECT_EQ(Run("folder list " + Folder()), 1) << d.name;
    EXPECT_NE(err.find(d.told), std::string::npos) << d.name << ": " << err;
    EXPECT_EQ(Run("folder add " + Folder() + " " + Packet()), 1) << d.name;
    EXPECT_NE(err.find("Message base messed:"), std::string::npos) << d.name << ": " << err;
    EXPECT_NE(err.find(d.told), std::string::npos) << d.name << ": " << err;
    EXPECT_EQ(Run("folder check " + Folder()), 1) << d.name;

    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(folder)) {
      after.push_back(e.path().filename().string() + ":" + test::ReadFileBytes(e.path()));
    }
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << d.name;
  }
}

// Deleted indexes come back on the next list, also when the first try is
// read-only, and the rebuilt folder passes the check.
TEST_F(FolderTool, MissingIndexesAreRebuiltByList) {
  Unpack("VISION3.QWK");
  ASSERT_EQ(Run("folder add " + Folder() + " " + Packet()), 0) << err;
  ASSERT_EQ(Run("folder list " + Folder() + " --key subj"), 0) << err;
  const std::string before = out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".ndx") fs::remove(e.path());
  }
  ASSERT_EQ(Run("folder list " + Folder() + " --key subj"), 0) << err;
  EXPECT_EQ(out, before);
  EXPECT_EQ(Run("folder check " + Folder()), 0) << out;
}

// search on a folder: the same hits, at the same places, as on the packet
// the folder was filled from; the folder's hits come in the key's order.
TEST_F(FolderTool, SearchOnAFolderFindsWhatThePacketSearchFinds) {
  Unpack("VISION3.QWK");
  ASSERT_EQ(Run("folder add " + Folder() + " " + Packet()), 0) << err;
  const std::string fields =
      "[.[] | [.number, .where, (.offset | tostring), (.line // \"\")] | join(\"|\")] | "
      "join(\";\")";
  for (const char* text : {"welcome", "POST", "alice", "2610"}) {
    ASSERT_EQ(Run("search " + Packet() + " " + text + " --json"), 0) << err;
    test::WriteFileBytes(dir / "out", out);
    const std::string fromPacket = Jq(fields, dir / "out");
    ASSERT_EQ(Run("search " + Folder() + " " + text + " --json"), 0) << err;
    test::WriteFileBytes(dir / "out", out);
    EXPECT_EQ(Jq(fields, dir / "out"), fromPacket) << text;
    EXPECT_NE(fromPacket, "") << text;
  }
  ASSERT_EQ(Run("search " + Folder() + " welcome --case --json"), 0) << err;
  test::WriteFileBytes(dir / "out", out);
  EXPECT_EQ(Jq("length", dir / "out"), "0");
  // By subject, "Hello world" comes before "Welcome".
  ASSERT_EQ(Run("search " + Folder() + " e --key subj --json"), 0) << err;
  test::WriteFileBytes(dir / "out", out);
  EXPECT_EQ(Jq("[.[] | .subject] | join(\",\")", dir / "out"), "Hello world,Welcome");
  EXPECT_EQ(Run("search " + Folder() + " e --key nokey"), 2);
}

}  // namespace
}  // namespace tazlon
