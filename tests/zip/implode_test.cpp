// The implode compressor on its own: the Shannon-Fano trees it builds, the
// variant it picks, its token file, and a round trip through our exploder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "zip/explode.h"
#include "zip/implode.h"
#include "zip/shannon_fano.h"

namespace tazlon {
namespace {

namespace fs = std::filesystem;
using test::RandomBytes;

// Kraft sum of the codes longer than `bits`, in units of 2^-16.
std::uint64_t KraftAbove(const std::vector<std::uint8_t>& lengths, int bits) {
  std::uint64_t sum = 0;
  for (int len : lengths)
    if (len > bits) sum += std::uint64_t{1} << (16 - len);
  return sum;
}

// Every property a decoder (or an old table-driven one) relies on.
void ExpectSoundTree(const std::vector<std::uint32_t>& counts,
                     const std::vector<std::uint8_t>& lengths, int maxBits) {
  ASSERT_EQ(lengths.size(), counts.size());
  EXPECT_EQ(KraftAbove(lengths, 0), 1u << 16) << "incomplete or oversubscribed";
  for (int len : lengths) {
    EXPECT_GE(len, 1);
    EXPECT_LE(len, maxBits);
  }
  // The part split off the all-zero path at depth 3 holds codes of at most 8
  // bits, at 5 at most 12, at 7 at most 14: longer codes fit below 0000, 000000
  // and 00000000.
  EXPECT_LE(KraftAbove(lengths, 8), 1u << 12);
  EXPECT_LE(KraftAbove(lengths, 12), 1u << 10);
  EXPECT_LE(KraftAbove(lengths, 14), 1u << 8);
  for (std::size_t a = 0; a < counts.size(); ++a) {
    for (std::size_t b = 0; b < counts.size(); ++b) {
      if (counts[a] > counts[b]) {
        EXPECT_LE(lengths[a], lengths[b]) << a << " vs " << b;
      }
    }
  }
}

TEST(ShannonFano, TreesAreCompleteWithinTheirLimits) {
  std::mt19937 rng(7);
  struct Case {
    const char* name;
    std::vector<std::uint32_t> counts;
    int maxBits;
  };
  std::vector<Case> cases;
  cases.push_back({"uniform literals", std::vector<std::uint32_t>(256, 100), 16});
  cases.push_back({"no data at all", std::vector<std::uint32_t>(256, 0), 16});
  cases.push_back({"no matches (lengths)", std::vector<std::uint32_t>(64, 0), 16});
  cases.push_back({"no matches (distances)", std::vector<std::uint32_t>(64, 0), 8});
  std::vector<std::uint32_t> one(256, 0);
  one['e'] = 5000;
  cases.push_back({"one symbol", one, 16});
  std::vector<std::uint32_t> geometric(256);
  for (int i = 0; i < 256; ++i) geometric[i] = i < 31 ? 1u << (31 - i) : 0;
  cases.push_back({"geometric (wants very long codes)", geometric, 16});
  std::vector<std::uint32_t> geometric64(geometric.begin(), geometric.begin() + 64);
  cases.push_back({"geometric distances", geometric64, 8});
  cases.push_back({"geometric lengths", geometric64, 16});
  std::vector<std::uint32_t> text(256, 0);
  for (int c = 32; c < 127; ++c) text[c] = 1 + rng() % 4000;
  text[' '] = 20000;
  cases.push_back({"text-like", text, 16});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lengths = ShannonFanoLengths(c.counts, c.maxBits);
    ExpectSoundTree(c.counts, lengths, c.maxBits);
  }
}

TEST(ShannonFano, CodesCloseToTheEntropy) {
  // Shannon-Fano is not optimal, but on a text distribution it must stay near.
  std::vector<std::uint32_t> counts(256, 0);
  const std::string sample =
      "It is a period of civil war. Rebel spaceships, striking from a hidden base, have won "
      "their first victory against the evil Galactic Empire. During the battle, rebel spies "
      "managed to steal secret plans to the Empire's ultimate weapon.";
  for (unsigned char c : sample) ++counts[c];
  const auto lengths = ShannonFanoLengths(counts, 16);
  double total = 0, entropy = 0;
  for (auto n : counts) total += n;
  for (auto n : counts)
    if (n) entropy -= n * std::log2(n / total);
  EXPECT_LT(static_cast<double>(CodedBits(counts, lengths)), entropy * 1.05);
}

TEST(ShannonFano, Byte255TradesPlaceWhenItsCodeIsShort) {
  std::vector<std::uint32_t> counts(256, 1);
  counts[255] = 100000;  // most frequent: gets the shortest code
  counts['a'] = 50000;
  auto lengths = ShannonFanoLengths(counts, 16);
  ASSERT_LT(lengths[255], 10);
  auto sorted = lengths;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_TRUE(ApplyByte255Rule(counts, lengths));
  EXPECT_GE(lengths[255], 10);
  // It traded with the first less frequent symbol of 10 bits or more: the
  // highest symbol among the rarest with such a length.
  auto after = lengths;
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, sorted);
  EXPECT_EQ(KraftAbove(lengths, 0), 1u << 16);

