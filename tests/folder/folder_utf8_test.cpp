// A current board's UTF-8 message in a folder: the record's UTF-8 bit set
// by archiving and kept by Pack, copying, and recovery from the .TZQ; the
// folder search matching its letters; the export writing it as UTF-8. A
// folder written before the bit existed reads exactly as it did.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/cp1252.h"
#include "folder/folder_archive.h"
#include "folder/folder_browse.h"
#include "folder/folder_check.h"
#include "folder/folder_import.h"
#include "folder/folder_ops.h"
#include "folder_fixture.h"
#include "packet/packet_reader.h"
#include "search/folder_search.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon::folder {
namespace {
namespace fs = std::filesystem;
using tazlon::test::ReadFileBytes;
using tazlon::test::WriteFileBytes;

constexpr const char* kLongSubject = "Noticias del Sysop: ¿qué tal? — ñandú";
// The header's 25 bytes end inside "é", as a board cuts them.
constexpr const char* kCutSubject = "Noticias del Sysop: ¿qu\xC3";
constexpr const char* kUtf8Body = "¿Qué tal? El ñandú corre.\nSegunda línea\n";
constexpr const char* kDosBody = "Un caf\x82 en la esquina\xE3";

std::vector<std::pair<FolderRecord, std::string>> Messages(const fs::path& dir,
                                                           Prompter& prompter) {
  return test::FolderMessages(dir, prompter);
}

// The subjects' numbers (header bytes 1-7, trimmed) of the messages found.
std::vector<std::string> Found(FolderHandle& h, std::string_view windowsText,
                               SearchOptions options = {}) {
  const SearchPattern pattern(windowsText, 2, options);
  std::vector<std::string> out;
  for (const FolderHit& hit :
       FolderFindAll(h, kFieldPtr, [&](std::string_view m, bool utf8, int&length) {
         return FindInStoredMessage(pattern, m, utf8, length);
       })) {
    std::string n = hit.message.substr(1, 7);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    out.push_back(n);
  }
  return out;
}

// A packet of one UTF-8 message (1) and one CP 437 message (2), archived
// into the folder "mail".
struct Utf8Folder {
  tazlon::test::TempDir tmp;
  fs::path dir = tmp / "mail";
  tazlon::test::ScriptedPrompter prompter;
  PacketTables tables;

  Utf8Folder() {
    tazlon::test::QwkPacketSpec p;
    tazlon::test::QwkMessageSpec utf8;
    utf8.number = "1";
    utf8.subject = kCutSubject;
    utf8.text = kUtf8Body;
    utf8.headers = {{"Utf8", "true"}, {"Subject", kLongSubject}};
    tazlon::test::QwkMessageSpec dos;
    dos.number = "2";
    dos.subject = "Caf\x82 de la esquina";
    dos.text = kDosBody;
    p.messages = {utf8, dos};
    test::ArchiveBuiltPacket(p, tmp / "packet", dir, tables, prompter);
    EXPECT_EQ(tables.MessageCount(), 2);
  }
};

TEST(FolderUtf8, ArchivingMarksTheUtf8MessageOnly) {
  Utf8Folder f;
  const auto m = Messages(f.dir, f.prompter);
  ASSERT_EQ(m.size(), 2u);
  // The low byte holds the message's flags as before; 0x0100 says UTF-8.
  EXPECT_EQ(m[0].first.status(), kArchivedFlag | kUtf8TextFlag);
  EXPECT_TRUE(m[0].first.utf8Text());
  EXPECT_EQ(m[1].first.status(), kArchivedFlag);
  EXPECT_FALSE(m[1].first.utf8Text());
  // The text as the board sent it, behind the whole subject.
  EXPECT_NE(m[0].second.find(std::string("Subject: ") + kLongSubject + "\n\n" + kUtf8Body),
            std::string::npos);
  EXPECT_TRUE(CheckFolder(FolderRecordPath(f.dir.string())).empty());
  EXPECT_TRUE(f.prompter.errors().empty());
}

TEST(FolderUtf8, SearchMatchesTheLettersOfAUtf8Message) {
  Utf8Folder f;
  auto h = FolderHandle::OpenRead(f.dir, f.prompter);
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* text;  // Windows set, as typed
    SearchOptions options;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"\xF1\x61nd\xFA", {}, {"1"}},                    // ñandú
      {"\xD1\x41ND\xDA", {}, {"1"}},                    // ÑANDÚ
      {"\xD1\x41ND\xDA", {.matchCase = true}, {}},      // ÑANDÚ, case kept
      {"noticias DEL sysop", {}, {"1"}},                // ASCII letters folded
      {"noticias DEL sysop", {.matchCase = true}, {}},  // not with Match case
      {"\xBFqu\xE9 tal? \x97", {}, {"1"}},              // ¿qué tal? —
      {"nandu", {.ignoreAccents = true}, {"1"}},        // without the accents
      {"l\xEDnea", {.wholeWord = true}, {"1"}},         // línea
      {"caf\xE9", {}, {"2"}},                           // the CP 437 message by its bytes
      {"corre", {}, {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Found(*h, c.text, c.options), c.found);
  }
  // The hit is given in bytes: the view highlights whole letters from it.
  const SearchPattern pattern("\xF1\x61nd\xFA", 2, {});
  const auto hits = FolderFindAll(*h, kFieldPtr, [&](std::string_view m, bool utf8, int& length) {
    return FindInStoredMessage(pattern, m, utf8, length);
  });
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0].inText());
  EXPECT_EQ(hits[0].message.substr(static_cast<std::size_t>(hits[0].offset),
                                   static_cast<std::size_t>(hits[0].length)),
            "ñandú");
}

