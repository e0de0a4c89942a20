// UnzipArchive on archives built byte by byte: the archive-level rules, the
// member screening, the name rule and the safety limits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/busy.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "unzip_archive_builder.h"
#include "zip/unzip.h"

namespace tazlon {
namespace {

namespace fs = std::filesystem;
using test::BuildZip;
using test::ZipLayout;
using test::ZipMember;

constexpr const char* kWarningText = "Warning: ZIP file CRC error";
constexpr const char* kCorruptText = ".ZIP file corrupted !";

// One extraction into a fresh work directory, with every box recorded.
struct Extraction {
  test::TempDir dir;
  fs::path work;
  test::ScriptedPrompter prompter;
  ZipResult result = ZipResult::kOk;

  Extraction() : work(dir / "work") { fs::create_directory(work); }

  ZipResult Unzip(const std::string& archiveBytes) {
    test::WriteFileBytes(dir / "packet.zip", archiveBytes);
    result = UnzipArchive(dir / "packet.zip", work, prompter);
    return result;
  }
  std::string File(const std::string& name) const { return test::ReadFileBytes(work / name); }
  bool Has(const std::string& name) const { return fs::exists(fs::symlink_status(work / name)); }
  int Count() const { return static_cast<int>(std::distance(fs::directory_iterator(work), {})); }
  std::vector<std::string> Notices() const {
    std::vector<std::string> out;
    for (const auto& b : prompter.boxes())
      if (b.caption == "zip/unzip") out.push_back(b.text);
    return out;
  }
};

template <typename F>
ZipLayout With(F change) {
  ZipLayout layout;
  change(layout);
  return layout;
}

ZipMember Stored(std::string name, std::string data) {
  ZipMember m;
  m.name = std::move(name);
  m.data = std::move(data);
  return m;
}

TEST(UnzipArchive, ExtractsStoredAndDeflatedMembers) {
  ZipMember deflated = Stored("MESSAGES.DAT", std::string(3000, 'x') + "end");
  deflated.method = 8;
  deflated.packed = test::DeflateStored(deflated.data);
  Extraction run;
  EXPECT_EQ(run.Unzip(BuildZip({Stored("CONTROL.DAT", "BBS\r\n"), deflated})), ZipResult::kOk);
  EXPECT_EQ(run.File("CONTROL.DAT"), "BBS\r\n");
  EXPECT_EQ(run.File("MESSAGES.DAT"), deflated.data);
  EXPECT_TRUE(run.prompter.boxes().empty());
  EXPECT_GT(run.prompter.pumps(), 0);
}

TEST(UnzipArchive, TooShortOrNoEndRecordIsCorrupted) {
  for (std::size_t size : {63u, 64u, 9000u, 80000u}) {
    Extraction run;
    EXPECT_EQ(run.Unzip(std::string(size, 'A')), ZipResult::kCorrupt) << size;
    EXPECT_EQ(run.prompter.errors(), std::vector<std::string>{kCorruptText});
  }
}

TEST(UnzipArchive, MissingArchive) {
  test::TempDir dir;
  test::ScriptedPrompter prompter;
  EXPECT_EQ(UnzipArchive(dir / "none.zip", dir.path(), prompter), ZipResult::kNoArchive);
  EXPECT_EQ(prompter.errors(), std::vector<std::string>{"Can't find zipfile to open"});
}

TEST(UnzipArchive, EmptyArchiveIsAWarning) {
  ZipLayout layout;
  layout.comment = std::string(50, 'c');  // at least 64 bytes in all
  Extraction run;
  EXPECT_EQ(run.Unzip(BuildZip({}, layout)), ZipResult::kWarning);
  EXPECT_EQ(run.prompter.errors(), std::vector<std::string>{kWarningText});
}

TEST(UnzipArchive, EndRecordFoundAcrossBlocksAndBehindAComment) {
  // Members and comments that put the end record's signature across an
  // 8192-byte block boundary, seen from the end of the file.
  for (std::size_t comment : {0u, 1u, 2u, 3u, 4u, 8170u, 8171u, 8172u, 8173u, 20000u, 65535u}) {
    ZipLayout layout;
    layout.comment = std::string(comment, 'c');
    Extraction run;
    EXPECT_EQ(run.Unzip(BuildZip({Stored("A.TXT", std::string(9000, 'a'))}, layout)),
              ZipResult::kOk)
        << comment;
    EXPECT_EQ(run.File("A.TXT"), std::string(9000, 'a'));
  }
  // Archives whose last block holds only one, two or three bytes.
  const std::size_t bare = BuildZip({Stored("A.TXT", std::string(9000, 'a'))}).size();
  for (std::size_t length : {16385u, 16386u, 16387u, 24577u}) {
    ZipLayout layout;
    layout.comment = std::string(length - bare, 'c');
    Extraction run;
    EXPECT_EQ(run.Unzip(BuildZip({Stored("A.TXT", std::string(9000, 'a'))}, layout)),
              ZipResult::kOk)
        << length;
    EXPECT_EQ(fs::file_size(run.dir / "packet.zip"), length);
  }
}

TEST(UnzipArchive, EndRecordCutShortIsUnexpectedEof) {
  std::string zip = BuildZip({Stored("A.TXT", std::string(100, 'a'))});
  Extraction run;
  EXPECT_EQ(run.Unzip(zip.substr(0, zip.size() - 4)), ZipResult::kUnexpectedEof);
  EXPECT_EQ(run.prompter.errors(), std::vector<std::string>{"Unexpected EOF in .ZIP file"});
}

TEST(UnzipArchive, PathsAreFlattenedAndTheLaterMemberWins) {
  Extraction run;
  EXPECT_EQ(
      run.Unzip(BuildZip({Stored("dir/sub/file.txt", "first"), Stored("other\\file.txt", "second"),
                          Stored("../../up.txt", "up")})),
      ZipResult::kOk);
  EXPECT_EQ(run.File("file.txt"), "second");
  EXPECT_EQ(run.File("up.txt"), "up");
  EXPECT_EQ(run.Count(), 2);
  EXPECT_FALSE(fs::exists(run.dir / "up.txt"));
}

TEST(UnzipArchive, MemberScreening) {
  ZipMember encrypted = Stored("SECRET.DAT", "xx");
  encrypted.flags = 1;
  ZipMember newer = Stored("NEWER.DAT", "xx");
  newer.versionNeeded = 25;
  ZipMember method7 = Stored("TOKEN.DAT", "xx");
  method7.method = 7;
  ZipMember method9 = Stored("DEFL64.DAT", "xx");
  method9.method = 9;
  Extraction run;
  EXPECT_EQ(run.Unzip(BuildZip({encrypted, newer, method7, method9, Stored("OK.DAT", "ok")})),
            ZipResult::kWarning);
  EXPECT_EQ(run.Notices(), (std::vector<std::string>{
                               "Need version 2,5 to extract file NEWER.DAT",
                               "Unsupported. compression 7 \nFile: TOKEN.DAT",
                               "Unknow Compression Method",
                               "Unsupported. compression 9 \nFile: DEFL64.DAT",
                           }));
  EXPECT_EQ(run.prompter.errors(), std::vector<std::string>{kWarningText});
  EXPECT_EQ(run.File("OK.DAT"), "ok");
  EXPECT_EQ(run.Count(), 1);
  for (const auto& b : run.prompter.boxes()) {
    if (b.caption == "zip/unzip") {
      EXPECT_EQ(b.icon, Icon::Information);
    }
  }
}

TEST(UnzipArchive, EncryptedMemberAloneIsASilentWarning) {
  ZipMember encrypted = Stored("SECRET.DAT", "xx");
  encrypted.flags = 1;
  Extraction run;
  EXPECT_EQ(run.Unzip(BuildZip({encrypted, Stored("PAD.DAT", std::string(40, ' '))})),
            ZipResult::kWarning);
  EXPECT_EQ(run.prompter.texts(), std::vector<std::string>{kWarningText});
}

TEST(UnzipArchive, BadCrcKeepsTheFileAndWarns) {
  // The name is padded to 22 letters, also when a letter takes two bytes.
  const struct {
    const char* stored;  // CP 437
    const char* file;    // UTF-8
    const char* shown;
  } cases[] = {
      {"DAMAGED.TXT", "DAMAGED.TXT", "DAMAGED.TXT           "},
      {"DAMAG\x90.TXT", "DAMAG\u00C9.TXT", "DAMAG\u00C9.TXT            "},
  };
  for (const auto& c : cases) {
    ZipMember m = Stored(c.stored, "hello world");
    m.crc = 0x12345678;
    Extraction run;
    EXPECT_EQ(run.Unzip(BuildZip({m})), ZipResult::kWarning);
    EXPECT_EQ(run.File(c.file), "hello world");
    char expected[128];
    std::snprintf(expected, sizeof expected, "File: %s\nBad CRC %08lx (Exp: %08lx)\n", c.shown,
                  static_cast<unsigned long>(Crc32(std::string_view("hello world"))), 0x12345678ul);
    EXPECT_EQ(run.Notices(), std::vector<std::string>{expected}) << c.file;
    EXPECT_EQ(run.prompter.errors(), std::vector<std::string>{kWarningText});
  }
}

TEST(UnzipArchive, HundredMembersInTwoBatches) {
  std::vector<ZipMember> members;
  for (int i = 0; i < 100; ++i)
    members.push_back(Stored("M" + std::to_string(i) + ".TXT", "member " + std::to_string(i)));
  Extraction run;
  EXPECT_EQ(run.Unzip(BuildZip(members)), ZipResult::kOk);
  EXPECT_EQ(run.Count(), 100);
  EXPECT_EQ(run.File("M0.TXT"), "member 0");
  EXPECT_EQ(run.File("M63.TXT"), "member 63");
  EXPECT_EQ(run.File("M64.TXT"), "member 64");
  EXPECT_EQ(run.File("M99.TXT"), "member 99");
}

TEST(UnzipArchive, SelfExtractingStubMovesEveryOffset) {
  ZipLayout layout;
  layout.prefix = "MZ" + std::string(20000, '\x90');
  Extraction run;
  EXPECT_EQ(run.Unzip(BuildZip({Stored("A.TXT", "alpha"), Stored("B.TXT", "beta")}, layout)),
            ZipResult::kOk);
  EXPECT_EQ(run.File("A.TXT"), "alpha");
  EXPECT_EQ(run.File("B.TXT"), "beta");
}

TEST(UnzipArchive, OffsetRules) {
  struct Case {
    const char* what;
    ZipLayout layout;
    ZipResult result;
    bool extracted;
  } cases[] = {
      // The directory offset says 0 although data lie before the directory.
      {"lost beginning", With([](ZipLayout& l) { l.dirOffset = 0; }), ZipResult::kFormatError,
       true},
      // Offsets that point past the directory: extra bytes negative.
      {"missing bytes", With([](ZipLayout& l) { l.dirOffset = 5000; }), ZipResult::kSevereError,
       false},
      // Bytes between directory and end record: the extra-bytes guess fails,
      // the real offsets work.
      {"gap before end", With([](ZipLayout& l) { l.afterDirectory = "gggggggggg"; }),
       ZipResult::kFormatError, true},
      {"second disk of two", With([](ZipLayout& l) { l.thisDisk = l.dirDisk = 1; }),
       ZipResult::kWarning, true},
      {"part of a set", With([](ZipLayout& l) { l.thisDisk = 2; }), ZipResult::kMultiPart, false},
  };
  for (const auto& c : cases) {
    Extraction run;
    EXPECT_EQ(run.Unzip(BuildZip({Stored("A.TXT", std::string(100, 'a'))}, c.layout)), c.result)
        << c.what;
    EXPECT_EQ(run.Has("A.TXT"), c.extracted) << c.what;
  }
  Extraction part;
  part.Unzip(BuildZip({Stored("A.TXT", std::string(100, 'a'))},
                      With([](ZipLayout& l) { l.thisDisk = 2; })));
  EXPECT_EQ(part.prompter.errors(), std::vector<std::string>{"No files found to extract"});
}

TEST(UnzipArchive, DirectoryLongerThanTheEndRecordSays) {
  ZipLayout layout;
  layout.entries = 1;
  Extraction run;
  EXPECT_EQ(
      run.Unzip(BuildZip({Stored("A.TXT", std::string(50, 'a')), Stored("B.TXT", "b")}, layout)),
      ZipResult::kWarning);
  EXPECT_EQ(run.prompter.errors(), (std::vector<std::string>{kCorruptText, kWarningText}));
  EXPECT_TRUE(run.Has("A.TXT"));
}

TEST(UnzipArchive, BrokenLocalHeaderSkipsOnlyThatMember) {
  ZipMember broken = Stored("BROKEN.TXT", "b");
  broken.breakLocalSignature = true;
  Extraction run;
  EXPECT_EQ(run.Unzip(BuildZip({broken, Stored("GOOD.TXT", std::string(80, 'g'))})),
            ZipResult::kSevereError);
  EXPECT_FALSE(run.Has("BROKEN.TXT"));
  EXPECT_TRUE(run.Has("GOOD.TXT"));
  EXPECT_EQ(run.prompter.errors(), std::vector<std::string>{"Severe error in .ZIP file"});
}

TEST(UnzipArchive, UnsafeNamesAreRefused) {
  const std::string names[] = {"",
                               ".",
                               "..",
                               "dir/..",
                               "dir/",
                               "a\\",
                               "dir/.",
                               std::string("a\0b", 3),
                               std::string("CONTROL.DAT\0../../x6", 20),
                               std::string(64, 'n')};
  for (const auto& name : names) {
    Extraction run;
    EXPECT_EQ(run.Unzip(BuildZip({Stored(name, "x"), Stored("OK.TXT", std::string(60, 'o'))})),
              ZipResult::kWarning)
        << name;
    EXPECT_EQ(run.Notices().size(), 1u) << name;
    EXPECT_EQ(run.Count(), 1) << name;
    EXPECT_EQ(fs::directory_iterator(run.dir.path())->path().filename(), "packet.zip");
  }
  // A safe central name does not let an unsafe local one through.
  ZipMember m = Stored("GOOD.TXT", "x");
  m.localName = "../..";
  Extraction run;
  EXPECT_EQ(run.Unzip(BuildZip({m, Stored("PAD.TXT", std::string(60, 'p'))})), ZipResult::kWarning);
  EXPECT_EQ(run.Count(), 1);
}

// Names from DOS are in code page 437; the files get them in UTF-8. Names
// flagged UTF-8 (bit 11) and plain ASCII ones stay byte for byte.
TEST(UnzipArchive, DosNamesBecomeUtf8) {
  const std::string gammaUtf8 = "\xCE\x93\xC3\x91\xC3\x9F\xCE\x93.txt";  // "ΓÑßΓ.txt"
  const struct {
    std::string stored;
    std::uint16_t flags;
    std::string file;
  } cases[] = {
      {"\xE2\xA5\xE1\xE2.txt", 0, gammaUtf8},
      {"dir\\\x80TE.TXT", 0, "\xC3\x87TE.TXT"},
      {"\xFF\xB0.DAT", 0, "\xC2\xA0\xE2\x96\x91.DAT"},
      {gammaUtf8, 0x0800, gammaUtf8},
      {"CONTROL.DAT", 0, "CONTROL.DAT"},
      {"Messages.Dat", 0x0800, "Messages.Dat"},
  };
  for (const auto& c : cases) {
    ZipMember m = Stored(c.stored, "data");
    m.flags = c.flags;
    Extraction run;
    EXPECT_EQ(run.Unzip(BuildZip({m, Stored("PAD.TXT", std::string(60, 'p'))})), ZipResult::kOk)
        << c.file;
    EXPECT_EQ(run.File(c.file), "data") << c.file;
    EXPECT_EQ(run.Count(), 2) << c.file;
  }
  // Notices show the name as the file gets it, in a UTF-8 box; a flagged
  // name that is not UTF-8 shows "?" for the bytes that are not.
  const struct {
    std::string stored;
    std::uint16_t flags;
    std::string shown;
  } notices[] = {
      {"\x80X.TXT", 0, "File: \xC3\x87X.TXT "},
      {"\xC3X\xFF.TXT", 0x0800, "File: ?X?.TXT "},
  };
  for (const auto& c : notices) {
    ZipMember damaged = Stored(c.stored, "data");
    damaged.flags = c.flags;
    damaged.crc = 1;
    Extraction run;
    EXPECT_EQ(run.Unzip(BuildZip({damaged, Stored("PAD.TXT", std::string(60, 'p'))})),
              ZipResult::kWarning);
    ASSERT_EQ(run.Notices().size(), 1u);
    EXPECT_EQ(run.Notices()[0].rfind(c.shown, 0), 0u) << run.Notices()[0];
    for (const Box& box : run.prompter.boxes()) EXPECT_EQ(box.utf8, box.caption == "zip/unzip");
  }
}

// Archives made to unpack far more than they hold: members whose data
// overlap (the same bytes unpacked again and again), data running into the
// directory, members adding up to more than a packet. Each is refused before
// anything is written, or the walk stops at the member found overlapping.
TEST(UnzipArchive, ArchivesThatWouldUnpackTooMuchAreRefused) {
  // 400 directory entries over one local header of 258 KB of zeros.
  auto sharedHeader = [] {
    ZipMember bomb = Stored("BOMB.DAT", std::string());
    bomb.method = 8;
    bomb.packed = test::DeflateZeroRun(1000);
    bomb.size = 1 + 258 * 1000;
    bomb.crc = Crc32(std::string(*bomb.size, '\0'));
    std::vector<ZipMember> members{bomb};
    for (int i = 1; i < 400; ++i) {
      ZipMember again = bomb;
      again.name = "B" + std::to_string(i) + ".DAT";
      again.sameLocalAs = 0;
      members.push_back(again);
    }
    return BuildZip(members);
  };
  // 50 stored members, each declaring the rest of the members as its data.
  auto runOver = [] {
    std::vector<ZipMember> members;
    const std::uint32_t record = 30 + 7 + 100;
    for (std::uint32_t k = 0; k < 50; ++k) {
      ZipMember m = Stored("M" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".DAT",
                           std::string(100, 'm'));
      m.packedSize = m.size = 50 * record - (k * record + 37);
      members.push_back(m);
    }
    return BuildZip(members);
  };
  auto intoDirectory = [] {
    ZipMember m = Stored("A.TXT", std::string(100, 'a'));
    m.packedSize = m.size = 110;
    return BuildZip({m});
  };
  auto tooLarge = [] {
    std::vector<ZipMember> members;
    for (const char* name : {"BIG1.DAT", "BIG2.DAT"}) {
      ZipMember m = Stored(name, std::string());
      m.method = 8;
      m.packed = test::DeflateZeroRun(1);
      m.size = 600000000;
      members.push_back(m);
    }
    return BuildZip(members);
  };
  // Only the local header's size reaches into the next member.
  auto lateOverlap = [] {
    ZipMember a = Stored("A.TXT", std::string(100, 'a'));
    a.localPackedSize = 140;
    return BuildZip({a, Stored("B.TXT", std::string(100, 'b'))});
  };
  const struct {
    const char* what;
    std::string archive;
    std::string notice;
  } cases[] = {
      {"shared header", sharedHeader(),
       "File: BOMB.DAT\nOverlaps another member or the directory, nothing extracted"},
      {"run over", runOver(),
       "File: M00.DAT\nOverlaps another member or the directory, nothing extracted"},
      {"into directory", intoDirectory(),
       "File: A.TXT\nOverlaps another member or the directory, nothing extracted"},
      {"too large", tooLarge(),
       "Members would unpack to 1200000000 bytes, more than a packet holds (1073741824): "
       "nothing extracted"},
      {"late overlap", lateOverlap(),
       "File: A.TXT\nOverlaps another member or the directory, extraction stopped"},
  };
  for (const auto& c : cases) {
    Extraction run;
    EXPECT_EQ(run.Unzip(c.archive), ZipResult::kFormatError) << c.what;
    EXPECT_EQ(run.Notices(), std::vector<std::string>{c.notice}) << c.what;
    EXPECT_EQ(run.prompter.errors(), std::vector<std::string>{"Error in .ZIP file"}) << c.what;
    EXPECT_EQ(run.Count(), 0) << c.what;
  }
}

TEST(UnzipArchive, LinksInTheWorkDirectoryAreNotFollowed) {
  Extraction run;
  const fs::path outside = run.dir / "outside.txt";
  test::WriteFileBytes(outside, "keep me");
  fs::create_symlink(outside, run.work / "CONTROL.DAT");
  fs::create_symlink(run.dir / "nowhere.txt", run.work / "DANGLING.DAT");
  fs::create_hard_link(outside, run.work / "HARD.DAT");
  EXPECT_EQ(run.Unzip(BuildZip({Stored("CONTROL.DAT", "new"), Stored("DANGLING.DAT", "new"),
                                Stored("HARD.DAT", "new")})),
            ZipResult::kOk);
  EXPECT_EQ(test::ReadFileBytes(outside), "keep me");
  EXPECT_FALSE(fs::exists(run.dir / "nowhere.txt"));
  for (const char* name : {"CONTROL.DAT", "DANGLING.DAT", "HARD.DAT"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run.work / name))) << name;
    EXPECT_EQ(run.File(name), "new") << name;
  }
}

