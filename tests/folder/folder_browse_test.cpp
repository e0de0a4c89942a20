// Walking a folder as the browser does (each key, its ends, Locate, Delete,
// Copy to another folder), the folder search with the packet search's
// matching, and the way back from the export text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "folder/folder_archive.h"
#include "folder/folder_browse.h"
#include "folder/folder_check.h"
#include "folder/folder_import.h"
#include "folder/folder_ops.h"
#include "packet/packet_reader.h"
#include "search/folder_search.h"
#include "support/qwk_builder.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon::folder {
namespace {
namespace fs = std::filesystem;
using tazlon::test::QwkMessageSpec;

struct Mail {
  const char* subject;
  const char* from;
  const char* to;
  const char* date;  // MM-DD-YY
  std::string text;
};

// A folder "mail" holding `mails` in this order, open for writing.
struct Browsed {
  tazlon::test::TempDir tmp;
  fs::path save = tmp / "save";
  fs::path dir = save / "mail";
  tazlon::test::ScriptedPrompter prompter;
  std::unique_ptr<FolderHandle> h;

  explicit Browsed(const std::vector<Mail>& mails) {
    h = FolderHandle::Open(dir, CreateMode::kAlways, prompter);
    EXPECT_NE(h, nullptr);
    int n = 0;
    for (const Mail& m : mails) {
      QwkMessageSpec message;
      message.number = std::to_string(++n);
      message.subject = m.subject;
      message.from = m.from;
      message.to = m.to;
      message.date = m.date;
      message.text = m.text;
      const std::string bytes = tazlon::test::MessageBytes(message);
      FolderRecord r;
      FillRecordFromHeader(r, QwkHeader::FromBytes(bytes.data()), "Main Board");
      r.setText(kFieldKeyword, std::string("KW") + m.subject);
      r.setText(kFieldBbs, "TESTBBS");
      EXPECT_EQ(AppendMessage(*h, bytes, r, prompter), AppendResult::kOk);
    }
  }
  std::string Subject() const { return h->record().text(kFieldSubject).substr(0, 7); }
  std::string Walk(int key, Move first, Move then) {
    std::string out;
    MoveResult r = MoveInFolder(*h, key, first, prompter);
    while (r == MoveResult::kOk) {
      out += Subject().substr(0, 1);
      r = MoveInFolder(*h, key, then, prompter);
    }
    EXPECT_EQ(r, MoveResult::kPastEnd);
    return out;
  }
};

const std::vector<Mail> kMails = {
    {"delta  ", "Zed", "Ann", "03-01-99", "Fourth of the alphabet\xE3"},
    {"alpha  ", "Yul", "Bob", "01-02-26", "Greek letters, with ABC inside\xE3"},
    {"charlie", "Xan", "Cid", "12-31-98", "Nothing to see\xE3"},
    {"bravo  ", "Wim", "Dee", "06-15-25", "abc again, and caf\x82 for the accents\xE3"},
};

TEST(FolderBrowse, EachKeyWalksInItsOrderBothWays) {
  Browsed b(kMails);
  EXPECT_EQ(b.Walk(kFieldKeyword, Move::kFirst, Move::kNext), "abcd");
  EXPECT_EQ(b.Walk(kFieldSubject, Move::kLast, Move::kPrior), "dcba");
  EXPECT_EQ(b.Walk(kFieldFrom, Move::kFirst, Move::kNext), "bcad");
  EXPECT_EQ(b.Walk(kFieldTo, Move::kFirst, Move::kNext), "dacb");
  // Dates as "YYMMDD" text: 250615, 260102, 981231, 990301.
  EXPECT_EQ(b.Walk(kFieldDate, Move::kFirst, Move::kNext), "bacd");
  EXPECT_TRUE(b.prompter.errors().empty());
  EXPECT_EQ(KeyText(b.h->record(), kFieldPtr), "");
}

TEST(FolderBrowse, LocateLandsOnTheFirstKeyNotLessOrOnTheLast) {
  Browsed b(kMails);
  struct Case {
    const char* typed;
    const char* shown;
  };
  for (const Case& c : std::vector<Case>{{"", "alpha"},
                                         {"BRA", "bravo"},
                                         {"bz", "charlie"},
                                         {"charlie", "charlie"},
                                         {"zzz", "delta"}}) {
    ASSERT_TRUE(LocateInFolder(*b.h, kFieldSubject, c.typed, b.prompter)) << c.typed;
    EXPECT_EQ(b.Subject().substr(0, std::string(c.shown).size()), c.shown) << c.typed;
    // Next goes on from the message found.
    if (std::string(c.shown) == "bravo") {
      ASSERT_EQ(MoveInFolder(*b.h, kFieldSubject, Move::kNext, b.prompter), MoveResult::kOk);
      EXPECT_EQ(b.Subject(), "charlie");
    }
  }
  EXPECT_TRUE(b.prompter.errors().empty());
}

TEST(FolderBrowse, DeletingShowsTheNextAndKeepsTheEmptiedFolder) {
  Browsed b(kMails);
  ASSERT_EQ(MoveInFolder(*b.h, kFieldSubject, Move::kFirst, b.prompter), MoveResult::kOk);
  // "alpha" is second in the record list: "charlie" follows it there.
  ASSERT_EQ(DeleteCurrent(*b.h, kFieldSubject, b.prompter), DeleteResult::kDeleted);
  EXPECT_EQ(b.Subject(), "charlie");
  ASSERT_EQ(MoveInFolder(*b.h, kFieldSubject, Move::kNext, b.prompter), MoveResult::kOk);
  EXPECT_EQ(b.Subject().substr(0, 5), "delta");
  // The last of the list: the first comes next.
  ASSERT_EQ(MoveInFolder(*b.h, kFieldSubject, Move::kFirst, b.prompter), MoveResult::kOk);
  ASSERT_EQ(LocateInFolder(*b.h, kFieldSubject, "bravo", b.prompter), true);
  ASSERT_EQ(DeleteCurrent(*b.h, kFieldSubject, b.prompter), DeleteResult::kDeleted);
  EXPECT_EQ(b.Subject().substr(0, 5), "delta");
  ASSERT_EQ(DeleteCurrent(*b.h, kFieldSubject, b.prompter), DeleteResult::kDeleted);
  EXPECT_EQ(b.Subject(), "charlie");
  EXPECT_EQ(DeleteCurrent(*b.h, kFieldSubject, b.prompter), DeleteResult::kEmptied);
  EXPECT_EQ(MoveInFolder(*b.h, kFieldSubject, Move::kNext, b.prompter), MoveResult::kEmpty);
  EXPECT_EQ(b.prompter.errors(), std::vector<std::string>{"Message base is empty - mail"});
  ASSERT_TRUE(b.h->Close());
  EXPECT_TRUE(fs::exists(b.dir / "mail.TAZ"));
  EXPECT_TRUE(fs::exists(b.dir / "mail.TZQ"));
  EXPECT_EQ(CheckFolder(FolderRecordPath(b.dir.string()), true), std::vector<std::string>{});
  EXPECT_EQ(OpenFolderCount(), 0);
}

TEST(FolderBrowse, CopyToOtherKeepsEveryFieldButTheOffset) {
  Browsed b(kMails);
  ASSERT_TRUE(LocateInFolder(*b.h, kFieldSubject, "charlie", b.prompter));
  const FolderRecord source = b.h->record();
  std::string sourceMessage;
  ASSERT_TRUE(ReadFolderMessage(*b.h, source, sourceMessage));

  EXPECT_FALSE(CopyCurrentTo(*b.h, b.save / "MAIL", b.prompter));
  EXPECT_EQ(b.prompter.errors(), std::vector<std::string>{"Can't be the same folder!"});
  EXPECT_EQ(OpenFolderCount(), 1);

  b.prompter.Answer(Answer::Yes);  // "Create new folder?"
  ASSERT_TRUE(CopyCurrentTo(*b.h, b.save / "other", b.prompter));
  EXPECT_EQ(OpenFolderCount(), 1);
  auto other = FolderHandle::OpenRead(b.save / "other", b.prompter);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(MoveInFolder(*other, kFieldPtr, Move::kFirst, b.prompter), MoveResult::kOk);
  FolderRecord copied = other->record();
  std::string copiedMessage;
  ASSERT_TRUE(ReadFolderMessage(*other, copied, copiedMessage));
  EXPECT_EQ(copiedMessage, sourceMessage);
  EXPECT_EQ(copied.ptr(), 128);
  copied.setPtr(source.ptr());
  EXPECT_EQ(copied.bytes, source.bytes);
  other.reset();
  EXPECT_EQ(CheckFolder(FolderRecordPathOf(b.save, "other"), true), std::vector<std::string>{});
}

TEST(FolderSearch, FindsEachMatchOnceInKeyOrderAndSignalsTheEnd) {
  Browsed b(kMails);
  struct Case {
    const char* text;
    SearchOptions options;
    std::string subjects;  // first letters of the hits, in subject order
    bool inText;           // of the first hit
  };
  SearchOptions matchCase;
  matchCase.matchCase = true;
  SearchOptions word;
  word.wholeWord = true;
  SearchOptions accents;
  accents.ignoreAccents = true;
  const std::vector<Case> cases = {
      {"abc", {}, "ab", true},             // folded both ways
      {"ABC", matchCase, "a", true},       // the case must match
      {"Dee", {}, "b", false},             // only in the To field: no highlight
      {"letter", word, "", true},          // inside "letters": no whole word
      {"cafe", accents, "b", true},        // CP 437 0x82 is "é"
      {"not there at all", {}, "", true},  // nothing
  };
  for (const Case& c : cases) {
    const SearchPattern pattern(c.text, kCp437, c.options);
    const MessageMatcher match = [&pattern](std::string_view m) {
      return FindInStoredMessage(pattern, m);
    };
    FolderSearch search;
    std::string found;
    FolderHit hit;
    int percent = 0;
    bool restart = true;
    for (FindResult r; (r = search.Next(*b.h, kFieldSubject, restart, match, hit, b.prompter,
                                        [&percent](int p) { percent = p; })) == FindResult::kFound;
         restart = false) {
      if (found.empty()) {
        EXPECT_EQ(hit.inText(), c.inText) << c.text;
      }
      // The hit is the current record, in the record buffer.
      EXPECT_EQ(hit.position, CurrentPosition(*b.h));
      EXPECT_EQ(b.h->record().bytes, hit.record.bytes);
      found += hit.record.text(kFieldSubject).substr(0, 1);
      ASSERT_LT(found.size(), 5u);
    }
    EXPECT_EQ(found, c.subjects) << c.text;
    EXPECT_TRUE(search.finished());
    EXPECT_EQ(percent, 100);
    const auto all = FolderFindAll(*b.h, kFieldSubject, match);
    std::string allFound;
    for (const FolderHit& h : all) allFound += h.record.text(kFieldSubject).substr(0, 1);
    EXPECT_EQ(allFound, c.subjects) << c.text;
  }
  EXPECT_TRUE(b.prompter.errors().empty());
}

TEST(FolderSearch, SkipsSoundPartsAndDamagedRecordsAndCountsProgressRight) {
  std::vector<Mail> mails;
  for (int i = 0; i < 40; ++i) {
    mails.push_back({"filler ", "A", "B", "01-01-26", "plain words only\xE3"});
  }
  mails[5].text = "a voice follows\xE3[TALK]\x1B[8mneedle coded as text\xE3";
  mails[39].text = "the needle is here\xE3";
  Browsed b(mails);
  // A record whose length runs past the text file: passed over.
  ASSERT_EQ(MoveInFolder(*b.h, kFieldPtr, Move::kFirst, b.prompter), MoveResult::kOk);
  FolderRecord damaged = b.h->record();
  damaged.setLength(40000);
  ASSERT_EQ(BaseReplace(b.h->base(), damaged.bytes.data()), 0);

  const SearchPattern pattern("needle", kCp437, {});
  std::vector<int> progress;
  FolderSearch search;
  FolderHit hit;
  ASSERT_EQ(search.Next(
                *b.h, kFieldPtr, true,
                [&pattern](std::string_view m) { return FindInStoredMessage(pattern, m); }, hit,
                b.prompter, [&progress](int p) { progress.push_back(p); }),
            FindResult::kFound);
  EXPECT_EQ(hit.order, 39u);
  EXPECT_TRUE(hit.inText());
  EXPECT_EQ(hit.message.substr(static_cast<std::size_t>(hit.offset), 6), "needle");
  // The match in the last record is also the end of the folder.
  EXPECT_TRUE(search.finished());
  // 0 at the start, then every 8 records searched x 99 / 40 + 1, rising.
  ASSERT_GE(progress.size(), 5u);
  EXPECT_EQ(progress[0], 0);
  EXPECT_EQ(progress[1], 7 * 99 / 40 + 1);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  int damagedCount = 0;
  EXPECT_EQ(
      FolderFindAll(
          *b.h, kFieldPtr,
          [&pattern](std::string_view m) { return FindInStoredMessage(pattern, m); }, &damagedCount)
          .size(),
      1u);
  EXPECT_EQ(damagedCount, 1);
}

// The export text is a text for reading: it has no block counts, no
// conference numbers, no status and no keyword, and its text stops at the
// first zero byte, so no import reads it back. What goes back into a folder
// is the folder's own message file: a folder whose messages come back from
// it exports the very same text.
TEST(FolderRoundTrip, TheTextFileImportedBackExportsTheSameText) {
  tazlon::test::TempDir tmp;
  tazlon::test::ScriptedPrompter prompter;
  tazlon::test::QwkPacketSpec p;
  p.conferences = {{0, "Main Board"}, {7, "Programming"}};
  for (int i = 0; i < 6; ++i) {
    QwkMessageSpec m;
    m.conference = static_cast<uint16_t>(i % 2 ? 7 : 0);
    m.number = std::to_string(100 + i);
    m.subject = "Round trip " + std::to_string(i);
    m.date = "0" + std::to_string(1 + i) + "-1" + std::to_string(i) + "-26";
    m.text = std::string(40 + i * 150, static_cast<char>('a' + i)) +
             "\xE3"
             "caf\x82\xE3";
    p.messages.push_back(m);
  }
  fs::create_directories(tmp / "packet");
  p.WriteTo(tmp / "packet");
  PacketTables tables;
  ReadOptions read;
  read.workDir = tmp / "packet";
  ASSERT_EQ(ReadPacket(tables, read, prompter), 1);
  {
    auto a = FolderHandle::Open(tmp / "a", CreateMode::kAlways, prompter);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(ArchivePacket(*a, tables, "", prompter).archived, 6);
    ASSERT_EQ(ExportFolder(*a, tmp / "a.txt", kFieldPtr, prompter), 6);
  }
  // The export text itself is no message file: nothing goes in, nothing is lost.
  ImportContext context;
  context.bbsId = tables.facts.bbsId;
  context.tables = &tables;
  {
    auto b = FolderHandle::Open(tmp / "b", CreateMode::kAlways, prompter);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ImportMessageFile(*b, tmp / "a.txt", context, prompter).imported, 0);
    EXPECT_EQ(BaseRecordCount(b->base()), 0u);
    const ImportSummary s = ImportMessageFile(*b, tmp / "a" / "a.TZQ", context, prompter);
    EXPECT_EQ(s.imported, 6) << s.Text();
    EXPECT_EQ(s.skipped, 0) << s.Text();
    ASSERT_EQ(ExportFolder(*b, tmp / "b.txt", kFieldPtr, prompter), 6);
  }
  const std::string exported = tazlon::test::ReadFileBytes(tmp / "a.txt");
  EXPECT_EQ(tazlon::test::ReadFileBytes(tmp / "b.txt"), exported);
  EXPECT_NE(exported.find("Programming - " + tables.facts.bbsId), std::string::npos);
  EXPECT_EQ(tazlon::test::ReadFileBytes(tmp / "b" / "b.TZQ").substr(128),
            tazlon::test::ReadFileBytes(tmp / "a" / "a.TZQ").substr(128));
  EXPECT_EQ(CheckFolder(FolderRecordPathOf(tmp.path(), "b"), true), std::vector<std::string>{});
  EXPECT_EQ(OpenFolderCount(), 0);
}

}  // namespace
}  // namespace tazlon::folder