TEST(FolderUtf8, PackCopyAndRecoveryKeepTheBit) {
  Utf8Folder f;
  const auto before = Messages(f.dir, f.prompter);
  ASSERT_EQ(before.size(), 2u);
  struct Step {
    const char* name;
    std::function<fs::path()> run;  // the folder that results
  };
  const Step steps[] = {
      {"pack",
       [&] {
         EXPECT_TRUE(PackFolder(f.dir, f.prompter).ok);
         return f.dir;
       }},
      {"copy to another folder",
       [&] {
         auto h = FolderHandle::Open(f.dir, CreateMode::kNever, f.prompter);
         EXPECT_NE(h, nullptr);
         f.prompter.Answer(tazlon::Answer::Yes);  // "Create new folder?"
         for (Move m = Move::kFirst; MoveInFolder(*h, kFieldPtr, m, f.prompter) == MoveResult::kOk;
              m = Move::kNext) {
           EXPECT_TRUE(CopyCurrentTo(*h, f.tmp / "copy", f.prompter));
         }
         return f.tmp / "copy";
       }},
      {"import of the folder's .TZQ",
       [&] {
         auto h = FolderHandle::Open(f.tmp / "recovered", CreateMode::kAlways, f.prompter);
         EXPECT_NE(h, nullptr);
         const ImportSummary s =
             ImportMessageFile(*h, f.dir / "mail.TZQ", ImportContext{}, f.prompter);
         EXPECT_EQ(s.imported, 2);
         return f.tmp / "recovered";
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const fs::path dir = step.run();
    const auto after = Messages(dir, f.prompter);
    ASSERT_EQ(after.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(after[i].first.utf8Text(), before[i].first.utf8Text()) << i;
      EXPECT_EQ(after[i].second, before[i].second) << i;
    }
    EXPECT_TRUE(CheckFolder(FolderRecordPath(dir.string())).empty());
  }
  EXPECT_TRUE(f.prompter.errors().empty());
}

TEST(FolderUtf8, ExportWritesUtf8AndSaysSo) {
  Utf8Folder f;
  auto h = FolderHandle::OpenRead(f.dir, f.prompter);
  ASSERT_NE(h, nullptr);
  const fs::path out = f.tmp / "out.txt";
  ASSERT_EQ(ExportFolder(*h, out, kFieldPtr, f.prompter), 2);
  const std::string text = ReadFileBytes(out);
  const std::size_t second = text.find(std::string(24, '-'), 1);
  ASSERT_NE(second, std::string::npos);
  const std::string utf8 = text.substr(0, second);
  const std::string dos = text.substr(second);
  // The header's subject without the letter it cut; the text in UTF-8 with
  // CR LF line ends; the whole of it UTF-8.
  EXPECT_NE(utf8.find(" Subj: Noticias del Sysop: \xC2\xBFqu  Date: "), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("  Number: 1      \r\n Text: UTF-8\r\n\r\nSubject: "), std::string::npos);
  EXPECT_NE(utf8.find("\r\n\r\n¿Qué tal? El ñandú corre.\r\nSegunda línea\r\n"), std::string::npos);
  EXPECT_TRUE(IsUtf8(utf8));
  // The CP 437 message as before: its bytes, no "Text:" line.
  EXPECT_NE(dos.find("  Number: 2      \r\n\r\nUn caf\x82 en la esquina\r\n"), std::string::npos);
  EXPECT_EQ(dos.find(" Text: "), std::string::npos);
}

TEST(FolderUtf8, SavAndReplyFilesTellUtf8TextByItsLetters) {
  struct Case {
    std::string text;
    bool utf8;
  };
  const Case cases[] = {
      {"", false},
      {"plain ASCII\xE3with a line end\xE3   ", false},
      {kDosBody, false},                         // CP 437 letters stand alone
      {"\xC9\xCD\xCD\xBB box \xBA\xE3", false},  // CP 437 box drawing
      {"\xC0\x80 overlong", false},
      {"caf\xC3\xA9\xE3with 0xE3 line ends\xE3", true},
      {kUtf8Body, true},
      {"kana \xE3\x81\x8B\xE3", true},                // 0xE3 starting a letter, then ending a line
      {"caf\xC3\xA9, cut: \xE2\x80", true},           // a letter the last block cut short
      {"caf\xC3\xA9 \x82", false},                    // one byte that is no UTF-8
      {std::string("caf\xC3\xA9\0\0   ", 10), true},  // the padding of the last block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LooksLikeUtf8Text(c.text), c.utf8);
  }
  // An OLX file whose text is UTF-8 goes in with the bit; one in CP 437 without.
  tazlon::test::TempDir tmp;
  tazlon::test::ScriptedPrompter prompter;
  auto sav = [](const std::string& text) {
    return std::string(
               "BBS: TESTBBS\r\nConf: 1, Main\r\nNumber: 5\r\nx\r\nPrivate: NO\r\n"
               "Read: YES\r\nDate: 2026-01-15 12:00\r\nFrom: ANA\r\nTo: ALL\r\n"
               "Subj: Hola\r\nx\r\n") +
           text + "\r\n|OLX$SOM|\r\n";
  };
  WriteFileBytes(tmp / "mail.SAV", sav("El ñandú corre.") + sav("Un caf\x82."));
  auto h = FolderHandle::Open(tmp / "sav", CreateMode::kAlways, prompter);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ImportSav(*h, tmp / "mail.SAV", ImportContext{}, prompter).imported, 2);
  ASSERT_TRUE(h->Close());
  const auto m = Messages(tmp / "sav", prompter);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(m[0].first.utf8Text());
  EXPECT_FALSE(m[1].first.utf8Text());
}

// A folder an earlier version wrote (tests/data/folder-old): no record has
// the bit, so its texts are bytes of the board's code page as they always
// were -- also the one whose bytes happen to read as UTF-8 ("\xC3\xA9",
// "├⌐" in CP 437). Reading it changes no byte of it.
TEST(FolderUtf8, AnOldFolderReadsAsBefore) {
  tazlon::test::TempDir tmp;
  tazlon::test::ScriptedPrompter prompter;
  const fs::path fixture = fs::path(TAZLON_TEST_DATA_DIR) / "folder-old";
  fs::copy(fixture / "oldbbs", tmp / "oldbbs", fs::copy_options::recursive);
  auto files = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(tmp / "oldbbs"))
      out.push_back(e.path().filename().string() + ":" + ReadFileBytes(e.path()));
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto before = files();
  for (const auto& [r, m] : Messages(tmp / "oldbbs", prompter)) EXPECT_FALSE(r.utf8Text());
  {
    auto h = FolderHandle::OpenRead(tmp / "oldbbs", prompter);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Found(*h, "caf\xE9 en"), std::vector<std::string>{"1"});
    EXPECT_EQ(Found(*h, "\xE9 fin"), std::vector<std::string>{});  // not read as UTF-8
    ASSERT_EQ(ExportFolder(*h, tmp / "out.txt", kFieldPtr, prompter), 2);
    EXPECT_EQ(ReadFileBytes(tmp / "out.txt"), ReadFileBytes(fixture / "export.txt"));
  }
  EXPECT_EQ(files(), before);
  EXPECT_TRUE(CheckFolder(FolderRecordPath((tmp / "oldbbs").string())).empty());
  EXPECT_TRUE(prompter.errors().empty());
}

}  // namespace
}  // namespace tazlon::folder
