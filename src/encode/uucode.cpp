#include "encode/uucode.h"

namespace tazlon {
namespace {

constexpr std::string_view kXxChars =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

struct Tables {
  std::array<char, 64> uuChars{};
  DecodeTable uu{};
  DecodeTable xx{};
  Tables() {
    uu.fill(kInvalidValue);
    xx.fill(kInvalidValue);
    for (unsigned v = 0; v < 64; ++v) {
      uuChars[v] = v == 0 ? '`' : static_cast<char>(32 + v);
      uu[static_cast<unsigned char>(uuChars[v])] = static_cast<std::uint8_t>(v);
      xx[static_cast<unsigned char>(kXxChars[v])] = static_cast<std::uint8_t>(v);
    }
    uu[' '] = 0;
  }
};

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

char EncodeChar(Alphabet alphabet, unsigned v) {
  return alphabet == Alphabet::Uu ? TheTables().uuChars[v & 63] : kXxChars[v & 63];
}

const DecodeTable& DecodeTableOf(Alphabet alphabet) {
  return alphabet == Alphabet::Uu ? TheTables().uu : TheTables().xx;
}

void EncodeLine(Alphabet alphabet, std::span<const std::uint8_t> bytes, std::string& out) {
  const char* chars = alphabet == Alphabet::Uu ? TheTables().uuChars.data() : kXxChars.data();
  out.push_back(chars[bytes.size() & 63]);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The bytes completing the last group carry no meaning; zeros they are.
    const unsigned b1 = bytes[i];
    const unsigned b2 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const unsigned b3 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    out.push_back(chars[b1 >> 2]);
    out.push_back(chars[((b1 & 3) << 4) | (b2 >> 4)]);
    out.push_back(chars[((b2 & 15) << 2) | (b3 >> 6)]);
    out.push_back(chars[b3 & 63]);
  }
}

std::string_view AlphabetName(Alphabet alphabet) {
  return alphabet == Alphabet::Uu ? "UU" : "XX";
}

}  // namespace tazlon
