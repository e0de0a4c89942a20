#include "zip/implode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "zip/shannon_fano.h"

namespace tazlon {
namespace {

// The match finder's memory, taken once and kept for the program's life:
// a circular window of 10240 bytes (the 8 KB dictionary plus one 2 KB read
// block) whose first 320 bytes are mirrored behind its end, so that a match
// can be compared straight across the wrap; the hash heads and the chains.
constexpr int kWindowSize = 10240;
constexpr int kHashSize = 1 << 14;
constexpr unsigned kHashMask = kHashSize - 1;
constexpr int kTokenBufferCount = 1024;
constexpr std::size_t kTokenReadBlock = 4096;
constexpr std::size_t kBitBufferSize = 2048;

struct MatchMemory {
  std::uint8_t window[kWindowSize + kImplodeMaxMatch];
  std::uint32_t head[kHashSize];  // position + 1 of the newest string per hash, 0 = none
  std::uint32_t prev[kWindowSize];
};

MatchMemory* SharedMatchMemory() {
  static std::unique_ptr<MatchMemory> memory;
  if (!memory) memory.reset(new (std::nothrow) MatchMemory);
  return memory.get();
}

int LengthCode(int excess) {
  return std::min(excess, 63);
}

// LSB-first bit writer over a 2048-byte buffer.
class BitWriter {
 public:
  explicit BitWriter(ImplodeOutput& out) : m_out(out), m_buffer(kBitBufferSize) {}

  void Put(std::uint32_t bits, int count) {
    m_acc |= std::uint64_t{bits} << m_bits;
    m_bits += count;
    if (m_bits >= 32) {
      if (m_fill + 4 > kBitBufferSize) Drain();
      for (int i = 0; i < 4; ++i) m_buffer[m_fill++] = static_cast<std::uint8_t>(m_acc >> (8 * i));
      m_acc >>= 32;
      m_bits -= 32;
    }
  }

  // Writes out the last bits (a partial byte as a whole byte).
  bool Finish() {
    while (m_bits > 0) {
      if (m_fill == kBitBufferSize) Drain();
      m_buffer[m_fill++] = static_cast<std::uint8_t>(m_acc);
      m_acc >>= 8;
      m_bits = std::max(0, m_bits - 8);
    }
    Drain();
    return m_ok;
  }

  std::uint64_t written() const { return m_written; }

 private:
  void Drain() {
    if (m_fill == 0) return;
    if (!m_out.Write(m_buffer.data(), m_fill)) m_ok = false;
    m_written += m_fill;
    m_fill = 0;
  }

