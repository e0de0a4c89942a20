// The SZDD engine: round trips, the referees (Debian's msexpand and 7-Zip read
// what we write; we read what mscompress writes), cut and damaged files, the
// expanded name, and file-to-file work that never leaves a half-written target.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lz/szdd.h"
#include "support/temp_dir.h"

namespace tazlon::lz {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

std::string ToString(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

Bytes ReadBytes(const fs::path& p) {
  return ToBytes(test::ReadFileBytes(p));
}

void WriteBytes(const fs::path& p, const Bytes& b) {
  test::WriteFileBytes(p, ToString(b));
}

fs::path LzData() {
  return test::TestDataDir() / "lz";
}

// The header of an SZDD file holding `length` bytes, followed by `data`.
Bytes Szdd(std::uint32_t length, const Bytes& data, char missing = '\0') {
  Bytes out = {0x53, 0x5A, 0x44, 0x44, 0x88,
               0xF0, 0x27, 0x33, 'A',  static_cast<std::uint8_t>(missing)};
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(length >> shift));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

struct Sample {
  std::string name;
  Bytes data;
};

// Inputs that reach the coder's corners: nothing, one item, no matches at all,
// runs far longer than a match, text, noise, and sizes around the 4096-byte
// ring (the write position wraps 16 bytes in; matches reach across the wrap).
std::vector<Sample> Samples() {
  std::vector<Sample> s;
  s.push_back({"empty", {}});
  s.push_back({"one_byte", {0x41}});
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  s.push_back({"all_256", all});
  s.push_back({"zeros_100k", Bytes(100000, 0)});
  s.push_back({"spaces_9000", Bytes(9000, ' ')});
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    text += "Msg " + std::to_string(i * 7919 % 1000) +
            " From: SYSOP  To: ALL  Subj: Re: the quick brown fox\r\n";
  }
  s.push_back({"text", ToBytes(text)});
  s.push_back({"random_200k", ToBytes(test::RandomBytes(200000, 7))});
  for (std::size_t size : {4079u, 4080u, 4095u, 4096u, 4097u, 4112u, 8192u}) {
    s.push_back({"random_" + std::to_string(size),
                 ToBytes(test::RandomBytes(size, static_cast<unsigned>(size)))});
  }
  // A 5000-byte block seen twice: the second copy sits just beyond the
  // window's reach, and repeats of its parts within the block do not.
  Bytes block = ToBytes(test::RandomBytes(5000, 3));
  Bytes twice = block;
  twice.insert(twice.end(), block.begin(), block.end());
  s.push_back({"block_twice", twice});
  // A 4000-byte block seen three times: matches at distance 4000, across the wrap.
  Bytes near = ToBytes(test::RandomBytes(4000, 4));
  Bytes thrice;
  for (int k = 0; k < 3; ++k) thrice.insert(thrice.end(), near.begin(), near.end());
  s.push_back({"block_thrice_4000", thrice});
  return s;
}

TEST(SzddTest, RoundTripsAndWritesTheHeader) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name + " size " + std::to_string(sample.data.size()));
    const Bytes packed = SzddCompress(sample.data, 'E');
    ASSERT_GE(packed.size(), kSzddHeaderSize);
    EXPECT_TRUE(IsSzdd(packed));
    EXPECT_EQ(packed[8], 'A');
    EXPECT_EQ(packed[9], 'E');
    const std::uint32_t length = packed[10] | packed[11] << 8 | packed[12] << 16 |
                                 static_cast<std::uint32_t>(packed[13]) << 24;
    EXPECT_EQ(length, sample.data.size());
    Bytes back = {1, 2, 3};
    ASSERT_EQ(SzddExpand(packed, back), LzStatus::Ok);
    EXPECT_TRUE(back == sample.data);
  }
  // Long runs and text shrink; noise grows by at most a flag byte in eight.
  EXPECT_LT(SzddCompress(Bytes(100000, 0), '\0').size(), 100000u / 7);
  EXPECT_LE(SzddCompress(ToBytes(test::RandomBytes(80000, 9)), '\0').size(),
            kSzddHeaderSize + 80000 + 10000);
}

