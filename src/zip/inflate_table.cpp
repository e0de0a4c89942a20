#include "zip/inflate_table.h"

#include <algorithm>
#include <array>

namespace tazlon::zip {
namespace {

inline std::uint32_t Reverse(std::uint32_t code, int len) {
  std::uint32_t r = 0;
  for (int i = 0; i < len; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

}  // namespace

bool HuffTable::Build(const std::uint8_t* lengths, int count, int rootBits,
                      const HuffSymbol* symbols) {
  std::array<int, kMaxBits + 1> perLength{};
  for (int s = 0; s < count; ++s) {
    if (lengths[s] > kMaxBits) return false;
    ++perLength[lengths[s]];
  }
  // Kraft check: more codes of a length than the shorter ones leave room for.
  long left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left = left * 2 - perLength[len];
    if (left < 0) return false;
  }
  std::array<std::uint32_t, kMaxBits + 2> next{};
  std::uint32_t code = 0;
  perLength[0] = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    code = (code + perLength[len - 1]) << 1;
    next[len] = code;
  }

  m_rootBits = rootBits;
  m_rootMask = (1u << rootBits) - 1;
  const std::uint32_t rootSize = 1u << rootBits;

  // First pass: the reversed code of every symbol, and for each first-level
  // prefix the length of its longest code.
  std::vector<std::uint32_t> reversed(count);
  std::vector<std::uint8_t> subBits(rootSize, 0);
  {
    auto n = next;
    for (int s = 0; s < count; ++s) {
      int len = lengths[s];
      if (!len) continue;
      reversed[s] = Reverse(n[len]++, len);
      if (len > rootBits) {
        auto& b = subBits[reversed[s] & m_rootMask];
        b = std::max<std::uint8_t>(b, static_cast<std::uint8_t>(len - rootBits));
      }
    }
  }
  std::size_t total = rootSize;
  for (std::uint32_t p = 0; p < rootSize; ++p)
    if (subBits[p]) total += std::size_t(1) << subBits[p];
  // Offsets are 16 bits; only a grossly incomplete code can need more.
  if (total > 0xFFFF) return false;
  m_entries.assign(total, HuffEntry{0, kHuffInvalid, 0});

  std::vector<std::uint32_t> subOffset(rootSize, 0);
  std::size_t at = rootSize;
  for (std::uint32_t p = 0; p < rootSize; ++p) {
    if (!subBits[p]) continue;
    subOffset[p] = static_cast<std::uint32_t>(at);
    m_entries[p] =
        HuffEntry{static_cast<std::uint16_t>(at), static_cast<std::uint8_t>(kHuffLink | subBits[p]),
                  static_cast<std::uint8_t>(rootBits)};
    at += std::size_t(1) << subBits[p];
  }

  for (int s = 0; s < count; ++s) {
    int len = lengths[s];
    if (!len) continue;
    HuffSymbol sym = symbols ? symbols[s] : HuffSymbol{static_cast<std::uint16_t>(s), kHuffSymbol};
    HuffEntry e{sym.value, sym.kind, static_cast<std::uint8_t>(len)};
    std::uint32_t r = reversed[s];
    if (len <= rootBits) {
      for (std::uint32_t i = r; i < rootSize; i += 1u << len) m_entries[i] = e;
    } else {
      std::uint32_t p = r & m_rootMask;
      std::uint32_t size = 1u << subBits[p];
      for (std::uint32_t i = r >> rootBits; i < size; i += 1u << (len - rootBits))
        m_entries[subOffset[p] + i] = e;
    }
  }
  return true;
}

}  // namespace tazlon::zip