TEST(UnzipArchive, OutputNeverExceedsTheDeclaredSize) {
  ZipMember stored = Stored("STORED.BIN", std::string(100000, 's'));
  stored.size = 1000;
  ZipMember bomb = Stored("BOMB.BIN", std::string());
  bomb.method = 8;
  bomb.packed = test::DeflateZeroRun(40000);  // about 10 MB of zeros from 65 KB
  bomb.size = 5000;
  bomb.crc = 0;
  for (const ZipMember& m : {stored, bomb}) {
    Extraction run;
    EXPECT_EQ(run.Unzip(BuildZip({m})), ZipResult::kFormatError) << m.name;
    EXPECT_EQ(fs::file_size(run.work / m.name), *m.size) << m.name;
    ASSERT_FALSE(run.Notices().empty());
    EXPECT_EQ(run.Notices()[0].rfind("File: " + m.name + "\n", 0), 0u) << run.Notices()[0];
  }
}

TEST(UnzipArchive, DamagedDeflateDataIsReported) {
  ZipMember m = Stored("BAD.DAT", "payload");
  m.method = 8;
  m.packed = std::string("\x07\xFF\xFF\xFF\xFF", 5);  // block type 3 does not exist
  Extraction run;
  EXPECT_EQ(run.Unzip(BuildZip({m, Stored("PAD.TXT", std::string(40, 'p'))})),
            ZipResult::kFormatError);
  ASSERT_FALSE(run.Notices().empty());
  EXPECT_EQ(run.Notices()[0], "invalid data for explode format");
  EXPECT_EQ(run.prompter.errors(), std::vector<std::string>{"Error in .ZIP file"});
  EXPECT_EQ(run.File("PAD.TXT"), std::string(40, 'p'));
}

