// Shannon-Fano code trees of the imploding method (PKWARE's APPNOTE, method 6).
//
// An imploded member carries its trees as code lengths only; the decoder
// rebuilds the codes from them. So what we choose here is a length for every
// symbol, and the lengths must form a complete prefix code (every decoder
// refuses an incomplete one).
//
// How the lengths are chosen: symbols sorted by falling frequency (the higher
// symbol first on equal frequency) are split recursively into a more frequent
// part (next bit 1) and a less frequent part (next bit 0), at the point nearest
// to half of the part's total frequency. Along the all-zero path the part split
// off at depth k may hold codes of at most 8 bits for k = 0..3, 12 for 4 and 5,
// 14 for 6 and 7 and 16 from 8 on (old table-driven decoders rely on this), and
// nothing is ever longer than the tree's own limit (16 bits for literals and
// lengths, 8 for distances). The lengths are then handed out again so that a
// more frequent symbol never has a longer code than a less frequent one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tazlon {

inline constexpr int kLiteralTreeMaxBits = 16;
inline constexpr int kLengthTreeMaxBits = 16;
inline constexpr int kDistanceTreeMaxBits = 8;

// Code lengths (1..maxBits) for counts.size() symbols (2 to 256).
// REQUIRES: 2 <= counts.size() <= 256, 1 <= maxBits <= 16.
// Returns an empty vector when the symbols cannot fit (never for the trees of
// the imploding method).
std::vector<std::uint8_t> ShannonFanoLengths(std::span<const std::uint32_t> counts, int maxBits);

// The literal tree's extra rule: byte 255 must not have a code shorter than 10
// bits. When it has, it trades its length with the first less frequent symbol
// (in the order above) that has 10 bits or more. Returns false when no such
// symbol exists: 255 is then left with its short code.
bool ApplyByte255Rule(std::span<const std::uint32_t> counts, std::span<std::uint8_t> lengths);

// The codes the format assigns to `lengths`, each ready to be sent LSB first
// (bit 0 goes out first). Decoders complement and look up what they read, so
// the longest code of the highest symbol is all zeros.
std::vector<std::uint16_t> ImplodeCodes(std::span<const std::uint8_t> lengths);

// The tree as it is stored ahead of the data: a byte count minus one, then
// bytes holding (length - 1) in the low nibble and (run - 1) in the high one,
// a run being at most 16 consecutive symbols of the same length.
std::vector<std::uint8_t> EncodeTree(std::span<const std::uint8_t> lengths);

// The total bits of `counts` coded with `lengths`.
std::uint64_t CodedBits(std::span<const std::uint32_t> counts,
                        std::span<const std::uint8_t> lengths);

}  // namespace tazlon
