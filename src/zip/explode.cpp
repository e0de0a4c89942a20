#include "zip/explode.h"

#include <array>
#include <new>

#include "zip/inflate_table.h"

namespace tazlon::zip {
namespace {

// A tree arrives as a byte count minus one, then bytes holding the bit length
// minus one (low nibble) and the number of symbols in a row with that length
// minus one (high nibble). Together they must cover exactly `count` symbols.
bool ReadTree(BitReader& in, int count, int rootBits, HuffTable& table) {
  std::array<std::uint8_t, 256> lengths{};
  unsigned bytes = in.Get(8) + 1;
  int n = 0;
  while (bytes--) {
    unsigned b = in.Get(8);
    int len = static_cast<int>(b & 0x0F) + 1;
    int repeat = static_cast<int>(b >> 4) + 1;
    if (n + repeat > count) return false;
    while (repeat--) lengths[n++] = static_cast<std::uint8_t>(len);
  }
  if (n != count || in.Overrun()) return false;
  return table.Build(lengths.data(), count, rootBits);
}

}  // namespace

DecodeStatus Explode(ByteSource& source, ByteSink& sink, std::uint64_t size, unsigned flags) {
  try {
    const bool bigDictionary = flags & 2;
    const bool literalTree = flags & 4;
    const unsigned lowBits = bigDictionary ? 7 : 6;
    const unsigned minMatch = literalTree ? 3 : 2;

    BitReader in(source);
    HuffTable lit, len, dist;
    if (literalTree && !ReadTree(in, 256, 9, lit)) return DecodeStatus::kBadData;
    if (!ReadTree(in, 64, 7, len) || !ReadTree(in, 64, 7, dist)) return DecodeStatus::kBadData;

    SlidingWindow win(sink);
    std::uint8_t* const buf = win.data();
    std::uint64_t left = size;
    std::size_t pos = win.pos;
    while (left) {
      if (pos >= SlidingWindow::kFlushAt) {
        win.pos = pos;
        if (!win.Flush()) return DecodeStatus::kStopped;
        pos = win.pos;
        if (in.FarOverrun()) return DecodeStatus::kBadData;
      }
      in.Refill();
      // The codes are sent with their bits inverted.
      if (in.Peek(1)) {
        in.Drop(1);
        std::uint8_t byte;
        if (literalTree) {
          HuffEntry e = lit.Lookup(~in.Bits());
          if (e.kind != kHuffSymbol) return DecodeStatus::kBadData;
          in.Drop(e.bits);
          byte = static_cast<std::uint8_t>(e.value);
        } else {
          byte = static_cast<std::uint8_t>(in.Peek(8));
          in.Drop(8);
        }
        buf[pos++] = byte;
        --left;
        continue;
      }
      in.Drop(1);
      std::size_t distance = in.Peek(lowBits);
      in.Drop(lowBits);
      HuffEntry e = dist.Lookup(~in.Bits());
      if (e.kind != kHuffSymbol) return DecodeStatus::kBadData;
      in.Drop(e.bits);
      distance = ((std::size_t(e.value) << lowBits) | distance) + 1;
      e = len.Lookup(~in.Bits());
      if (e.kind != kHuffSymbol) return DecodeStatus::kBadData;
      in.Drop(e.bits);
      std::size_t length = e.value;
      if (length == 63) {
        length += in.Peek(8);
        in.Drop(8);
      }
      length += minMatch;
      if (length > left) length = static_cast<std::size_t>(left);
      CopyMatch(buf + pos, distance, length);
      pos += length;
      left -= length;
    }
    win.pos = pos;
    if (!win.Flush()) return DecodeStatus::kStopped;
    return in.Overrun() ? DecodeStatus::kBadData : DecodeStatus::kOk;
  } catch (const std::bad_alloc&) {
    return DecodeStatus::kNoMemory;
  }
}

}  // namespace tazlon::zip
