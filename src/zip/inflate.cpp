#include "zip/inflate.h"

#include <array>
#include <new>

#include "zip/inflate_table.h"

namespace tazlon::zip {
namespace {

// First-level table sizes: 9 bits for literal/length codes, 6 for distances.
constexpr int kLitRootBits = 9;
constexpr int kDistRootBits = 6;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                     4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                     9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Order in which the code-length code lengths arrive.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

struct SymbolTables {
  std::array<HuffSymbol, 288> lit;
  std::array<HuffSymbol, 32> dist;
};

constexpr SymbolTables MakeSymbols() {
  SymbolTables t{};
  for (int s = 0; s < 256; ++s) t.lit[s] = {static_cast<std::uint16_t>(s), kHuffSymbol};
  t.lit[256] = {0, kHuffEnd};
  for (int s = 257; s < 286; ++s) t.lit[s] = {kLengthBase[s - 257], kLengthExtra[s - 257]};
  t.lit[286] = t.lit[287] = {0, kHuffInvalid};
  for (int s = 0; s < 30; ++s) t.dist[s] = {kDistBase[s], kDistExtra[s]};
  t.dist[30] = t.dist[31] = {0, kHuffInvalid};
  return t;
}
constexpr SymbolTables kSymbols = MakeSymbols();

class Inflater {
 public:
  Inflater(ByteSource& source, ByteSink& sink) : m_in(source), m_win(sink) {}

  DecodeStatus Run() {
    bool last = false;
    while (!last) {
      last = m_in.Get(1);
      unsigned type = m_in.Get(2);
      DecodeStatus st;
      if (type == 0) {
        st = Stored();
      } else if (type == 1) {
        if (!m_haveFixed && !BuildFixed()) return DecodeStatus::kBadData;
        st = Codes(m_fixedLit, m_fixedDist);
      } else if (type == 2) {
        if (!ReadDynamic()) return DecodeStatus::kBadData;
        st = Codes(m_lit, m_dist);
      } else {
        return DecodeStatus::kBadData;
      }
      if (st != DecodeStatus::kOk) return st;
      if (m_in.FarOverrun()) return DecodeStatus::kBadData;
    }
    if (!m_win.Flush()) return DecodeStatus::kStopped;
    return m_in.Overrun() ? DecodeStatus::kBadData : DecodeStatus::kOk;
  }

 private:
  bool BuildFixed() {
    std::array<std::uint8_t, 288> lit{};
    for (int s = 0; s < 144; ++s) lit[s] = 8;
    for (int s = 144; s < 256; ++s) lit[s] = 9;
    for (int s = 256; s < 280; ++s) lit[s] = 7;
    for (int s = 280; s < 288; ++s) lit[s] = 8;
    std::array<std::uint8_t, 32> dist;
    dist.fill(5);
    m_haveFixed = m_fixedLit.Build(lit.data(), 288, kLitRootBits, kSymbols.lit.data()) &&
                  m_fixedDist.Build(dist.data(), 32, kDistRootBits, kSymbols.dist.data());
    return m_haveFixed;
  }

  bool ReadDynamic() {
    unsigned nlit = m_in.Get(5) + 257;
    unsigned ndist = m_in.Get(5) + 1;
    unsigned nclen = m_in.Get(4) + 4;
    if (nlit > 286 || ndist > 30) return false;
    std::array<std::uint8_t, 19> clen{};
    for (unsigned i = 0; i < nclen; ++i) clen[kCodeLengthOrder[i]] = m_in.Get(3);
    HuffTable clTable;
    if (!clTable.Build(clen.data(), 19, 7)) return false;

    std::array<std::uint8_t, 286 + 30> lengths{};
    unsigned n = 0;
    while (n < nlit + ndist) {
      m_in.Refill();
      HuffEntry e = clTable.Lookup(m_in.Bits());
      if (e.kind != kHuffSymbol) return false;
      m_in.Drop(e.bits);
      unsigned sym = e.value;
      if (sym < 16) {
        lengths[n++] = static_cast<std::uint8_t>(sym);
        continue;
      }
      unsigned repeat;
      std::uint8_t value = 0;
      if (sym == 16) {
        if (n == 0) return false;
        value = lengths[n - 1];
        repeat = 3 + m_in.Get(2);
      } else if (sym == 17) {
        repeat = 3 + m_in.Get(3);
      } else {
        repeat = 11 + m_in.Get(7);
      }
      if (n + repeat > nlit + ndist) return false;
      while (repeat--) lengths[n++] = value;
      if (m_in.FarOverrun()) return false;
    }
    if (lengths[256] == 0) return false;  // no end-of-block code: the block cannot end
    return m_lit.Build(lengths.data(), static_cast<int>(nlit), kLitRootBits, kSymbols.lit.data()) &&
           m_dist.Build(lengths.data() + nlit, static_cast<int>(ndist), kDistRootBits,
                        kSymbols.dist.data());
  }