// Debian's msexpand and 7-Zip must give back every input from our files.
TEST(SzddTest, MsexpandAndSevenZipReadWhatWeWrite) {
  const std::string missing = test::MissingPrograms({"msexpand", "7zz"});
  ASSERT_EQ(missing, "");
  TempDir dir;
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name + " size " + std::to_string(sample.data.size()));
    const fs::path packed = dir / "SAMPLE.DA_";
    WriteBytes(packed, SzddCompress(sample.data, 'T'));
    // msexpand exits 0 even on files it cannot read: the bytes are the verdict.
    ASSERT_EQ(test::RunCommand("msexpand < " + test::Quoted(packed) + " > " +
                               test::Quoted(dir / "by_msexpand")),
              0);
    EXPECT_TRUE(ReadBytes(dir / "by_msexpand") == sample.data);
    ASSERT_EQ(test::RunCommand("7zz e -so " + test::Quoted(packed) + " > " +
                               test::Quoted(dir / "by_7zz") + " 2>/dev/null"),
              0);
    EXPECT_TRUE(ReadBytes(dir / "by_7zz") == sample.data);
  }
}

// Files mscompress made (tests/data/lz/MANIFEST.txt) expand to their originals,
// the empty one despite the stray literal mscompress writes after its header.
TEST(SzddTest, ExpandsMscompressOutput) {
  for (const char* name : {"areas.txt", "bytes.bin", "short.txt", "empty.dat"}) {
    SCOPED_TRACE(name);
    Bytes out;
    ASSERT_EQ(SzddExpand(ReadBytes(LzData() / (std::string(name) + "_")), out), LzStatus::Ok);
    EXPECT_TRUE(out == ReadBytes(LzData() / name));
  }
}