  // Random bytes give every symbol 8 bits: nothing to trade with.
  std::vector<std::uint32_t> flat(256, 1000);
  auto flatLengths = ShannonFanoLengths(flat, 16);
  EXPECT_FALSE(ApplyByte255Rule(flat, flatLengths));
  EXPECT_EQ(flatLengths[255], 8);
}

TEST(ShannonFano, CodesAndTreeBytesFollowTheFormat) {
  // Lengths 1, 2, 2: the format gives the longest code of the last symbol all
  // zeros (sent LSB first: A = 1, B = 0 then 1, C = 0 then 0).
  const std::vector<std::uint8_t> lengths{1, 2, 2};
  EXPECT_EQ(ImplodeCodes(lengths), (std::vector<std::uint16_t>{1, 2, 0}));

  // 64 symbols of 6 bits: four runs of 16.
  EXPECT_EQ(EncodeTree(std::vector<std::uint8_t>(64, 6)),
            (std::vector<std::uint8_t>{3, 0xF5, 0xF5, 0xF5, 0xF5}));
  // Runs break at a change of length and after 16.
  std::vector<std::uint8_t> mixed(20, 4);
  mixed[0] = 1;
  EXPECT_EQ(EncodeTree(mixed), (std::vector<std::uint8_t>{2, 0x00, 0xF3, 0x23}));
}

// Imploded bytes collected in memory.
class Collect : public ImplodeOutput {
 public:
  bool Write(const void* data, std::size_t size) override {
    bytes.append(static_cast<const char*>(data), size);
    return true;
  }
  std::string bytes;
};

class StringSource : public zip::ByteSource {
 public:
  explicit StringSource(const std::string& s)
      : m_data(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()) {}
  std::span<const std::uint8_t> Next() override { return std::exchange(m_data, {}); }

 private:
  std::span<const std::uint8_t> m_data;
};

