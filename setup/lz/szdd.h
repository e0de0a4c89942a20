// SZDD files: the LZ-compressed files of a distribution disk ("TAZLON.EX_"),
// as the MS-DOS COMPRESS/EXPAND pair and Windows' LZ expansion library make
// and read them. Debian's msexpand and 7-Zip read what SzddCompress writes.
//
// The engine works on whole buffers (a disk file is a few hundred KB at most);
// the file functions read the source whole and write the target through a
// temporary file beside it, renamed over the target only when complete.
//
// Return codes (LzStatus):
//   Ok           the whole file was expanded, compressed or copied
//   NotSzdd      the first 8 bytes are not the SZDD signature
//   Truncated    the header is cut, or the data ends before the length the
//                header records has been expanded
//   Corrupt      an SZDD header with a compression mode other than 'A'
//   ReadFailed   the source could not be opened or read
//   WriteFailed  the target could not be written or put in place; an earlier
//                target is left as it was
//   TooLarge     more than 4 GiB - 1 bytes to compress (the header holds 32 bits)
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon::lz {

enum class LzStatus { Ok, NotSzdd, Truncated, Corrupt, ReadFailed, WriteFailed, TooLarge };

// A short English text for messages ("the file is cut short").
const char* LzStatusText(LzStatus status);

// The fixed header in front of the compressed data.
inline constexpr std::size_t kSzddHeaderSize = 14;

// The compressed form of `data`, header included. `missingChar` is the last
// character of the expanded name, which the compressed name replaces by '_'
// ('\0' when the compressed name is the full name with '_' appended).
// REQUIRES: data.size() <= 0xFFFFFFFF (the header's length field).
std::vector<std::uint8_t> SzddCompress(std::span<const std::uint8_t> data, char missingChar);

// Expands a whole SZDD file into `out` (replaced). `out` holds exactly the
// length the header records; bytes after the data that reaches it are ignored
// (old disks carry transfer padding). On any status but Ok, `out` is empty.
LzStatus SzddExpand(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

// True when `header` starts with the 8-byte SZDD signature.
bool IsSzdd(std::span<const std::uint8_t> header);

// The name a compressed file expands to, from its name and its first bytes
// (at least kSzddHeaderSize of them to see the missing character):
//   "TAZLON.EX_" + 'E'  -> "TAZLON.EXE" (the character takes the name's case:
//                          lower when every letter of the file part is lower)
//   "notes.txt_" + '\0' -> "notes.txt"  (the '_' was appended, so it goes)
// A name not ending in '_', or a file that is not SZDD, keeps its name; so does
// a header whose character is a path separator ('/', '\\') or a control code.
std::string SzddExpandedName(std::string_view compressedName, std::span<const std::uint8_t> header);

// Expands `source` into `target`; a source that is not SZDD is copied as it
// is. The target is written to a temporary name in its directory, flushed to
// disk and renamed over `target` only when complete, so any failure leaves an
// existing target untouched and no temporary file behind. A replaced target
// keeps its permission bits.
LzStatus ExpandFile(const std::filesystem::path& source, const std::filesystem::path& target);

// Compresses `source` into `target` the same way. The missing character is the
// last character of the source's file name, or '\0' when the target's file
// name is the source's with '_' appended.
LzStatus CompressFile(const std::filesystem::path& source, const std::filesystem::path& target);

// As above with the missing character given.
LzStatus CompressFile(const std::filesystem::path& source, const std::filesystem::path& target,
                      char missingChar);

}  // namespace tazlon::lz
