// The implode compressor (ZIP method 6, PKWARE's APPNOTE).
//
// Two passes over one file. The first (SetUp, then Feed for every block as it
// is read) finds the matches and keeps them as 4-byte tokens in a token file in
// the work directory, counting symbol frequencies on the way. Size() builds the
// Shannon-Fano trees and picks the variant; Write() codes the tokens into the
// archive; Clear() removes the token file. Nothing but the token file keeps
// the data between the passes.
//
// Choices made here, and what the format sets:
//   dictionary   8192 bytes, 4096 when the file is shorter than 5632 bytes
//                (flag bit 1 set for 8 KB); 7 resp. 6 low distance bits sent raw
//   matches      2 to 320 bytes; chain limit 40 (10 for binary data), lazy
//                evaluation only for two-byte matches
//   variants     two trees (lengths, distances; literals sent as 8 raw bits,
//                shortest match 2) or three (plus a literal tree, shortest
//                match 3, two-byte matches sent as two literals), whichever is
//                strictly smaller in bytes (flag bit 2 set for three trees)
//
// Operations out of order (state idle -> set up -> counted -> written -> idle)
// return ZipResult::kInternal.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "zip/zip_result.h"

namespace tazlon {

// Where compressed bytes go. Returns false on a short write.
class ImplodeOutput {
 public:
  virtual ~ImplodeOutput() = default;
  virtual bool Write(const void* data, std::size_t size) = 0;
};

// One token of the first pass, as the token file keeps it.
//   literal          lead 0,          a = the byte, b spare
//   two-byte match   lead -distance,  a, b = the two bytes it covers
//   longer match     lead distance,   a | b << 8 = length
struct ImplodeToken {
  std::int16_t lead;
  std::uint8_t a;
  std::uint8_t b;
};
static_assert(sizeof(ImplodeToken) == 4);

inline constexpr int kImplodeMaxMatch = 320;
inline constexpr std::uint32_t kImplodeSmallFile = 5632;  // below: 4 KB dictionary
inline constexpr int kImplodeChainLimit = 40;
inline constexpr std::uint16_t kFlag8kDictionary = 0x0002;
inline constexpr std::uint16_t kFlagThreeTrees = 0x0004;

// The name of the token file in `workDir` for this process, letter `variant`
// (0 = all digits, 1..26 = first digit replaced by 'a'..'z').
std::filesystem::path TokenFileName(const std::filesystem::path& workDir, int variant);

class Imploder {
 public:
  enum class State { kIdle, kSetUp, kCounted, kWritten };

  // The token file is made in `workDir`.
  explicit Imploder(std::filesystem::path workDir);
  ~Imploder();
  Imploder(const Imploder&) = delete;
  Imploder& operator=(const Imploder&) = delete;

  // Starts a file of `fileSize` bytes. Only level 0 exists.
  // kNoMemory when the match finder's memory cannot be had.
  ZipResult SetUp(std::uint64_t fileSize, int level = 0);
  // The next block of the file (any size; the archiver feeds 2048 bytes).
  // kWriteArchive when the token file cannot be written.
  ZipResult Feed(std::span<const std::uint8_t> block);
  // Ends the first pass: the exact compressed size and the flag bits.
  ZipResult Size(std::uint32_t* compressedSize, std::uint16_t* flags);
  // Writes the compressed data (exactly the size Size() gave) to `out`.
  // kWriteArchive on a short write or when the token file cannot be read back.
  ZipResult Write(ImplodeOutput& out);
  // Removes the token file and returns to idle. Allowed in every state.
  void Clear();

  State state() const { return m_state; }
  // Facts of the current file, for tests and the benchmark.
  bool binary() const { return m_binary; }
  std::uint64_t tokenCount() const { return m_tokenCount; }

 private:
  struct Counts;
  struct Trees;

  void Process(bool atEnd);
  int FindMatch(std::int64_t pos, int* distance);
  void Insert(std::int64_t pos);
  void EmitLiteral(std::uint8_t byte);
  void EmitMatch(std::int64_t start, int length, int distance);
  bool FlushTokens();

  std::filesystem::path m_workDir;
  State m_state = State::kIdle;
  ZipResult m_error = ZipResult::kOk;

  // The file being compressed.
  std::uint64_t m_fileSize = 0;
  int m_dictSize = 8192;
  int m_lowBits = 7;
  bool m_binary = false;
  int m_chainLimit = kImplodeChainLimit;
  int m_hashBytes = 3;

  // Match finder positions (counted from the file's start).
  std::int64_t m_end = 0;     // bytes in the window so far
  std::int64_t m_pos = 0;     // next position to code
  std::int64_t m_insert = 0;  // next position to enter the hash chains
  bool m_held = false;        // a two-byte match waits at m_pos - 1
  int m_heldDistance = 0;

  // Tokens on their way to the token file.
  std::unique_ptr<ImplodeToken[]> m_tokens;
  int m_tokenFill = 0;
  std::uint64_t m_tokenCount = 0;
  int m_tokenFd = -1;
  std::filesystem::path m_tokenPath;

  std::unique_ptr<Counts> m_counts;
  std::unique_ptr<Trees> m_trees;
};

}  // namespace tazlon
