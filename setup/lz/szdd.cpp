// SZDD compression and expansion on whole buffers.
//
// File layout (little-endian):
//   OFFSET SIZE DESCRIPTION
//        0    8 signature 53 5A 44 44 88 F0 27 33 ("SZDD" and four fixed bytes)
//        8    1 compression mode: 'A' (0x41), the LZSS scheme below; no other is known
//        9    1 missing character: the last character of the expanded name, which
//               the compressed name replaces by '_'; 0 when there is none
//       10    4 expanded length in bytes
//       14    - compressed data, to the end of the file
//
// Compressed data: groups of one flag byte and up to 8 items, the item of flag
// bit 0 first. Flag bit 1: the item is one literal byte. Flag bit 0: the item
// is a 2-byte match:
//   OFFSET SIZE DESCRIPTION
//        0    1 window position, bits 7..0
//        1    1 bits 7..4: window position, bits 11..8; bits 3..0: length - 3
// The window is a 4096-byte ring that starts filled with spaces; each output
// byte is written into it at the write position, which starts at 4096 - 16. A
// match copies `length` (3..18; 3..16 in every file we know of) bytes one at a time from the window
// position on, so a match may overlap the bytes it writes. The last group may have fewer items than
// its flag byte has bits; the length in the header says where the data ends.
//
// The expander keeps no ring: output byte n sits at ring position
// (n + 4096 - 16) mod 4096, so a window position names the byte `distance`
// back in the output (1..4096), and a distance beyond the start of the output
// reads one of the spaces the ring started with.
#include "lz/szdd.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace tazlon::lz {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
constexpr std::size_t kModeOffset = 8;
constexpr std::size_t kMissingCharOffset = 9;
constexpr std::size_t kLengthOffset = 10;
constexpr std::uint8_t kModeLzss = 'A';

constexpr std::size_t kWindowSize = 4096;
constexpr std::size_t kWindowMask = kWindowSize - 1;
constexpr std::size_t kStartPosition = kWindowSize - 16;
constexpr std::uint8_t kWindowFill = ' ';
constexpr std::size_t kMinMatch = 3;
// 4 bits of length + 3 allow 18, and the expander takes 18. The coders that
// made the format's files never write more than 16 (the look-ahead that also
// sets the start position), and 7-Zip refuses longer matches, so neither does
// the compressor.
constexpr std::size_t kMaxCodedMatch = 18;
constexpr std::size_t kMaxMatch = 16;
// One output byte costs at least 2/18 input byte (a longest match), so a
// stream of n bytes never expands to more than 9 n bytes.
constexpr std::size_t kMaxExpansion = kMaxCodedMatch / 2;

// The compressor reaches back no further than those coders do (the ring less
// its look-ahead), so every expander that keeps such a ring reads our matches.
constexpr std::size_t kMaxDistance = kWindowSize - kMaxMatch;
constexpr unsigned kHashBits = 14;
constexpr int kChainLimit = 128;
// A match this long is taken without looking one byte further for a longer one.
constexpr std::size_t kLazyLimit = 16;

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Match {
  std::size_t length = 0;
  std::size_t distance = 0;
};

// Hash chains over `buf` = kMaxDistance spaces followed by the data: the
// spaces stand for the window's starting contents, so runs of spaces at the
// start of a file become matches as the format allows.
class MatchFinder {
 public:
  explicit MatchFinder(const std::vector<std::uint8_t>& buf)
      : m_buf(buf), m_head(std::size_t{1} << kHashBits, -1), m_prev(kWindowSize, -1) {}

  void Insert(std::size_t i) {
    if (i + kMinMatch > m_buf.size()) return;
    const std::uint32_t h = Hash(i);
    m_prev[i & kWindowMask] = m_head[h];
    m_head[h] = static_cast<std::int32_t>(i);
  }

  // The longest match for position i among the inserted positions before it.
  Match Find(std::size_t i) const {
    Match best;
    const std::size_t maxLength = std::min(kMaxMatch, m_buf.size() - i);
    if (maxLength < kMinMatch) return best;
    const std::uint8_t* here = m_buf.data() + i;
    std::int32_t candidate = m_head[Hash(i)];
    for (int depth = kChainLimit; candidate >= 0 && depth > 0; --depth) {
      const std::size_t c = static_cast<std::size_t>(candidate);
      // Chains only run backwards; an entry from before the window ends the walk.
      if (c >= i || i - c > kMaxDistance) break;
      const std::uint8_t* there = m_buf.data() + c;
      if (there[best.length] == here[best.length]) {
        std::size_t n = 0;
        while (n < maxLength && there[n] == here[n]) ++n;
        if (n > best.length) {
          best = {n, i - c};
          if (n == maxLength) break;
        }
      }
      candidate = m_prev[c & kWindowMask];
    }
    if (best.length < kMinMatch) best = {};
    return best;
  }

