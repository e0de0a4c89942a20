// Sending a file as UUencoded or XXencoded text in replies.
//
// The encoded text (CR LF line ends):
//
//   (empty line)
//   UUencoded by Tazlon v3.3
//   File: NAME right-aligned in 12  Decoded Size: LENGTH bytes
//   ------------------------>8============ START
//   begin 644 NAME
//   M... (45 bytes a line)
//   ` (or + in XX: the line of length 0)
//   end
//   ------------------------>8============ STOP
//
// It goes to "bintmp.uue" or "bintmp.xxe" in the work directory and from there
// through SplitSender into as many replies as needed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "encode/split_sender.h"
#include "encode/uucode.h"

namespace tazlon {

class Prompter;

// 24 "-", ">8", 12 "=" and a space.
inline constexpr std::string_view kCutLine = "------------------------>8============ ";

// The lines before the data, each followed by `lineEnd`.
std::string EncodedHead(Alphabet alphabet, std::string_view name, std::uint64_t size,
                        std::string_view lineEnd);
// The lines after the data.
std::string EncodedTail(Alphabet alphabet, std::string_view lineEnd);
// The data lines of `bytes`, 45 bytes a line; a last short line when needed.
void EncodeLines(Alphabet alphabet, std::span<const std::uint8_t> bytes, std::string_view lineEnd,
                 std::string& out);

// Writes the whole encoded text of the open file `in` (named `name`, `size`
// bytes) to `out`, letting `prompter` breathe every 100 lines. False when a
// write failed.
bool WriteEncodedText(std::FILE* in, std::string_view name, std::uint64_t size, Alphabet alphabet,
                      std::FILE* out, std::string_view lineEnd, Prompter& prompter);

// Encodes `file` and sends it as replies: asks "Public Message?" for a public
// reply (Cancel ends, No makes it private), writes the temporary file in
// `workDir`, marks the subject " 001/001 " and runs SplitSender, then deletes
// the temporary file. Returns the parts stored (0 when nothing was).
int EncodeFile(const std::filesystem::path& file, Alphabet alphabet,
               const std::filesystem::path& workDir, OutgoingReply& reply, int maxLine,
               ReplyPartSink& sink, Prompter& prompter);

}  // namespace tazlon
