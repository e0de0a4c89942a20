#include "zip/unshrink.h"

#include <memory>
#include <new>
#include <vector>

namespace tazlon::zip {
namespace {

constexpr unsigned kMaxCodeBits = 13;
constexpr unsigned kCodes = 1u << kMaxCodeBits;  // 8192
constexpr unsigned kControl = 256;
constexpr unsigned kFirstFree = 257;

struct Tables {
  std::uint16_t prefix[kCodes];
  std::uint8_t suffix[kCodes];
  bool used[kCodes];
  bool isPrefix[kCodes];
  std::uint8_t stack[kCodes];
};

class Output {
 public:
  explicit Output(ByteSink& sink) : m_sink(sink), m_buf(kSize) {}
  // Appends; false when the sink refused.
  bool Put(const std::uint8_t* p, std::size_t n) {
    if (m_used + n > kSize && !Flush()) return false;
    std::memcpy(m_buf.data() + m_used, p, n);
    m_used += n;
    return true;
  }
  bool Flush() {
    bool ok = m_used == 0 || m_sink.Put(m_buf.data(), m_used);
    m_used = 0;
    return ok;
  }

 private:
  static constexpr std::size_t kSize = 65536;
  ByteSink& m_sink;
  std::vector<std::uint8_t> m_buf;
  std::size_t m_used = 0;
};

}  // namespace

DecodeStatus Unshrink(ByteSource& source, ByteSink& sink, std::uint64_t size) {
  try {
    auto t = std::make_unique<Tables>();
    for (unsigned c = 0; c < kCodes; ++c) {
      t->prefix[c] = 0;
      t->suffix[c] = static_cast<std::uint8_t>(c);
      t->used[c] = c <= kControl;
    }
    BitReader in(source);
    Output out(sink);
    unsigned codeBits = 9;
    unsigned nextFree = kFirstFree;
    int prev = -1;
    std::uint64_t left = size;

    while (left && !in.RealBitsBelow(codeBits)) {
      unsigned code = in.Get(codeBits);
      if (code == kControl) {
        if (in.RealBitsBelow(codeBits)) return DecodeStatus::kBadData;
        unsigned sub = in.Get(codeBits);
        if (sub == 1) {
          if (++codeBits > kMaxCodeBits) return DecodeStatus::kBadData;
        } else if (sub == 2) {
          // Partial clearing: free every entry that is no other entry's prefix.
          for (unsigned c = kFirstFree; c < kCodes; ++c) t->isPrefix[c] = false;
          for (unsigned c = kFirstFree; c < kCodes; ++c)
            if (t->used[c]) t->isPrefix[t->prefix[c]] = true;
          for (unsigned c = kFirstFree; c < kCodes; ++c)
            if (!t->isPrefix[c]) t->used[c] = false;
          nextFree = kFirstFree;
          while (nextFree < kCodes && t->used[nextFree]) ++nextFree;
        } else {
          return DecodeStatus::kBadData;
        }
        continue;
      }

      // The string of `code`, built backwards on the stack.
      std::uint8_t* const top = t->stack + kCodes;
      std::uint8_t* s = top;
      if (prev < 0) {
        if (code > 255) return DecodeStatus::kBadData;
        *--s = static_cast<std::uint8_t>(code);
      } else {
        unsigned c = code;
        std::uint8_t tail = 0;
        bool kwkwk = !t->used[c];
        if (kwkwk) {
          // The code being defined right now: the previous string plus its own
          // first byte (that byte is put in place once the string is known).
          c = static_cast<unsigned>(prev);
          --s;  // room for the tail
        }
        while (c > kControl) {
          if (s == t->stack) return DecodeStatus::kBadData;  // a loop in the table
          *--s = t->suffix[c];
          c = t->prefix[c];
        }
        if (c == kControl || s == t->stack) return DecodeStatus::kBadData;
        *--s = static_cast<std::uint8_t>(c);
        if (kwkwk) {
          tail = *s;
          top[-1] = tail;
        }
        // The new entry: the previous string plus the first byte of this one.
        if (nextFree < kCodes) {
          t->prefix[nextFree] = static_cast<std::uint16_t>(prev);
          t->suffix[nextFree] = *s;
          t->used[nextFree] = true;
          while (nextFree < kCodes && t->used[nextFree]) ++nextFree;
        }
      }
      std::size_t n = static_cast<std::size_t>(top - s);
      if (n > left) n = static_cast<std::size_t>(left);
      if (!out.Put(s, n)) return DecodeStatus::kStopped;
      left -= n;
      prev = static_cast<int>(code);
      if (in.FarOverrun()) return DecodeStatus::kBadData;
    }
    if (!out.Flush()) return DecodeStatus::kStopped;
    return DecodeStatus::kOk;
  } catch (const std::bad_alloc&) {
    return DecodeStatus::kNoMemory;
  }
}

}  // namespace tazlon::zip
