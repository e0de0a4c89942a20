// CRC-32 as ZIP archives use it (PKWARE's APPNOTE): the reflected polynomial
// 0xEDB88320, register preset to all ones, result complemented.
//
// Two ways to use it:
//   - one shot:      uint32_t c = Crc32(bytes);
//   - running value: Crc32 crc; crc.Update(a); crc.Update(b); crc.Value();
// The raw register form (Crc32Update on kCrc32Init, complement at the end) is
// there for loops that keep the register themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tazlon {

inline constexpr std::uint32_t kCrc32Polynomial = 0xEDB88320u;
inline constexpr std::uint32_t kCrc32Init = 0xFFFFFFFFu;

// Advances the raw register `reg` over `size` bytes (no pre- or post-complement).
std::uint32_t Crc32Update(std::uint32_t reg, const void* data, std::size_t size);

// The finished CRC-32 of a whole buffer.
std::uint32_t Crc32(const void* data, std::size_t size);
inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return Crc32(bytes.data(), bytes.size());
}
inline std::uint32_t Crc32(std::string_view bytes) {
  return Crc32(bytes.data(), bytes.size());
}

// A running CRC-32 over data that arrives in pieces.
class Crc32Sum {
 public:
  void Reset() { m_reg = kCrc32Init; }
  void Update(const void* data, std::size_t size) { m_reg = Crc32Update(m_reg, data, size); }
  void Update(std::span<const std::uint8_t> bytes) { Update(bytes.data(), bytes.size()); }
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The CRC of everything so far (the register complemented).
  std::uint32_t Value() const { return ~m_reg; }

 private:
  std::uint32_t m_reg = kCrc32Init;
};

// The classic 256-entry table (entry n = CRC register after shifting byte n).
const std::uint32_t* Crc32Table();

}  // namespace tazlon
