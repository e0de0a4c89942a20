// The SZDD expander on any bytes: it must never read or write out of bounds,
// what it accepts has exactly the header's length, and what our compressor
// makes of that output must expand back to it.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "lz/szdd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  std::vector<std::uint8_t> out;
  const tazlon::lz::LzStatus status = tazlon::lz::SzddExpand(in, out);
  (void)tazlon::lz::SzddExpandedName("FUZZ.EX_", in);
  if (status != tazlon::lz::LzStatus::Ok) {
    if (!out.empty()) std::abort();
    return 0;
  }
  const std::uint32_t length =
      data[10] | data[11] << 8 | data[12] << 16 | static_cast<std::uint32_t>(data[13]) << 24;
  if (out.size() != length) std::abort();
  std::vector<std::uint8_t> back;
  if (tazlon::lz::SzddExpand(tazlon::lz::SzddCompress(out, 'x'), back) !=
          tazlon::lz::LzStatus::Ok ||
      back != out) {
    std::abort();
  }
  return 0;
}
