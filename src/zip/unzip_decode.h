// Plumbing shared by the member decompressors: where compressed bytes come
// from, where decoded bytes go, an LSB-first bit reader and the sliding window.
//
// Compressed data are untrusted. The bit reader never reads past its source:
// once the source is dry it feeds zero bytes and counts them, and a decoder
// that consumes more than a few of those reports kBadData instead of looping
// on made-up input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace tazlon::zip {

// How a decompressor ended.
enum class DecodeStatus {
  kOk,        // the member's data were decoded completely
  kBadData,   // damaged or truncated data, or tables that cannot be built
  kNoMemory,  // a working table could not be allocated
  kStopped,   // the sink refused more bytes (write failure, size exceeded)
};

// The compressed bytes of one member, in chunks.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next chunk; empty once the member's data are exhausted.
  virtual std::span<const std::uint8_t> Next() = 0;
};

// The decoded bytes of one member.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes `size` bytes. Returns false when decoding must stop.
  virtual bool Put(const std::uint8_t* data, std::size_t size) = 0;
};

// A source over one buffer in memory (tests, fuzzing, benchmarks).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> data) : m_data(data) {}
  std::span<const std::uint8_t> Next() override {
    auto chunk = m_data;
    m_data = {};
    return chunk;
  }

 private:
  std::span<const std::uint8_t> m_data;
};

// LSB-first bit reader as every ZIP method uses it.
class BitReader {
 public:
  explicit BitReader(ByteSource& source) : m_source(source) {}

  // Makes at least 57 bits available (zero bits past the end of the data).
  inline void Refill() {
    if (m_end - m_p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, m_p, 8);  // little-endian hosts only (x86-64, arm64)
      m_bits |= word << m_count;
      m_p += (63 - m_count) >> 3;
      m_count |= 56;
      return;
    }
    RefillSlow();
  }
  // The next `n` bits (n <= 32), not consumed. Needs a Refill() covering them.
  inline std::uint32_t Peek(unsigned n) const {
    return static_cast<std::uint32_t>(m_bits & ((std::uint64_t(1) << n) - 1));
  }
  inline std::uint64_t Bits() const { return m_bits; }
  inline void Drop(unsigned n) {
    m_bits >>= n;
    m_count -= n;
  }
  // Refill, read and consume `n` bits (n <= 32).
  inline std::uint32_t Get(unsigned n) {
    if (m_count < n) Refill();
    std::uint32_t v = Peek(n);
    Drop(n);
    return v;
  }
  // Drops the bits up to the next byte boundary.
  void AlignToByte() { Drop(m_count & 7); }
  unsigned Count() const { return m_count; }

  // True when the decoder has eaten into the zero padding past the data.
  bool Overrun() const { return m_padded * 8 > m_count; }
  // True when so much padding was fed that the data are surely truncated.
  bool FarOverrun() const { return m_padded > 16; }
  // True when fewer than `n` real bits remain.
  bool RealBitsBelow(unsigned n) {
    if (m_count < n + 8 * m_padded) Refill();
    return m_count < n + 8 * m_padded;
  }

  // Copies up to `size` whole bytes of input: first those held in the bit
  // buffer (must be byte-aligned), then straight from the source. Returns the
  // number copied (less than `size` at the end of the data).
  std::size_t ReadBytes(std::uint8_t* dst, std::size_t size);

 private:
  void RefillSlow();

  ByteSource& m_source;
  const std::uint8_t* m_p = nullptr;
  const std::uint8_t* m_end = nullptr;
  std::uint64_t m_bits = 0;
  unsigned m_count = 0;
  std::size_t m_padded = 0;  // zero bytes fed after the source ran dry
  bool m_dry = false;
};

// The output window of the LZ77-style methods: 32 KB of history followed by
// room for new bytes, handed to the sink in large pieces. It starts with 32 KB
// of zeros behind it, which is what old PKZIP streams expect when a match
// reaches back past the start of the file; inflate checks distances itself.
class SlidingWindow {
 public:
  static constexpr std::size_t kHistory = 32768;
  static constexpr std::size_t kFlushAt = kHistory + 131072;
  static constexpr std::size_t kSlack = 1024;  // a match never runs past this

  explicit SlidingWindow(ByteSink& sink);

  std::uint8_t* data() { return m_buf.get(); }
  // Write position: bytes [kHistory - history, pos) are valid.
  std::size_t pos = kHistory;

  // Hands new bytes to the sink and, when the work area is full, slides the
  // last 32 KB to the front. False when the sink refused.
  bool Flush();
  // Flush() when the work area is full.
  inline bool MaybeFlush() { return pos < kFlushAt || Flush(); }
  // Bytes produced so far.
  std::uint64_t Total() const { return m_total + (pos - m_flushed); }

 private:
  ByteSink& m_sink;
  std::unique_ptr<std::uint8_t[]> m_buf;
  std::size_t m_flushed = kHistory;
  std::uint64_t m_total = 0;
};

// Copies a match of `length` bytes from `distance` back, allowing overlap.
inline void CopyMatch(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = out - distance;
  if (distance >= 8) {
    // Eight bytes at a time; overruns of up to 7 bytes land in the slack.
    for (std::size_t i = 0; i < length; i += 8) std::memcpy(out + i, from + i, 8);
  } else if (distance == 1) {
    std::memset(out, *from, length);
  } else {
    for (std::size_t i = 0; i < length; ++i) out[i] = from[i];
  }
}

}  // namespace tazlon::zip
