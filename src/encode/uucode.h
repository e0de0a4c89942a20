// UUencode and XXencode: files as 7-bit text lines.
//
// Each line is one length character (the number of data bytes, at most 45),
// then 4 characters for every 3 bytes, then the line end:
//
//   b1 b2 b3  ->  b1 >> 2 | (b1 & 3) << 4 | b2 >> 4 | (b2 & 15) << 2 | b3 >> 6 | b3 & 63
//
// each 6-bit value written as the character of its alphabet. A full line of
// 45 bytes is 61 characters. The encoded text of a file is framed by
// "begin 644 NAME" and a line holding only the character of 0, then "end".
//
//   UU  value v is the character 32 + v, but 0 is "`" (a space also reads as 0)
//   XX  "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tazlon {

enum class Alphabet { Uu, Xx };

inline constexpr std::size_t kBytesPerLine = 45;
inline constexpr std::uint8_t kInvalidValue = 127;

// The character of 6-bit value `v` (0..63).
char EncodeChar(Alphabet alphabet, unsigned v);

// Character -> 6-bit value, kInvalidValue for characters outside the alphabet
// (every byte with bit 7 set among them).
using DecodeTable = std::array<std::uint8_t, 256>;
const DecodeTable& DecodeTableOf(Alphabet alphabet);

// Appends the encoded line of `bytes` (at most 45) without its line end.
void EncodeLine(Alphabet alphabet, std::span<const std::uint8_t> bytes, std::string& out);

// The length of a line whose length character has the value `v`, its line end
// (one character) included: 62 for a full line.
inline std::size_t ExpectedLineLength(unsigned v) {
  return (v + 2) / 3 * 4 + 2;
}

// "UU" or "XX".
std::string_view AlphabetName(Alphabet alphabet);

}  // namespace tazlon