 private:
  std::uint32_t Hash(std::size_t i) const {
    const std::uint32_t v = static_cast<std::uint32_t>(m_buf[i]) |
                            static_cast<std::uint32_t>(m_buf[i + 1]) << 8 |
                            static_cast<std::uint32_t>(m_buf[i + 2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  const std::vector<std::uint8_t>& m_buf;
  std::vector<std::int32_t> m_head;
  std::vector<std::int32_t> m_prev;  // by position mod 4096: the previous one of the same hash
};

// Collects items into groups of a flag byte and eight items.
class GroupWriter {
 public:
  explicit GroupWriter(std::vector<std::uint8_t>& out) : m_out(out) {}

  void Literal(std::uint8_t byte) {
    const std::uint8_t bit = NextBit();
    m_out[m_flagIndex] |= bit;
    m_out.push_back(byte);
  }

  void Copy(std::size_t windowPosition, std::size_t length) {
    assert(windowPosition < kWindowSize && length >= kMinMatch && length <= kMaxMatch);
    NextBit();
    m_out.push_back(static_cast<std::uint8_t>(windowPosition & 0xFF));
    m_out.push_back(
        static_cast<std::uint8_t>(((windowPosition >> 4) & 0xF0) | (length - kMinMatch)));
  }

 private:
  std::uint8_t NextBit() {
    if (m_bit == 8) {
      m_flagIndex = m_out.size();
      m_out.push_back(0);
      m_bit = 0;
    }
    return static_cast<std::uint8_t>(1u << m_bit++);
  }

  std::vector<std::uint8_t>& m_out;
  std::size_t m_flagIndex = 0;
  unsigned m_bit = 8;
};

}  // namespace

const char* LzStatusText(LzStatus status) {
  switch (status) {
    case LzStatus::Ok:
      return "done";
    case LzStatus::NotSzdd:
      return "not an SZDD compressed file";
    case LzStatus::Truncated:
      return "the compressed file is cut short";
    case LzStatus::Corrupt:
      return "the compressed file is damaged or uses an unknown method";
    case LzStatus::ReadFailed:
      return "the file could not be read";
    case LzStatus::WriteFailed:
      return "the file could not be written";
    case LzStatus::TooLarge:
      return "the file is too large to compress (4 GB at most)";
  }
  return "unknown error";
}

bool IsSzdd(std::span<const std::uint8_t> header) {
  return header.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), header.begin());
}

std::vector<std::uint8_t> SzddCompress(std::span<const std::uint8_t> data, char missingChar) {
  assert(data.size() <= 0xFFFFFFFFu);
  std::vector<std::uint8_t> out(kSzddHeaderSize);
  out.reserve(kSzddHeaderSize + data.size() + data.size() / 8 + 1);
  std::copy(kSignature.begin(), kSignature.end(), out.begin());
  out[kModeOffset] = kModeLzss;
  out[kMissingCharOffset] = static_cast<std::uint8_t>(missingChar);
  const auto length = static_cast<std::uint32_t>(data.size());
  for (std::size_t k = 0; k < 4; ++k) {
    out[kLengthOffset + k] = static_cast<std::uint8_t>(length >> (8 * k));
  }

  std::vector<std::uint8_t> buf(kMaxDistance + data.size(), kWindowFill);
  std::copy(data.begin(), data.end(), buf.begin() + kMaxDistance);
  MatchFinder finder(buf);
  for (std::size_t i = 0; i < kMaxDistance; ++i) finder.Insert(i);

  GroupWriter writer(out);
  const std::size_t end = buf.size();
  std::size_t i = kMaxDistance;
  Match current = finder.Find(i);
  while (i < end) {
    finder.Insert(i);
    if (current.length == 0) {
      writer.Literal(buf[i]);
      ++i;
      current = finder.Find(i);
      continue;
    }
    if (current.length < kLazyLimit) {
      const Match next = finder.Find(i + 1);
      if (next.length > current.length) {
        writer.Literal(buf[i]);
        ++i;
        current = next;
        continue;
      }
    }
    // Window position of the source: buf index s holds output byte s - kMaxDistance.
    const std::size_t source = i - current.distance;
    writer.Copy((source + kStartPosition - kMaxDistance) & kWindowMask, current.length);
    for (std::size_t j = i + 1; j < i + current.length; ++j) finder.Insert(j);
    i += current.length;
    current = finder.Find(i);
  }
  return out;
}

