// A plain SZDD reader and writer for building setup before the LZ engine of
// setup/lz is in the tree; the build uses this file only then. It writes
// literals only (valid SZDD that every expander reads) and expands fully.
#include <cctype>
#include <cstring>

#include "lz/szdd.h"

namespace tazlon::lz {
namespace {
const std::uint8_t kMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
}

const char* LzStatusText(LzStatus status) {
  switch (status) {
    case LzStatus::Ok:
      return "done";
    case LzStatus::NotSzdd:
      return "not an SZDD file";
    case LzStatus::Truncated:
      return "the file is cut short";
    case LzStatus::Corrupt:
      return "the file is damaged";
    case LzStatus::ReadFailed:
      return "cannot read";
    case LzStatus::WriteFailed:
      return "cannot write";
    default:
      return "too large";
  }
}

bool IsSzdd(std::span<const std::uint8_t> h) {
  return h.size() >= 8 && std::memcmp(h.data(), kMagic, 8) == 0;
}

// Builds a 14-byte header (signature, mode 'A', the missing character, the length with its lowest
// byte first) and then groups of one flag byte and up to eight literals. Ten data bytes give 14 +
// 9 + 3 = 26 bytes.
std::vector<std::uint8_t> SzddCompress(std::span<const std::uint8_t> data, char missingChar) {
  std::vector<std::uint8_t> out(kMagic, kMagic + 8);
  out.push_back('A');
  out.push_back(static_cast<std::uint8_t>(missingChar));
  const auto n = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  for (std::size_t i = 0; i < data.size(); i += 8) {
    // All eight bits are set even when fewer than eight literals follow; SzddExpand stops at the
    // header's length, so the spare bits are not read.
    out.push_back(0xFF);
    for (std::size_t j = i; j < i + 8 && j < data.size(); ++j) out.push_back(data[j]);
  }
  return out;
}

LzStatus SzddExpand(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  out.clear();
  // Too short for a header: with the full signature it counts as cut off, without it as some other
  // file.
  if (in.size() < kSzddHeaderSize) return IsSzdd(in) ? LzStatus::Truncated : LzStatus::NotSzdd;
  if (!IsSzdd(in)) return LzStatus::NotSzdd;
  if (in[8] != 'A') return LzStatus::Corrupt;
  const std::uint32_t length = in[10] | in[11] << 8 | in[12] << 16 | std::uint32_t(in[13]) << 24;
  std::uint8_t window[4096];
  std::memset(window, ' ', sizeof window);
  // Matches name absolute window positions, so the start at 4080 and the fill with spaces must
  // agree with what the compressor assumed.
  unsigned pos = 4096 - 16;
  std::size_t i = kSzddHeaderSize;
  while (out.size() < length) {
    if (i >= in.size()) break;
    const std::uint8_t flags = in[i++];
    for (int bit = 0; bit < 8 && out.size() < length; ++bit) {
      // Flag bits are used from the lowest up: a set bit takes one literal byte, a clear bit a
      // two-byte match.
      if (flags & (1 << bit)) {
        if (i >= in.size()) break;
        window[pos] = in[i++];
        out.push_back(window[pos]);
        pos = (pos + 1) & 4095;
      } else {
        if (i + 1 >= in.size()) {
          // A lone last byte cannot form a match; moving to the end keeps the outer loop from
          // taking it for a flag byte.
          i = in.size();
          break;
        }
        // The position's low eight bits are the first byte and its high four the second byte's
        // upper half; the lower half plus 3 is the length, 3 to 18. Bytes F0 F2 give position
        // 0xFF0 (4080) and length 5.
        unsigned match = in[i] | (in[i + 1] & 0xF0) << 4;
        const unsigned len = (in[i + 1] & 0x0F) + 3;
        i += 2;
        // Copied byte by byte because a match may overlap what it is writing, and stopped at the
        // declared length.
        for (unsigned k = 0; k < len && out.size() < length; ++k) {
          window[pos] = window[match];
          out.push_back(window[pos]);
          pos = (pos + 1) & 4095;
          match = (match + 1) & 4095;
        }
      }
    }
  }
  if (out.size() < length) {
    // Partial output is dropped, so a caller gets either the whole file or nothing.
    out.clear();
    return LzStatus::Truncated;
  }
  return LzStatus::Ok;
}

std::string SzddExpandedName(std::string_view name, std::span<const std::uint8_t> header) {
  std::string out(name);
  if (out.empty() || out.back() != '_' || header.size() < kSzddHeaderSize || !IsSzdd(header)) {
    return out;
  }
  const char c = static_cast<char>(header[9]);
  if (c == '\0') {
    out.pop_back();
    return out;
  }
  // The stored character follows the case of the name: "reader.ex_" with 'E' becomes "reader.exe",
  // while one capital anywhere keeps the character as stored.
  bool lower = false;
  for (char ch : out) {
    if (std::isupper(static_cast<unsigned char>(ch))) {
      lower = false;
      break;
    }
    if (std::islower(static_cast<unsigned char>(ch))) lower = true;
  }
  out.back() = lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
  return out;
}

}  // namespace tazlon::lz
