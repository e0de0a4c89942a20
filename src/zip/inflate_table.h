// Decoding tables for canonical prefix codes: deflate's Huffman codes and
// (read with inverted bits) implode's Shannon-Fano codes.
//
// A table has 2^rootBits first-level entries indexed by the next rootBits
// input bits; codes longer than that continue in second-level tables sized for
// the longest code under each first-level prefix.
#pragma once

#include <cstdint>
#include <vector>

namespace tazlon::zip {

struct HuffEntry {
  std::uint16_t value;  // symbol payload, or the offset of a second-level table
  std::uint8_t kind;    // one of the k* values below
  std::uint8_t bits;    // bits the code takes (first-level: rootBits for a link)
};

// Entry kinds. 0 to 15: a base value with that many extra bits to follow.
inline constexpr std::uint8_t kHuffInvalid = 0x10;  // no code leads here: damaged data
inline constexpr std::uint8_t kHuffEnd = 0x20;      // end of block
inline constexpr std::uint8_t kHuffSymbol = 0x40;   // a plain symbol (a literal)
inline constexpr std::uint8_t kHuffLink = 0x80;     // | second-level index bits

// What a symbol decodes to.
struct HuffSymbol {
  std::uint16_t value;
  std::uint8_t kind;
};

class HuffTable {
 public:
  static constexpr int kMaxBits = 16;

  // Builds the table for `count` code lengths (0 = symbol unused, at most 16).
  // `symbols` gives each symbol's decoded form; null means {symbol, kHuffSymbol}.
  // Returns false for an over-subscribed set of lengths or a length above 16.
  // Incomplete codes are accepted: their unused entries decode as kHuffInvalid.
  bool Build(const std::uint8_t* lengths, int count, int rootBits,
             const HuffSymbol* symbols = nullptr);

  // Looks up the entry for the low bits of `bits`.
  inline HuffEntry Lookup(std::uint64_t bits) const {
    HuffEntry e = m_entries[bits & m_rootMask];
    if (e.kind & kHuffLink) {
      unsigned sub = e.kind & 0x7F;
      e = m_entries[e.value + ((bits >> m_rootBits) & ((1u << sub) - 1))];
    }
    return e;
  }

  int rootBits() const { return m_rootBits; }

 private:
  std::vector<HuffEntry> m_entries;
  int m_rootBits = 0;
  std::uint32_t m_rootMask = 0;
};

}  // namespace tazlon::zip