LzStatus SzddExpand(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  out.clear();
  if (in.size() < kSzddHeaderSize) {
    // A cut header: what there is of the signature (four bytes at least) matches.
    const std::size_t n = std::min(in.size(), kSignature.size());
    if (n >= 4 && std::equal(in.begin(), in.begin() + n, kSignature.begin())) {
      return LzStatus::Truncated;
    }
    return LzStatus::NotSzdd;
  }
  if (!IsSzdd(in)) return LzStatus::NotSzdd;
  if (in[kModeOffset] != kModeLzss) return LzStatus::Corrupt;
  const std::size_t length = ReadLe32(in.data() + kLengthOffset);
  const std::size_t dataSize = in.size() - kSzddHeaderSize;
  // Data too short for the length in the header can only end early: say so
  // before allocating what the header asks for.
  if (length / kMaxExpansion > dataSize) return LzStatus::Truncated;

  out.resize(length);
  std::uint8_t* const o = out.data();
  const std::uint8_t* p = in.data() + kSzddHeaderSize;
  const std::uint8_t* const end = in.data() + in.size();
  std::size_t n = 0;
  auto fail = [&out](LzStatus status) {
    out.clear();
    out.shrink_to_fit();
    return status;
  };
  while (n < length) {
    if (p == end) return fail(LzStatus::Truncated);
    unsigned flags = *p++;
    for (int item = 0; item < 8 && n < length; ++item, flags >>= 1) {
      if (flags & 1u) {
        if (p == end) return fail(LzStatus::Truncated);
        o[n++] = *p++;
        continue;
      }
      if (end - p < 2) return fail(LzStatus::Truncated);
      const std::size_t position = p[0] | static_cast<std::size_t>(p[1] & 0xF0) << 4;
      const std::size_t count = std::min<std::size_t>((p[1] & 0x0F) + kMinMatch, length - n);
      p += 2;
      std::size_t distance = (n + kStartPosition - position) & kWindowMask;
      if (distance == 0) distance = kWindowSize;
      if (distance <= n) {
        const std::uint8_t* src = o + (n - distance);
        if (distance >= count) {
          std::memcpy(o + n, src, count);
        } else {
          for (std::size_t k = 0; k < count; ++k) o[n + k] = src[k];
        }
        n += count;
      } else {
        for (std::size_t k = 0; k < count; ++k, ++n) {
          o[n] = n >= distance ? o[n - distance] : kWindowFill;
        }
      }
    }
  }
  return LzStatus::Ok;
}

std::string SzddExpandedName(std::string_view compressedName,
                             std::span<const std::uint8_t> header) {
  std::string name(compressedName);
  if (name.empty() || name.back() != '_') return name;
  if (!IsSzdd(header) || header.size() < kSzddHeaderSize) return name;
  char missing = static_cast<char>(header[kMissingCharOffset]);
  if (missing == '\0') {
    name.pop_back();
    return name;
  }
  // The header is outside input: a character that would turn the name into
  // another path ('/', or DOS's '\\') or an unprintable name leaves the name as it is.
  const auto code = static_cast<unsigned char>(missing);
  if (missing == '/' || missing == '\\' || code < 0x20 || code == 0x7F) return name;
  // The character takes the case of the name it goes back into.
  const std::size_t slash = name.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  bool anyUpper = false;
  bool anyLower = false;
  for (std::size_t k = start; k < name.size(); ++k) {
    anyUpper = anyUpper || (name[k] >= 'A' && name[k] <= 'Z');
    anyLower = anyLower || (name[k] >= 'a' && name[k] <= 'z');
  }
  if (anyLower && !anyUpper && missing >= 'A' && missing <= 'Z') missing += 'a' - 'A';
  if (anyUpper && missing >= 'a' && missing <= 'z') missing -= 'a' - 'A';
  name.back() = missing;
  return name;
}

}  // namespace tazlon::lz