class StringSink : public zip::ByteSink {
 public:
  bool Put(const std::uint8_t* data, std::size_t size) override {
    bytes.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  std::string bytes;
};

struct Imploded {
  std::uint32_t size = 0;
  std::uint16_t flags = 0;
  bool binary = false;
  std::string bytes;
};

Imploded ImplodeString(const std::string& data, const fs::path& workDir) {
  Imploded out;
  Imploder imploder(workDir);
  EXPECT_EQ(imploder.SetUp(data.size()), ZipResult::kOk);
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  for (std::size_t at = 0; at < data.size(); at += 2048)
    EXPECT_EQ(imploder.Feed({p + at, std::min<std::size_t>(2048, data.size() - at)}),
              ZipResult::kOk);
  EXPECT_EQ(imploder.Size(&out.size, &out.flags), ZipResult::kOk);
  Collect sink;
  EXPECT_EQ(imploder.Write(sink), ZipResult::kOk);
  out.bytes = sink.bytes;
  out.binary = imploder.binary();
  imploder.Clear();
  return out;
}

std::string Explode(const Imploded& imp, std::size_t size) {
  StringSource source(imp.bytes);
  StringSink sink;
  EXPECT_EQ(zip::Explode(source, sink, size, imp.flags), zip::DecodeStatus::kOk);
  return sink.bytes;
}

std::string MailText(std::size_t size, unsigned seed) {
  static const char* words[] = {"the",  "modem", "board",  "reply", "packet", "sysop",  "file",
                                "area", "net",   "mail",   "QWK",   "door",   "upload", "today",
                                "and",  "you",   "thanks", "for",   "a",      "new",    "message",
                                "is",   "in",    "of",     "to"};
  std::mt19937 rng(seed);
  std::string out;
  int col = 0;
  while (out.size() < size) {
    std::string w = words[rng() % 25];
    if (rng() % 11 == 0) w += ".";
    if (col + w.size() > 70) {
      out += "\r\n";
      col = 0;
      if (rng() % 5 == 0) out += " > ";
    }
    out += w + " ";
    col += static_cast<int>(w.size()) + 1;
  }
  out.resize(size);
  return out;
}

// Structured binary: records with counters, small integers and zero runs.
std::string BinaryBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out;
  std::uint32_t counter = 0x401000;
  while (out.size() < size) {
    counter += 4 + rng() % 64;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(counter >> (8 * i)));
    out.push_back(static_cast<char>(0x8B + rng() % 3));
    out.push_back(static_cast<char>(rng() % 8));
    if (rng() % 7 == 0) out.append(rng() % 24, '\0');
    if (rng() % 5 == 0) out.push_back(static_cast<char>(0xFF));
  }
  out.resize(size);
  return out;
}

TEST(Implode, RoundTripsThroughTheExploder) {
  test::TempDir dir;
  struct Case {
    std::string name;
    std::string data;
  };
  std::vector<Case> cases;
  for (std::size_t size : {256u, 300u, 5631u, 5632u, 8192u, 10241u, 65535u, 300000u}) {
    cases.push_back({"mail " + std::to_string(size), MailText(size, static_cast<unsigned>(size))});
    cases.push_back({"binary " + std::to_string(size), BinaryBytes(size, 3)});
  }
  cases.push_back({"random 9000", RandomBytes(9000, 1)});
  cases.push_back({"one long run", std::string(100000, 'x')});
  cases.push_back({"byte 255 run", std::string(20000, '\xFF') + MailText(20000, 2)});
  std::string periodic;
  for (int i = 0; periodic.size() < 50000; ++i) periodic += RandomBytes(8192, 9).substr(0, 8191);
  cases.push_back({"repeats at the dictionary's edge", periodic});
  std::string longMatches;
  while (longMatches.size() < 70000) longMatches += RandomBytes(330, 4) + RandomBytes(7000, 5);
  cases.push_back({"matches of 320 and more", longMatches});

  bool sawTwo = false, sawThree = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imploded imp = ImplodeString(c.data, dir.path());
    EXPECT_EQ(imp.bytes.size(), imp.size);
    EXPECT_EQ(Explode(imp, c.data.size()), c.data);
    EXPECT_EQ((imp.flags & kFlag8kDictionary) != 0, c.data.size() >= 5632);
    (imp.flags & kFlagThreeTrees ? sawThree : sawTwo) = true;
  }
  EXPECT_TRUE(sawTwo);
  EXPECT_TRUE(sawThree);
  EXPECT_TRUE(fs::is_empty(dir.path())) << "token file left behind";
}

TEST(Implode, TextCompressesAndRandomDataDoesNot) {
  test::TempDir dir;
  const std::string text = MailText(100000, 1);
  const Imploded t = ImplodeString(text, dir.path());
  EXPECT_LT(t.size, text.size() / 3);
  EXPECT_TRUE(t.flags & kFlagThreeTrees);
  EXPECT_FALSE(t.binary);
  const Imploded r = ImplodeString(RandomBytes(100000, 1), dir.path());
  EXPECT_GT(r.size, 100000u);               // the archiver stores such a file
  EXPECT_FALSE(r.flags & kFlagThreeTrees);  // flat literals: 255 keeps a short code
  EXPECT_TRUE(r.binary);
}

