#include "sound/wav.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "core/cp1252.h"
#include "core/le.h"
#include "core/prompter.h"
#include "sound/sound_block.h"

namespace tazlon {
namespace {

constexpr const char* kFormatMessage = "Format must be 8 bit,11kHz,PCM,mono wave";
constexpr std::size_t kFmtSize = 16;

// Reads exactly `n` bytes; false at the end of the stream.
bool ReadExact(std::istream& in, void* dst, std::size_t n) {
  in.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount()) == n;
}

struct Chunk {
  std::array<char, 4> id;
  std::uint32_t size;
};

// Moves from `pos` chunk by chunk until a chunk `id` begins, within `limit`.
// Leaves the stream at its data and `pos` after it (its pad byte included).
bool FindChunk(std::istream& in, std::uint64_t& pos, std::uint64_t limit, const char* id,
               Chunk& chunk) {
  while (pos + 8 <= limit) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(pos));
    unsigned char head[8];
    if (!ReadExact(in, head, 8)) return false;
    std::memcpy(chunk.id.data(), head, 4);
    chunk.size = GetU32(head + 4);
    const std::uint64_t next = pos + 8 + chunk.size + (chunk.size & 1);
    if (std::memcmp(head, id, 4) == 0) {
      pos = next;
      return true;
    }
    pos = next;
  }
  return false;
}

}  // namespace

WavStatus ReadWav(std::istream& in, std::size_t maxBytes, std::vector<std::uint8_t>& samples) {
  samples.clear();
  unsigned char riff[12];
  in.read(reinterpret_cast<char*>(riff), 12);
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got < 8) return WavStatus::CannotOpen;
  if (got < 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return WavStatus::WrongFormat;
  }
  // Chunks are looked for inside the RIFF form. Writers that stream leave its
  // size at 0 or at the largest value; such a form reaches to the end of the file.
  const std::uint32_t riffSize = GetU32(riff + 4);
  const std::uint64_t limit =
      riffSize < 4 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t{8} + riffSize;
  std::uint64_t pos = 12;
  Chunk chunk{};
  if (!FindChunk(in, pos, limit, "fmt ", chunk) || chunk.size < kFmtSize) {
    return WavStatus::WrongFormat;
  }
  unsigned char fmt[kFmtSize];
  if (!ReadExact(in, fmt, kFmtSize)) return WavStatus::ReadFailed;
  // The byte rate and block alignment say nothing the others do not.
  if (GetU16(fmt) != 1 || GetU16(fmt + 2) != 1 || GetU32(fmt + 4) != kSoundRate ||
      GetU16(fmt + 14) != 8) {
    return WavStatus::WrongFormat;
  }
  if (!FindChunk(in, pos, limit, "data", chunk)) return WavStatus::WrongFormat;
  // In pieces, so that a size field claiming gigabytes reserves nothing.
  const std::size_t wanted = std::min<std::size_t>(chunk.size, maxBytes);
  constexpr std::size_t kPiece = 1 << 16;
  while (samples.size() < wanted) {
    const std::size_t have = samples.size();
    samples.resize(have + std::min(kPiece, wanted - have));
    in.read(reinterpret_cast<char*>(samples.data() + have),
            static_cast<std::streamsize>(samples.size() - have));
    samples.resize(have + static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
      samples.clear();
      return WavStatus::ReadFailed;
    }
    if (!in) break;  // the file ends inside the chunk
  }
  return WavStatus::Ok;
}

bool WriteWav(std::ostream& out, std::span<const std::uint8_t> samples) {
  const auto size = static_cast<std::uint32_t>(samples.size());
  const std::uint32_t pad = size & 1;
  std::string head;
  head.append("RIFF");
  AppendU32(head, 36 + size + pad);
  head.append("WAVEfmt ");
  AppendU32(head, kFmtSize);
  AppendU16(head, 1);           // PCM
  AppendU16(head, 1);           // mono
  AppendU32(head, kSoundRate);  // samples a second
  AppendU32(head, kSoundRate);  // bytes a second
  AppendU16(head, 1);           // block alignment
  AppendU16(head, 8);           // bits a sample
  head.append("data");
  AppendU32(head, size);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size()));
  if (pad) out.put('\0');
  out.flush();
  return static_cast<bool>(out);
}

bool WritePcm16Wav(std::ostream& out, std::span<const std::int16_t> samples, int rate,
                   int channels) {
  const auto size = static_cast<std::uint32_t>(samples.size() * 2);
  std::string head;
  head.append("RIFF");
  AppendU32(head, 36 + size);
  head.append("WAVEfmt ");
  AppendU32(head, kFmtSize);
  AppendU16(head, 1);  // PCM
  AppendU16(head, static_cast<std::uint16_t>(channels));
  AppendU32(head, static_cast<std::uint32_t>(rate));
  AppendU32(head, static_cast<std::uint32_t>(rate * channels * 2));
  AppendU16(head, static_cast<std::uint16_t>(channels * 2));
  AppendU16(head, 16);
  head.append("data");
  AppendU32(head, size);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::string body(size, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(samples[i]);
    body[2 * i] = static_cast<char>(v & 0xFF);
    body[2 * i + 1] = static_cast<char>(v >> 8);
  }
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  out.flush();
  return static_cast<bool>(out);
}

std::size_t LoadWav(std::vector<std::uint8_t>& samples, const std::filesystem::path& path,
                    std::size_t maxBytes, Prompter& prompter) {
  samples.clear();
  std::ifstream in(path, std::ios::binary);
  WavStatus status = WavStatus::CannotOpen;
  if (in) status = ReadWav(in, maxBytes, samples);
  switch (status) {
    case WavStatus::Ok:
      return samples.size();
    case WavStatus::CannotOpen:
      prompter.ErrorBox("Opening File:\n ", " .WAV");
      break;
    case WavStatus::WrongFormat:
      prompter.ErrorBox(kFormatMessage);
      break;
    case WavStatus::ReadFailed:
      prompter.ErrorBox("Reading File:\n", " .WAV");
      break;
  }
  samples.clear();
  return 0;
}

bool SaveTalkLine(const std::filesystem::path& path, std::span<const std::uint8_t> samples,
                  Prompter& prompter) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out || !WriteWav(out, samples)) {
    prompter.ErrorBox("Writing File:\n ", ".WAV");
    return false;
  }
  out.close();
  if (!out) {
    prompter.ErrorBox("Writing File:\n ", ".WAV");
    return false;
  }
  return true;
}

bool MayReplace(const std::filesystem::path& path, Prompter& prompter) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  return prompter.AskUtf8(path.string() + " exists.\nReplace it?", Buttons::YesNo, 2) ==
         Answer::Yes;
}

std::vector<std::uint8_t> LoadMidi(const std::filesystem::path& path, Prompter& prompter) {
  std::vector<std::uint8_t> bytes;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    // One byte more than allowed tells a file that is too long.
    bytes.resize(kMaxMusicBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(in.bad() ? 0 : static_cast<std::size_t>(in.gcount()));
  }
  if (bytes.empty() || bytes.size() > kMaxMusicBytes) {
    prompter.ErrorBox("File above 16kb can't be inserted");
    return {};
  }
  if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'T') {
    prompter.ErrorBox("No insertion, file is not .MID");
    return {};
  }
  return bytes;
}

bool SaveMidi(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
              Prompter& prompter) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    prompter.ErrorBoxPath("Opening File:\n ", path.filename());
    return false;
  }
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    prompter.ErrorBox("Writing File:\n ", ".MID");
    return false;
  }
  return true;
}

}  // namespace tazlon