  ImplodeOutput& m_out;
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_fill = 0;
  std::uint64_t m_acc = 0;
  int m_bits = 0;
  std::uint64_t m_written = 0;
  bool m_ok = true;
};

}  // namespace

struct Imploder::Counts {
  // Literal tokens plus both bytes of every two-byte match (what the literal
  // tree of the three-tree variant codes).
  std::array<std::uint32_t, 256> literal{};
  std::array<std::uint32_t, 64> distance2{};  // upper distance bits, all matches
  std::array<std::uint32_t, 64> distance3{};  // the same without two-byte matches
  std::array<std::uint32_t, 64> length2{};    // length - 2
  std::array<std::uint32_t, 64> length3{};    // length - 3, longer matches only
  std::uint64_t literalTokens = 0;
};

struct Imploder::Trees {
  bool three = false;
  std::vector<std::uint8_t> literalLengths, lengthLengths, distanceLengths;
  std::vector<std::uint16_t> literalCodes, lengthCodes, distanceCodes;
  std::vector<std::uint8_t> description;  // the coded trees, in stream order
  std::uint64_t size = 0;                 // bytes of the whole compressed member
};

std::filesystem::path TokenFileName(const std::filesystem::path& workDir, int variant) {
  char name[16];
  std::snprintf(name, sizeof name, "%06ld", static_cast<long>(getpid()) % 1000000L);
  if (variant > 0) name[0] = static_cast<char>('a' + variant - 1);
  return workDir / name;
}

Imploder::Imploder(std::filesystem::path workDir) : m_workDir(std::move(workDir)) {}

Imploder::~Imploder() {
  Clear();
}

ZipResult Imploder::SetUp(std::uint64_t fileSize, int level) {
  if (m_state != State::kIdle || level != 0 || fileSize >= 0xFFFFFFFFu) return ZipResult::kInternal;
  MatchMemory* mem = SharedMatchMemory();
  try {
    if (!m_tokens) m_tokens = std::make_unique<ImplodeToken[]>(kTokenBufferCount);
    m_counts = std::make_unique<Counts>();
  } catch (const std::bad_alloc&) {
    return ZipResult::kNoMemory;
  }
  if (!mem) return ZipResult::kNoMemory;
  std::fill(std::begin(mem->head), std::end(mem->head), 0u);

  m_fileSize = fileSize;
  m_dictSize = fileSize < kImplodeSmallFile ? 4096 : 8192;
  m_lowBits = fileSize < kImplodeSmallFile ? 6 : 7;
  m_binary = false;
  m_chainLimit = kImplodeChainLimit;
  m_hashBytes = 3;
  m_end = m_pos = m_insert = 0;
  m_held = false;
  m_tokenFill = 0;
  m_tokenCount = 0;
  m_error = ZipResult::kOk;
  m_trees.reset();
  m_state = State::kSetUp;
  return ZipResult::kOk;
}

ZipResult Imploder::Feed(std::span<const std::uint8_t> block) {
  if (m_state != State::kSetUp) return ZipResult::kInternal;
  if (m_error != ZipResult::kOk) return m_error;
  if (static_cast<std::uint64_t>(m_end) + block.size() >= 0xFFFFFFFFu) return ZipResult::kInternal;
  if (m_end == 0 && block.size() >= 500) {
    // Binary data (many control or high bytes at the start) repeats in short
    // strings: hash two bytes and search less deep.
    int odd = 0;
    for (int i = 0; i < 499; ++i) odd += block[i] < 7 || block[i] >= 0x80;
    if (odd > 100) {
      m_binary = true;
      m_hashBytes = 2;
      m_chainLimit = kImplodeChainLimit / 4;
    }
  }
  MatchMemory& mem = *SharedMatchMemory();
  while (!block.empty()) {
    // Never overwrite what the position being coded may still refer to.
    const std::int64_t limit = std::max<std::int64_t>(0, m_pos - m_dictSize) + kWindowSize;
    std::size_t n = std::min<std::size_t>(block.size(), static_cast<std::size_t>(limit - m_end));
    while (n > 0) {
      const int at = static_cast<int>(m_end % kWindowSize);
      const std::size_t piece = std::min<std::size_t>(n, kWindowSize - at);
      std::memcpy(mem.window + at, block.data(), piece);
      if (at < kImplodeMaxMatch) {
        const std::size_t mirrored = std::min<std::size_t>(piece, kImplodeMaxMatch - at);
        std::memcpy(mem.window + kWindowSize + at, block.data(), mirrored);
      }
      block = block.subspan(piece);
      m_end += static_cast<std::int64_t>(piece);
      n -= piece;
    }
    Process(false);
    if (m_error != ZipResult::kOk) return m_error;
  }
  return ZipResult::kOk;
}

void Imploder::Insert(std::int64_t pos) {
  MatchMemory& mem = *SharedMatchMemory();
  const std::uint8_t* p = mem.window + pos % kWindowSize;
  const unsigned h = m_hashBytes == 3 ? ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & kHashMask
                                      : ((p[0] << 7) ^ p[1]) & kHashMask;
  mem.prev[pos % kWindowSize] = mem.head[h];
  mem.head[h] = static_cast<std::uint32_t>(pos + 1);
}

int Imploder::FindMatch(std::int64_t pos, int* distance) {
  const int maxLen = static_cast<int>(std::min<std::int64_t>(kImplodeMaxMatch, m_end - pos));
  if (maxLen < 2 || pos + m_hashBytes > m_end) return 0;
  MatchMemory& mem = *SharedMatchMemory();
  const std::uint8_t* cur = mem.window + pos % kWindowSize;
  const unsigned h = m_hashBytes == 3 ? ((cur[0] << 10) ^ (cur[1] << 5) ^ cur[2]) & kHashMask
                                      : ((cur[0] << 7) ^ cur[1]) & kHashMask;
  const std::int64_t oldest = pos - m_dictSize;
  int bestLen = 1;
  int chain = m_chainLimit;
  for (std::uint32_t link = mem.head[h]; link != 0 && chain-- > 0;) {
    const std::int64_t cand = static_cast<std::int64_t>(link) - 1;
    if (cand < oldest) break;  // everything further down the chain is older still
    const std::uint8_t* m = mem.window + cand % kWindowSize;
    if (m[bestLen] == cur[bestLen] && m[bestLen - 1] == cur[bestLen - 1] && m[0] == cur[0] &&
        m[1] == cur[1]) {
      int len = 2;
      while (len < maxLen && m[len] == cur[len]) ++len;
      if (len > bestLen) {
        bestLen = len;
        *distance = static_cast<int>(pos - cand);
        if (len == maxLen) break;
      }
    }
    link = mem.prev[cand % kWindowSize];
  }
  return bestLen >= 2 ? bestLen : 0;
}

void Imploder::Process(bool atEnd) {
  const std::uint8_t* window = SharedMatchMemory()->window;
  const std::int64_t need = atEnd ? 1 : kImplodeMaxMatch;
  while (m_end - m_pos >= need && m_error == ZipResult::kOk) {
    const std::int64_t p = m_pos;
    for (; m_insert < p; ++m_insert) {
      if (m_insert + m_hashBytes <= m_end) Insert(m_insert);
    }
    int distance = 0;
    const int len = FindMatch(p, &distance);
    if (p + m_hashBytes <= m_end) Insert(p);
    m_insert = p + 1;

    if (m_held) {
      m_held = false;
      if (len > 2) {
        // The longer match here wins; the held position goes out as a literal.
        EmitLiteral(window[(p - 1) % kWindowSize]);
        EmitMatch(p, len, distance);
        m_pos = p + len;
      } else {
        EmitMatch(p - 1, 2, m_heldDistance);
        m_pos = p + 1;
      }
    } else if (len == 2) {
      m_held = true;
      m_heldDistance = distance;
      m_pos = p + 1;
    } else if (len > 2) {
      if (distance == 1) {
        // A run: one literal, then the rest copied from two bytes back.
        EmitLiteral(window[p % kWindowSize]);
        EmitMatch(p + 1, len - 1, 2);
      } else {
        EmitMatch(p, len, distance);
      }
      m_pos = p + len;
    } else {
      EmitLiteral(window[p % kWindowSize]);
      m_pos = p + 1;
    }
  }
}

void Imploder::EmitLiteral(std::uint8_t byte) {
  ++m_counts->literal[byte];
  ++m_counts->literalTokens;
  m_tokens[m_tokenFill++] = ImplodeToken{0, byte, 0};
  if (m_tokenFill == kTokenBufferCount && !FlushTokens()) m_error = ZipResult::kWriteArchive;
}

// A match of `length` bytes starting at position `start`.
void Imploder::EmitMatch(std::int64_t start, int length, int distance) {
  Counts& c = *m_counts;
  const int high = (distance - 1) >> m_lowBits;
  ++c.distance2[high];
  ++c.length2[LengthCode(length - 2)];
  if (length == 2) {
    const std::uint8_t* window = SharedMatchMemory()->window;
    // The three-tree variant sends these two bytes as literals.
    const std::uint8_t b0 = window[start % kWindowSize];
    const std::uint8_t b1 = window[(start + 1) % kWindowSize];
    ++c.literal[b0];
    ++c.literal[b1];
    m_tokens[m_tokenFill++] = ImplodeToken{static_cast<std::int16_t>(-distance), b0, b1};
  } else {
    ++c.distance3[high];
    ++c.length3[LengthCode(length - 3)];
    m_tokens[m_tokenFill++] =
        ImplodeToken{static_cast<std::int16_t>(distance), static_cast<std::uint8_t>(length & 0xFF),
                     static_cast<std::uint8_t>(length >> 8)};
  }
  if (m_tokenFill == kTokenBufferCount && !FlushTokens()) m_error = ZipResult::kWriteArchive;
}

bool Imploder::FlushTokens() {
  if (m_tokenFd < 0) {
    for (int variant = 0; variant <= 26 && m_tokenFd < 0; ++variant) {
      std::filesystem::path path = TokenFileName(m_workDir, variant);
      m_tokenFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (m_tokenFd >= 0) {
        m_tokenPath = path;
      } else if (errno != EEXIST) {
        return false;
      }
    }
    if (m_tokenFd < 0) return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(m_tokenFill) * sizeof(ImplodeToken);
  const char* data = reinterpret_cast<const char*>(m_tokens.get());
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t w = ::write(m_tokenFd, data + done, bytes - done);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  m_tokenCount += static_cast<std::uint64_t>(m_tokenFill);
  m_tokenFill = 0;
  return true;
}

ZipResult Imploder::Size(std::uint32_t* compressedSize, std::uint16_t* flags) {
  if (m_state != State::kSetUp) return ZipResult::kInternal;
  if (m_error != ZipResult::kOk) return m_error;
  Process(true);
  if (m_error != ZipResult::kOk) return m_error;
  if (!FlushTokens()) return ZipResult::kWriteArchive;

  const Counts& c = *m_counts;
  auto two = std::make_unique<Trees>();
  auto three = std::make_unique<Trees>();
  two->lengthLengths = ShannonFanoLengths(c.length2, kLengthTreeMaxBits);
  two->distanceLengths = ShannonFanoLengths(c.distance2, kDistanceTreeMaxBits);
  three->literalLengths = ShannonFanoLengths(c.literal, kLiteralTreeMaxBits);
  three->lengthLengths = ShannonFanoLengths(c.length3, kLengthTreeMaxBits);
  three->distanceLengths = ShannonFanoLengths(c.distance3, kDistanceTreeMaxBits);
  if (two->lengthLengths.empty() || two->distanceLengths.empty() || three->literalLengths.empty() ||
      three->lengthLengths.empty() || three->distanceLengths.empty())
    return ZipResult::kInternal;
  const bool literalTreeUsable = ApplyByte255Rule(c.literal, three->literalLengths);

  std::uint64_t matches2 = 0, matches3 = 0;
  for (std::uint32_t n : c.distance2) matches2 += n;
  for (std::uint32_t n : c.distance3) matches3 += n;

  const std::uint64_t bits2 = c.literalTokens * 9 + matches2 * (1 + m_lowBits) +
                              CodedBits(c.distance2, two->distanceLengths) +
                              CodedBits(c.length2, two->lengthLengths) + c.length2[63] * 8u;
  std::uint64_t literalBits = 0;
  for (int b = 0; b < 256; ++b)
    literalBits += std::uint64_t{c.literal[b]} * (1 + three->literalLengths[b]);
  const std::uint64_t bits3 = literalBits + matches3 * (1 + m_lowBits) +
                              CodedBits(c.distance3, three->distanceLengths) +
                              CodedBits(c.length3, three->lengthLengths) + c.length3[63] * 8u;

  for (Trees* t : {two.get(), three.get()}) {
    if (!t->literalLengths.empty()) {
      auto d = EncodeTree(t->literalLengths);
      t->description.insert(t->description.end(), d.begin(), d.end());
      t->literalCodes = ImplodeCodes(t->literalLengths);
    }
    for (auto* lengths : {&t->lengthLengths, &t->distanceLengths}) {
      auto d = EncodeTree(*lengths);
      t->description.insert(t->description.end(), d.begin(), d.end());
    }
    t->lengthCodes = ImplodeCodes(t->lengthLengths);
    t->distanceCodes = ImplodeCodes(t->distanceLengths);
  }
  two->size = two->description.size() + (bits2 + 7) / 8;
  three->three = true;
  three->size = three->description.size() + (bits3 + 7) / 8;

  m_trees = (literalTreeUsable && three->size < two->size) ? std::move(three) : std::move(two);
  *compressedSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_trees->size, 0xFFFFFFFFu));
  *flags = static_cast<std::uint16_t>((m_dictSize == 8192 ? kFlag8kDictionary : 0) |
                                      (m_trees->three ? kFlagThreeTrees : 0));
  m_state = State::kCounted;
  return ZipResult::kOk;
}