TEST(Implode, BinaryDetectionLooksAtTheFirst499Bytes) {
  test::TempDir dir;
  auto isBinary = [&](std::string data) { return ImplodeString(data, dir.path()).binary; };
  std::string text = MailText(4000, 3);
  EXPECT_FALSE(isBinary(text));
  std::string edge = text;
  for (int i = 0; i < 100; ++i) edge[i * 4] = '\x01';
  EXPECT_FALSE(isBinary(edge));  // 100 odd bytes: still text
  edge[401] = '\x80';
  EXPECT_TRUE(isBinary(edge));  // 101
  std::string late = text;
  for (int i = 499; i < 800; ++i) late[i] = '\0';
  EXPECT_FALSE(isBinary(late));                    // past the bytes looked at
  EXPECT_FALSE(isBinary(std::string(499, '\0')));  // a first block too short to judge
}

TEST(Implode, OperationsOutOfOrderAreRefused) {
  test::TempDir dir;
  Imploder imp(dir.path());
  Collect sink;
  std::uint32_t size;
  std::uint16_t flags;
  const std::uint8_t block[4] = {1, 2, 3, 4};
  EXPECT_EQ(imp.Feed(block), ZipResult::kInternal);
  EXPECT_EQ(imp.Size(&size, &flags), ZipResult::kInternal);
  EXPECT_EQ(imp.Write(sink), ZipResult::kInternal);
  EXPECT_EQ(imp.SetUp(4, 1), ZipResult::kInternal);  // no such level
  ASSERT_EQ(imp.SetUp(4), ZipResult::kOk);
  EXPECT_EQ(imp.SetUp(4), ZipResult::kInternal);
  EXPECT_EQ(imp.Write(sink), ZipResult::kInternal);
  ASSERT_EQ(imp.Feed(block), ZipResult::kOk);
  ASSERT_EQ(imp.Size(&size, &flags), ZipResult::kOk);
  EXPECT_EQ(imp.Feed(block), ZipResult::kInternal);
  EXPECT_EQ(imp.Size(&size, &flags), ZipResult::kInternal);
  ASSERT_EQ(imp.Write(sink), ZipResult::kOk);
  EXPECT_EQ(imp.Write(sink), ZipResult::kInternal);
  imp.Clear();
  EXPECT_EQ(imp.state(), Imploder::State::kIdle);
  EXPECT_EQ(imp.SetUp(4), ZipResult::kOk);
}

TEST(Implode, TokenFileLivesInTheWorkDirectoryUntilCleared) {
  test::TempDir dir;
  const fs::path plain = TokenFileName(dir.path(), 0);
  const std::string digits = plain.filename().string();
  EXPECT_EQ(digits.size(), 6u);
  EXPECT_TRUE(
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }));
  // The digits name is taken: the first digit becomes a letter.
  test::WriteFileBytes(plain, "someone else's");
  test::WriteFileBytes(TokenFileName(dir.path(), 1), "and another");
  const fs::path expected = TokenFileName(dir.path(), 2);
  EXPECT_EQ(expected.filename().string()[0], 'b');

  const std::string text = MailText(20000, 4);
  Imploder imp(dir.path());
  ASSERT_EQ(imp.SetUp(text.size()), ZipResult::kOk);
  ASSERT_EQ(imp.Feed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
            ZipResult::kOk);
  std::uint32_t size;
  std::uint16_t flags;
  ASSERT_EQ(imp.Size(&size, &flags), ZipResult::kOk);
  EXPECT_TRUE(fs::exists(expected));
  EXPECT_EQ(fs::file_size(expected), imp.tokenCount() * 4);
  imp.Clear();
  EXPECT_FALSE(fs::exists(expected));
  EXPECT_EQ(test::ReadFileBytes(plain), "someone else's");
}

TEST(Implode, MissingWorkDirectoryIsAWriteFailure) {
  test::TempDir dir;
  Imploder imp(dir.path() / "gone");
  const std::string text = MailText(3000, 5);
  ASSERT_EQ(imp.SetUp(text.size()), ZipResult::kOk);
  ASSERT_EQ(imp.Feed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
            ZipResult::kOk);  // fewer than 1024 tokens: nothing written yet
  std::uint32_t size;
  std::uint16_t flags;
  EXPECT_EQ(imp.Size(&size, &flags), ZipResult::kWriteArchive);
}

}  // namespace
}  // namespace tazlon