// Streams the compressor never writes but the format allows, checked against
// msexpand: matches into the spaces the window starts with, 17- and 18-byte
// matches, and a match that runs past the length in the header (cut there).
TEST(SzddTest, ExpandsWhatOtherCodersMayWriteAsMsexpandDoes) {
  ASSERT_EQ(test::MissingPrograms({"msexpand"}), "");
  struct Case {
    const char* name;
    Bytes file;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Position 0 at the start reaches 4080 bytes back: spaces.
      {"spaces_before_start", Szdd(6, {0x0E, 0x00, 0x00, 'x', 'y', 'z'}), "   xyz"},
      // "ab", then an 18-byte match from 4080 (overlapping itself).
      {"match_of_18", Szdd(20, {0x03, 'a', 'b', 0xF0, 0xFF}), "abababababababababab"},
      {"match_of_17", Szdd(19, {0x03, 'a', 'b', 0xF0, 0xFE}), "abababababababababa"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    ASSERT_EQ(SzddExpand(c.file, out), LzStatus::Ok);
    EXPECT_EQ(ToString(out), c.expected);
    WriteBytes(dir / "in", c.file);
    ASSERT_EQ(test::RunCommand("msexpand < " + test::Quoted(dir / "in") + " > " +
                               test::Quoted(dir / "out")),
              0);
    EXPECT_EQ(test::ReadFileBytes(dir / "out"), c.expected);
  }
  // The header says 5: the 18-byte match is cut there (msexpand has no such
  // check, so it is no referee here).
  Bytes out;
  ASSERT_EQ(SzddExpand(Szdd(5, {0x03, 'a', 'b', 0xF0, 0xFF}), out), LzStatus::Ok);
  EXPECT_EQ(ToString(out), "ababa");
}

// Every cut of a file is a failure, never a short success: inside the header
// (once the signature's first four bytes are there), inside a group, between
// groups, and a length in the header larger than the data holds.
TEST(SzddTest, CutFilesAreTruncated) {
  Bytes text;
  for (int i = 0; i < 300; ++i) {
    const std::string line = "line " + std::to_string(i * 31 % 97) + " of the sample\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  const Bytes packed = SzddCompress(text, 'T');
  for (std::size_t size = 0; size < packed.size(); ++size) {
    SCOPED_TRACE("cut to " + std::to_string(size));
    Bytes out = {9};
    const LzStatus status = SzddExpand(std::span(packed).first(size), out);
    EXPECT_EQ(status, size < 4 ? LzStatus::NotSzdd : LzStatus::Truncated);
    EXPECT_TRUE(out.empty());
  }
  Bytes longer = packed;
  longer[10] += 1;
  Bytes out;
  EXPECT_EQ(SzddExpand(longer, out), LzStatus::Truncated);
  // A length the data could never reach is refused before any space is taken.
  EXPECT_EQ(SzddExpand(Szdd(0xFFFFFFFFu, {0xFF, 'a'}), out), LzStatus::Truncated);
  // A match cut after its first byte.
  EXPECT_EQ(SzddExpand(Szdd(20, {0x03, 'a', 'b', 0xF0}), out), LzStatus::Truncated);

  ASSERT_EQ(SzddExpand(ReadBytes(LzData() / "areas-cut.txt_"), out), LzStatus::Truncated);
}

TEST(SzddTest, WrongSignatureIsNotSzddAndUnknownModeIsCorrupt) {
  Bytes out;
  Bytes file = SzddCompress(ToBytes("hello hello hello"), 'x');
  for (std::size_t at : {0u, 3u, 4u, 7u}) {
    Bytes bad = file;
    bad[at] ^= 0x20;
    EXPECT_FALSE(IsSzdd(bad));
    EXPECT_EQ(SzddExpand(bad, out), LzStatus::NotSzdd) << "byte " << at;
  }
  // "KWAJ" (the later format) is not ours either.
  Bytes kwaj = file;
  std::copy_n("KWAJ", 4, kwaj.begin());
  EXPECT_EQ(SzddExpand(kwaj, out), LzStatus::NotSzdd);
  Bytes mode = file;
  mode[8] = 'B';
  EXPECT_TRUE(IsSzdd(mode));
  EXPECT_EQ(SzddExpand(mode, out), LzStatus::Corrupt);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(SzddExpand(ToBytes("just text"), out), LzStatus::NotSzdd);
}

TEST(SzddTest, ExpandedName) {
  struct Case {
    const char* compressed;
    char missing;
    const char* expanded;
  };
  const Case cases[] = {
      {"TAZLON.EX_", 'E', "TAZLON.EXE"},
      {"tazlon.ex_", 'E', "tazlon.exe"},  // the character takes the name's case
      {"ENGL.DC_", 't', "ENGL.DCT"},
      {"disk/ZERERUZ.FO_", 'n', "disk/ZERERUZ.FON"},  // the file part decides the case
      {"notes.txt_", '\0', "notes.txt"},              // mscompress appends '_'
      {"TAZLON.EXE", 'E', "TAZLON.EXE"},              // no '_': nothing to restore
      {"EVIL.X_", '/', "EVIL.X_"},                    // never a path of another shape
      {"EVIL.X_", '\\', "EVIL.X_"},
      {"EVIL.X_", '\n', "EVIL.X_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SzddExpandedName(c.compressed, SzddCompress({}, c.missing)), c.expanded)
        << c.compressed;
  }
  // Not SZDD, or too little of the header to see the character: the name stays.
  EXPECT_EQ(SzddExpandedName("PLAIN.TX_", ToBytes("plain text file")), "PLAIN.TX_");
  const Bytes header = SzddCompress({}, 'T');
  EXPECT_EQ(SzddExpandedName("CUT.TX_", std::span(header).first(10)), "CUT.TX_");
}

// ---- file to file ----

TEST(SzddFileTest, CompressAndExpandFiles) {
  TempDir dir;
  const Bytes text = ToBytes(test::RandomBytes(3000, 1) + std::string(5000, 'a'));
  WriteBytes(dir / "TAZLON.EXE", text);
  ASSERT_EQ(CompressFile(dir / "TAZLON.EXE", dir / "TAZLON.EX_"), LzStatus::Ok);
  const Bytes packed = ReadBytes(dir / "TAZLON.EX_");
  EXPECT_EQ(SzddExpandedName("TAZLON.EX_", packed), "TAZLON.EXE");
  ASSERT_EQ(ExpandFile(dir / "TAZLON.EX_", dir / "out.exe"), LzStatus::Ok);
  EXPECT_TRUE(ReadBytes(dir / "out.exe") == text);

  // mscompress's naming: '_' appended, no character recorded.
  ASSERT_EQ(CompressFile(dir / "TAZLON.EXE", dir / "TAZLON.EXE_"), LzStatus::Ok);
  EXPECT_EQ(SzddExpandedName("TAZLON.EXE_", ReadBytes(dir / "TAZLON.EXE_")), "TAZLON.EXE");

  // A file that is not compressed is copied as it is.
  WriteBytes(dir / "plain.txt", ToBytes("not compressed\n"));
  ASSERT_EQ(ExpandFile(dir / "plain.txt", dir / "copy.txt"), LzStatus::Ok);
  EXPECT_EQ(test::ReadFileBytes(dir / "copy.txt"), "not compressed\n");

  EXPECT_EQ(ExpandFile(dir / "missing", dir / "x"), LzStatus::ReadFailed);
  EXPECT_EQ(ExpandFile(dir.path(), dir / "x"), LzStatus::ReadFailed);  // a directory
  EXPECT_EQ(CompressFile(dir / "missing", dir / "x"), LzStatus::ReadFailed);
  EXPECT_FALSE(fs::exists(dir / "x"));
}

// Names of what is in `dir`, to see that no temporary file was left behind.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A failure at any stage leaves the earlier target byte for byte and no
// temporary file beside it.
TEST(SzddFileTest, FailureLeavesTheOldTargetAlone) {
  TempDir dir;
  const Bytes old = ToBytes("the installed file\n");
  const fs::path target = dir / "installed";
  WriteBytes(target, old);
  const Bytes data = ToBytes(test::RandomBytes(200000, 5));
  WriteBytes(dir / "good_", SzddCompress(data, 'x'));
  fs::copy_file(LzData() / "areas-cut.txt_", dir / "cut_");
  const std::vector<std::string> before = Listing(dir.path());

  // The source ends early.
  EXPECT_EQ(ExpandFile(dir / "cut_", target), LzStatus::Truncated);
  EXPECT_TRUE(ReadBytes(target) == old);

  // The target's directory is a file.
  EXPECT_EQ(ExpandFile(dir / "good_", dir / "cut_" / "x"), LzStatus::WriteFailed);

  // The target is a directory, so the finished file cannot be renamed over it.
  fs::create_directory(dir / "adir");
  WriteBytes(dir / "adir" / "inside", old);
  EXPECT_EQ(ExpandFile(dir / "good_", dir / "adir"), LzStatus::WriteFailed);
  EXPECT_TRUE(ReadBytes(dir / "adir" / "inside") == old);
  fs::remove_all(dir / "adir");

  // The disk fills half-way: a child process may write at most 64 KB per file
  // (this holds for root too, unlike a read-only directory).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(static_cast<int>(ExpandFile(dir / "good_", target)));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(LzStatus::WriteFailed));

  EXPECT_TRUE(ReadBytes(target) == old);
  EXPECT_EQ(Listing(dir.path()), before);

  // And when all goes well the target is replaced, keeping its permission bits.
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read);
  ASSERT_EQ(ExpandFile(dir / "good_", target), LzStatus::Ok);
  EXPECT_TRUE(ReadBytes(target) == data);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read);
  EXPECT_EQ(Listing(dir.path()), before);
}

// The command-line tool the disk is built with.
TEST(SzddToolTest, CompressExpandNameAndFailures) {
  TempDir dir;
  const std::string tool = test::Quoted(TAZLON_LZ_TOOL);
  auto run = [&](const std::string& args) {
    return test::RunCommand(tool + " " + args + " > " + test::Quoted(dir / "out") + " 2> " +
                            test::Quoted(dir / "err"));
  };
  WriteBytes(dir / "ENGL.DCT", ToBytes(std::string(3000, 'q') + "dictionary"));
  ASSERT_EQ(
      run("compress " + test::Quoted(dir / "ENGL.DCT") + " " + test::Quoted(dir / "ENGL.DC_")), 0);
  ASSERT_EQ(run("name " + test::Quoted(dir / "ENGL.DC_")), 0);
  EXPECT_EQ(test::ReadFileBytes(dir / "out"), (dir / "ENGL.DCT").string() + "\n");
  ASSERT_EQ(run("expand " + test::Quoted(dir / "ENGL.DC_") + " " + test::Quoted(dir / "back")), 0);
  EXPECT_EQ(test::ReadFileBytes(dir / "back"), test::ReadFileBytes(dir / "ENGL.DCT"));

  const fs::path cut = LzData() / "areas-cut.txt_";
  EXPECT_EQ(run("expand " + test::Quoted(cut) + " " + test::Quoted(dir / "cut")), 1);
  EXPECT_EQ(test::ReadFileBytes(dir / "err"),
            "tazlon-lz: cannot expand " + cut.string() + ": the compressed file is cut short\n");
  EXPECT_FALSE(fs::exists(dir / "cut"));
  EXPECT_EQ(run("expand " + test::Quoted(dir / "nothing") + " " + test::Quoted(dir / "x")), 1);
  EXPECT_EQ(run("frobnicate a b"), 2);
  EXPECT_EQ(run("expand onlyone"), 2);
}

}  // namespace
}  // namespace tazlon::lz