ZipResult Imploder::Write(ImplodeOutput& out) {
  if (m_state != State::kCounted) return ZipResult::kInternal;
  const Trees& t = *m_trees;
  if (!t.description.empty() && !out.Write(t.description.data(), t.description.size()))
    return ZipResult::kWriteArchive;

  BitWriter bits(out);
  const unsigned lowMask = (1u << m_lowBits) - 1;
  const int minMatch = t.three ? 3 : 2;
  auto literal = [&](std::uint8_t byte) {
    if (t.three)
      bits.Put(1u | (unsigned{t.literalCodes[byte]} << 1), 1 + t.literalLengths[byte]);
    else
      bits.Put(1u | (unsigned{byte} << 1), 9);
  };
  auto match = [&](int length, int distance) {
    const unsigned d = static_cast<unsigned>(distance - 1);
    bits.Put((d & lowMask) << 1, 1 + m_lowBits);
    const unsigned high = d >> m_lowBits;
    bits.Put(t.distanceCodes[high], t.distanceLengths[high]);
    const int code = LengthCode(length - minMatch);
    bits.Put(t.lengthCodes[code], t.lengthLengths[code]);
    if (code == 63) bits.Put(static_cast<unsigned>(length - minMatch - 63), 8);
  };

  if (::lseek(m_tokenFd, 0, SEEK_SET) != 0) return ZipResult::kWriteArchive;
  std::vector<ImplodeToken> block(kTokenReadBlock / sizeof(ImplodeToken));
  std::uint64_t left = m_tokenCount;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    const std::size_t bytes = want * sizeof(ImplodeToken);
    std::size_t got = 0;
    while (got < bytes) {
      const ssize_t r = ::read(m_tokenFd, reinterpret_cast<char*>(block.data()) + got, bytes - got);
      if (r <= 0) {
        if (r < 0 && errno == EINTR) continue;
        return ZipResult::kWriteArchive;
      }
      got += static_cast<std::size_t>(r);
    }
    for (std::size_t i = 0; i < want; ++i) {
      const ImplodeToken& tok = block[i];
      if (tok.lead == 0) {
        literal(tok.a);
      } else if (tok.lead < 0) {
        if (t.three) {
          literal(tok.a);
          literal(tok.b);
        } else {
          match(2, -tok.lead);
        }
      } else {
        match(tok.a | (tok.b << 8), tok.lead);
      }
    }
    left -= want;
  }
  if (!bits.Finish()) return ZipResult::kWriteArchive;
  if (t.description.size() + bits.written() != t.size) return ZipResult::kInternal;
  m_state = State::kWritten;
  return ZipResult::kOk;
}

void Imploder::Clear() {
  if (m_tokenFd >= 0) {
    ::close(m_tokenFd);
    m_tokenFd = -1;
  }
  if (!m_tokenPath.empty()) {
    std::error_code ec;
    std::filesystem::remove(m_tokenPath, ec);
    m_tokenPath.clear();
  }
  m_trees.reset();
  m_tokenFill = 0;
  m_tokenCount = 0;
  m_error = ZipResult::kOk;
  m_state = State::kIdle;
}

}  // namespace tazlon
