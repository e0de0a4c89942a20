#include "zip/shannon_fano.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace tazlon {
namespace {

// Longest code allowed in the part split off the all-zero path at depth k.
int ZeroPathLimit(int depth) {
  if (depth < 4) return 8;
  if (depth < 6) return 12;
  if (depth < 8) return 14;
  return 16;
}

// Symbols that a subtree may hold: a plain node at `depth` whose codes may
// reach `maxBits` holds 2^(maxBits - depth).
std::uint64_t PlainCapacity(int depth, int maxBits) {
  return depth > maxBits ? 0 : std::uint64_t{1} << (maxBits - depth);
}

class Builder {
 public:
  Builder(std::span<const std::uint32_t> counts, int maxBits)
      : m_counts(counts), m_maxBits(maxBits), m_order(counts.size()), m_depth(counts.size()) {
    std::iota(m_order.begin(), m_order.end(), 0);
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
      if (counts[a] != counts[b]) return counts[a] > counts[b];
      return a > b;
    });
    m_prefix.assign(counts.size() + 1, 0);
    for (std::size_t i = 0; i < counts.size(); ++i)
      m_prefix[i + 1] = m_prefix[i] + counts[m_order[i]];
    // Capacity of a node on the all-zero path, from the deepest up.
    m_zeroCapacity.assign(maxBits + 2, 0);
    m_zeroCapacity[maxBits] = 1;
    for (int d = maxBits - 1; d >= 0; --d)
      m_zeroCapacity[d] = PlainCapacity(d + 1, OneLimit(d)) + m_zeroCapacity[d + 1];
  }

  bool Build() {
    if (m_order.size() > m_zeroCapacity[0]) return false;
    return Split(0, m_order.size(), 0, m_maxBits, true);
  }

  const std::vector<int>& order() const { return m_order; }
  const std::vector<int>& depth() const { return m_depth; }

 private:
  int OneLimit(int depth) const { return std::min(ZeroPathLimit(depth), m_maxBits); }

  // Splits sorted symbols [begin, end) sitting at `depth`.
  bool Split(std::size_t begin, std::size_t end, int depth, int maxBits, bool zeroPath) {
    const std::size_t n = end - begin;
    if (n == 1) {
      if (depth == 0) return false;
      m_depth[begin] = depth;
      return true;
    }
    if (depth >= maxBits) return false;
    const int oneMax = zeroPath ? OneLimit(depth) : maxBits;
    const std::uint64_t oneCap = PlainCapacity(depth + 1, oneMax);
    const std::uint64_t zeroCap =
        zeroPath ? m_zeroCapacity[depth + 1] : PlainCapacity(depth + 1, maxBits);
    const std::size_t lo = n > zeroCap ? std::max<std::size_t>(1, n - zeroCap) : 1;
    const std::size_t hi = std::min<std::size_t>(n - 1, oneCap);
    if (lo > hi) return false;

    const std::uint64_t total = m_prefix[end] - m_prefix[begin];
    std::size_t split;
    if (total == 0) {
      // Nothing to weigh: keep the part balanced, which keeps its description short.
      split = std::clamp<std::size_t>(n / 2, lo, hi);
    } else {
      split = lo;
      std::uint64_t best = UINT64_MAX;
      for (std::size_t a = lo; a <= hi; ++a) {
        const std::uint64_t twice = 2 * (m_prefix[begin + a] - m_prefix[begin]);
        const std::uint64_t dist = twice > total ? twice - total : total - twice;
        if (dist < best) {
          best = dist;
          split = a;
        }
        if (twice >= total) break;  // further splits only move away from half
      }
    }
    return Split(begin, begin + split, depth + 1, oneMax, false) &&
           Split(begin + split, end, depth + 1, maxBits, zeroPath);
  }

  std::span<const std::uint32_t> m_counts;
  int m_maxBits;
  std::vector<int> m_order;  // symbols by falling frequency
  std::vector<int> m_depth;  // code length of m_order[i]
  std::vector<std::uint64_t> m_prefix;
  std::vector<std::uint64_t> m_zeroCapacity;
};

std::vector<int> FrequencyOrder(std::span<const std::uint32_t> counts) {
  std::vector<int> order(counts.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (counts[a] != counts[b]) return counts[a] > counts[b];
    return a > b;
  });
  return order;
}

}  // namespace

std::vector<std::uint8_t> ShannonFanoLengths(std::span<const std::uint32_t> counts, int maxBits) {
  assert(counts.size() >= 2 && counts.size() <= 256 && maxBits >= 1 && maxBits <= 16);
  Builder builder(counts, maxBits);
  if (!builder.Build()) return {};
  // The split gives every depth its number of codes; hand the shortest to the
  // most frequent symbols so that no symbol is coded longer than a rarer one.
  std::vector<int> depths = builder.depth();
  std::sort(depths.begin(), depths.end());
  std::vector<std::uint8_t> lengths(counts.size());
  for (std::size_t i = 0; i < depths.size(); ++i)
    lengths[builder.order()[i]] = static_cast<std::uint8_t>(depths[i]);
  return lengths;
}

bool ApplyByte255Rule(std::span<const std::uint32_t> counts, std::span<std::uint8_t> lengths) {
  constexpr int kMinBits = 10;
  if (lengths.size() <= 255 || lengths[255] >= kMinBits) return true;
  const std::vector<int> order = FrequencyOrder(counts);
  auto at = std::find(order.begin(), order.end(), 255);
  for (auto it = at + 1; it != order.end(); ++it) {
    if (lengths[*it] >= kMinBits) {
      std::swap(lengths[*it], lengths[255]);
      return true;
    }
  }
  return false;
}

std::vector<std::uint16_t> ImplodeCodes(std::span<const std::uint8_t> lengths) {
  // Canonical codes (shorter first, lower symbol first), complemented: that is
  // the assignment of the APPNOTE, where the longest code of the last symbol is 0.
  int countOf[17] = {};
  for (std::uint8_t len : lengths) ++countOf[len];
  countOf[0] = 0;
  unsigned next[17] = {};
  unsigned code = 0;
  for (int len = 1; len <= 16; ++len) {
    code = (code + countOf[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    const unsigned value = ~next[len]++ & ((1u << len) - 1);
    // The code goes out most significant bit first; the stream is LSB first.
    unsigned reversed = 0;
    for (int b = 0; b < len; ++b) reversed |= ((value >> b) & 1u) << (len - 1 - b);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
  return codes;
}

std::vector<std::uint8_t> EncodeTree(std::span<const std::uint8_t> lengths) {
  std::vector<std::uint8_t> out{0};
  std::size_t i = 0;
  while (i < lengths.size()) {
    std::size_t run = 1;
    while (run < 16 && i + run < lengths.size() && lengths[i + run] == lengths[i]) ++run;
    out.push_back(static_cast<std::uint8_t>(((run - 1) << 4) | (lengths[i] - 1)));
    i += run;
  }
  out[0] = static_cast<std::uint8_t>(out.size() - 2);
  return out;
}

std::uint64_t CodedBits(std::span<const std::uint32_t> counts,
                        std::span<const std::uint8_t> lengths) {
  std::uint64_t bits = 0;
  for (std::size_t s = 0; s < counts.size(); ++s) bits += std::uint64_t{counts[s]} * lengths[s];
  return bits;
}

}  // namespace tazlon
