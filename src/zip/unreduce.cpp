#include "zip/unreduce.h"

#include <array>
#include <new>

namespace tazlon::zip {
namespace {

constexpr std::uint8_t kDle = 144;

// Bits of a follower index for a set of n followers (at least one bit).
constexpr unsigned IndexBits(unsigned n) {
  unsigned bits = 1;
  while ((1u << bits) < n) ++bits;
  return bits;
}

}  // namespace

DecodeStatus Unreduce(ByteSource& source, ByteSink& sink, std::uint64_t size, int factor) {
  if (factor < 1 || factor > 4) return DecodeStatus::kBadData;
  try {
    BitReader in(source);
    // Follower sets, from byte 255 down to byte 0: a 6-bit count, then the bytes.
    std::array<std::array<std::uint8_t, 64>, 256> followers;
    std::array<std::uint8_t, 256> count{};
    for (int j = 255; j >= 0; --j) {
      count[j] = static_cast<std::uint8_t>(in.Get(6));
      for (unsigned i = 0; i < count[j]; ++i)
        followers[j][i] = static_cast<std::uint8_t>(in.Get(8));
    }
    if (in.Overrun()) return DecodeStatus::kBadData;

    const unsigned lengthMask = 0xFFu >> factor;
    SlidingWindow win(sink);
    std::uint8_t* const buf = win.data();
    std::uint64_t left = size;
    std::uint8_t last = 0;
    int state = 0;
    unsigned v = 0, length = 0;
    while (left) {
      if (win.pos >= SlidingWindow::kFlushAt) {
        if (!win.Flush()) return DecodeStatus::kStopped;
        if (in.FarOverrun()) return DecodeStatus::kBadData;
      }
      in.Refill();
      std::uint8_t c;
      unsigned n = count[last];
      if (n == 0 || in.Get(1)) {
        c = static_cast<std::uint8_t>(in.Get(8));
      } else {
        unsigned index = in.Get(IndexBits(n));
        if (index >= n) return DecodeStatus::kBadData;
        c = followers[last][index];
      }
      last = c;

      switch (state) {
        case 0:
          if (c == kDle) {
            state = 1;
          } else {
            buf[win.pos++] = c;
            --left;
          }
          break;
        case 1:
          if (c == 0) {
            buf[win.pos++] = kDle;
            --left;
            state = 0;
          } else {
            v = c;
            length = v & lengthMask;
            state = length == lengthMask ? 2 : 3;
          }
          break;
        case 2:
          length += c;
          state = 3;
          break;
        default: {
          std::size_t distance = ((std::size_t(v) >> (8 - factor)) << 8) + c + 1;
          std::size_t n = length + 3;
          if (n > left) n = static_cast<std::size_t>(left);
          CopyMatch(buf + win.pos, distance, n);
          win.pos += n;
          left -= n;
          state = 0;
          break;
        }
      }
    }
    if (!win.Flush()) return DecodeStatus::kStopped;
    return in.Overrun() ? DecodeStatus::kBadData : DecodeStatus::kOk;
  } catch (const std::bad_alloc&) {
    return DecodeStatus::kNoMemory;
  }
}

}  // namespace tazlon::zip