  DecodeStatus Stored() {
    m_in.AlignToByte();
    unsigned len = m_in.Get(16);
    unsigned nlen = m_in.Get(16);
    if (len != (~nlen & 0xFFFF)) return DecodeStatus::kBadData;
    while (len) {
      if (!m_win.MaybeFlush()) return DecodeStatus::kStopped;
      std::size_t room = SlidingWindow::kFlushAt - m_win.pos;
      std::size_t n = len < room ? len : room;
      std::size_t got = m_in.ReadBytes(m_win.data() + m_win.pos, n);
      m_win.pos += got;
      if (got < n) return DecodeStatus::kBadData;
      len -= static_cast<unsigned>(n);
    }
    return DecodeStatus::kOk;
  }

  DecodeStatus Codes(const HuffTable& lit, const HuffTable& dist) {
    std::uint8_t* const buf = m_win.data();
    std::size_t pos = m_win.pos;
    for (;;) {
      if (pos >= SlidingWindow::kFlushAt) {
        m_win.pos = pos;
        if (!m_win.Flush()) return DecodeStatus::kStopped;
        pos = m_win.pos;
        if (m_in.FarOverrun()) return DecodeStatus::kBadData;
      }
      m_in.Refill();
      HuffEntry e = lit.Lookup(m_in.Bits());
      m_in.Drop(e.bits);
      if (e.kind == kHuffSymbol) {
        buf[pos++] = static_cast<std::uint8_t>(e.value);
        // A second literal often fits in the bits already loaded.
        if (m_in.Count() >= 15) {
          e = lit.Lookup(m_in.Bits());
          if (e.kind == kHuffSymbol) {
            m_in.Drop(e.bits);
            buf[pos++] = static_cast<std::uint8_t>(e.value);
          }
        }
        continue;
      }
      if (e.kind < 16) {
        unsigned length = e.value + m_in.Peek(e.kind);
        m_in.Drop(e.kind);
        HuffEntry d = dist.Lookup(m_in.Bits());
        if (d.kind >= 16) {
          m_win.pos = pos;
          return DecodeStatus::kBadData;
        }
        m_in.Drop(d.bits);
        std::size_t distance = d.value + m_in.Peek(d.kind);
        m_in.Drop(d.kind);
        m_win.pos = pos;
        if (distance > m_win.Total()) return DecodeStatus::kBadData;
        CopyMatch(buf + pos, distance, length);
        pos += length;
        continue;
      }
      m_win.pos = pos;
      if (e.kind == kHuffEnd) {
        if (m_in.FarOverrun()) return DecodeStatus::kBadData;
        return DecodeStatus::kOk;
      }
      return DecodeStatus::kBadData;
    }
  }

  BitReader m_in;
  SlidingWindow m_win;
  HuffTable m_lit, m_dist, m_fixedLit, m_fixedDist;
  bool m_haveFixed = false;
};

}  // namespace

DecodeStatus Inflate(ByteSource& source, ByteSink& sink) {
  try {
    Inflater inflater(source, sink);
    return inflater.Run();
  } catch (const std::bad_alloc&) {
    return DecodeStatus::kNoMemory;
  }
}

}  // namespace tazlon::zip