TEST(UnzipArchive, SizesAfterTheDataComeFromTheDirectory) {
  ZipMember m = Stored("LATE.TXT", "sizes follow the data");
  m.flags = 8;
  Extraction run;
  EXPECT_EQ(run.Unzip(BuildZip({m, Stored("PAD.TXT", std::string(40, 'p'))})), ZipResult::kOk);
  EXPECT_EQ(run.File("LATE.TXT"), "sizes follow the data");
}

TEST(UnzipArchive, DateTimeAndReadOnlyAttribute) {
  ZipMember m = Stored("RO.TXT", "read only");
  m.externalAttributes = 0x21;
  m.dosDate = (45 << 9) | (3 << 5) | 15;    // 2025-03-15
  m.dosTime = (13 << 11) | (45 << 5) | 10;  // 13:45:20
  Extraction run;
  EXPECT_EQ(run.Unzip(BuildZip({m, Stored("PAD.TXT", std::string(40, 'p'))})), ZipResult::kOk);
  struct stat st;
  ASSERT_EQ(::stat((run.work / "RO.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  std::tm tm = *std::localtime(&st.st_mtime);
  EXPECT_EQ(tm.tm_year, 125);
  EXPECT_EQ(tm.tm_mon, 2);
  EXPECT_EQ(tm.tm_mday, 15);
  EXPECT_EQ(tm.tm_hour, 13);
  EXPECT_EQ(tm.tm_min, 45);
  EXPECT_EQ(tm.tm_sec, 20);
  // A second run overwrites the read-only file without asking.
  EXPECT_EQ(run.Unzip(BuildZip({m, Stored("PAD.TXT", std::string(40, 'p'))})), ZipResult::kOk);
}

TEST(UnzipArchive, OutputCreationFailure) {
  Extraction run;
  fs::create_directory(run.work / "A.TXT");  // a directory stands where the file should go
  EXPECT_EQ(run.Unzip(BuildZip({Stored("A.TXT", "a"), Stored("B.TXT", std::string(60, 'b'))})),
            ZipResult::kCreateOutput);
  EXPECT_TRUE(run.Has("B.TXT"));
  EXPECT_EQ(run.prompter.errors(), std::vector<std::string>{"Can't create output file"});
}

// Archives the fuzzer found faults with (tests/zip/fuzz-regressions): each
// must come back with a result, which an address-sanitised build checks most.
TEST(UnzipArchive, FuzzRegressionsEndCleanly) {
  const fs::path dir = fs::path(TAZLON_SOURCE_DIR) / "tests" / "zip" / "fuzz-regressions";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    Extraction run;
    const ZipResult r = run.Unzip(test::ReadFileBytes(entry.path()));
    EXPECT_TRUE(r == ZipResult::kOk || !run.prompter.errors().empty());
    ++count;
  }
  EXPECT_GE(count, 1);
}

// tazlon-tool unzip: the same extraction, every box printed as "caption: text",
// the result code as the exit status.
TEST(UnzipTool, PrintsEveryBoxAndExitsWithTheResult) {
  const std::string tool = TAZLON_TOOL;
  ASSERT_TRUE(fs::exists(tool)) << "tazlon-tool is not built";
  ZipMember method7 = Stored("TOKEN.DAT", "xx");
  method7.method = 7;
  Extraction run;
  test::WriteFileBytes(run.dir / "packet.zip",
                       BuildZip({method7, Stored("dir/CONTROL.DAT", "BBS\r\n")}));
  const fs::path out = run.dir / "out.txt";
  auto unzip = [&](const fs::path& archive) {
    return test::RunCommand("'" + tool + "' unzip '" + archive.string() + "' '" +
                            run.work.string() + "' >'" + out.string() + "' 2>&1");
  };
  EXPECT_EQ(unzip(run.dir / "packet.zip"), 1);
  EXPECT_EQ(run.File("CONTROL.DAT"), "BBS\r\n");
  EXPECT_EQ(test::ReadFileBytes(out),
            "zip/unzip: Unsupported. compression 7 \nFile: TOKEN.DAT\n"
            "E R R O R: Warning: ZIP file CRC error\n");
  EXPECT_EQ(unzip(run.dir / "none.zip"), 9);
  EXPECT_EQ(test::ReadFileBytes(out), "E R R O R: Can't find zipfile to open\n");
  test::WriteFileBytes(run.dir / "short.zip", std::string(63, 'P'));
  EXPECT_EQ(unzip(run.dir / "short.zip"), 5);
  EXPECT_EQ(test::ReadFileBytes(out), "E R R O R: .ZIP file corrupted !\n");
}

// A Prompter that watches BusyCount while the extractor pumps.
class BusyWatcher : public test::ScriptedPrompter {
 public:
  void pump() override {
    test::ScriptedPrompter::pump();
    maxBusy = std::max(maxBusy, BusyCount());
  }
  int maxBusy = 0;
};

TEST(UnzipArchive, RaisesBusyCountWhileRunning) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "p.zip", BuildZip({Stored("A.TXT", std::string(100, 'a'))}));
  BusyWatcher prompter;
  EXPECT_EQ(UnzipArchive(dir / "p.zip", dir.path(), prompter), ZipResult::kOk);
  EXPECT_EQ(prompter.maxBusy, 1);
  EXPECT_EQ(BusyCount(), 0);
}

// A short write (here: the file-size limit) shows the write error at once,
// ends the whole call and returns "disk full".
// Extracts under a file-size limit and exits with the result (99 when the
// call went on after the failed write).
[[noreturn]] void ExtractUnderSizeLimit(const fs::path& archive, const fs::path& work) {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = 100000;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  test::ScriptedPrompter prompter;
  ZipResult r = UnzipArchive(archive, work, prompter);
  for (const auto& t : prompter.texts()) std::fprintf(stderr, "[%s]", t.c_str());
  std::_Exit(fs::exists(work / "NEXT.DAT") ? 99 : ToInt(r));
}

TEST(UnzipArchiveDeathTest, ShortWriteEndsTheCallAsDiskFull) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  test::WriteFileBytes(dir / "p.zip", BuildZip({Stored("BIG.DAT", std::string(200000, 'b')),
                                                Stored("NEXT.DAT", "n")}));
  EXPECT_EXIT(ExtractUnderSizeLimit(dir / "p.zip", dir.path()), ::testing::ExitedWithCode(50),
              "\\[Error writing file zip/unzip\\]\\[Disk Full - zip/unzip\\]");
}

}  // namespace
}  // namespace tazlon
