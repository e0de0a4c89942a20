// Sound files: WAV (RIFF/WAVE) voice and standard MIDI songs.
//
// The reader records, plays and stores one sound format only: PCM, mono,
// 11025 samples a second, 8 bits a sample. A WAV file as we write it:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       4     "RIFF"
//   4       4     36 + data size (+1 when the data size is odd)
//   8       4     "WAVE"
//   12      4     "fmt "
//   16      4     16
//   20      2     format tag 1 (PCM)
//   22      2     channels 1
//   24      4     samples a second 11025
//   28      4     bytes a second 11025
//   32      2     block alignment 1
//   34      2     bits a sample 8
//   36      4     "data"
//   40      4     data size
//   44      n     the samples, then a pad byte when n is odd
//
// Reading walks the chunks of the RIFF form as any RIFF reader does: "fmt "
// first, then "data" after it, each chunk padded to an even size. All numbers
// little-endian. Sizes from the file are checked, never trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <ostream>
#include <span>
#include <vector>

namespace tazlon {

class Prompter;

inline constexpr std::uint32_t kSoundRate = 11025;

enum class WavStatus {
  Ok = 0,
  CannotOpen,   // no file, or not even a chunk header
  WrongFormat,  // not RIFF/WAVE, no or short "fmt ", not 8-bit 11 kHz PCM mono, no "data"
  ReadFailed,   // the "fmt " chunk or the samples could not be read
};

// Reads the samples of a WAV file from `in`, at most `maxBytes` (longer data
// are cut). A file that ends inside its "data" chunk gives what it holds.
WavStatus ReadWav(std::istream& in, std::size_t maxBytes, std::vector<std::uint8_t>& samples);

// Writes `samples` as a WAV file. Returns false when the stream failed.
bool WriteWav(std::ostream& out, std::span<const std::uint8_t> samples);

// Writes 16-bit signed samples (interleaved when `channels` is 2) as a WAV
// file: rendered music and speech, never stored in a message.
bool WritePcm16Wav(std::ostream& out, std::span<const std::int16_t> samples, int rate,
                   int channels);

// Loads a WAV file into `samples` (replacing its content). On failure tells
// the user ("Opening File:\n ", "Format must be 8 bit,11kHz,PCM,mono wave" or
// "Reading File:\n") and returns 0 with `samples` empty.
std::size_t LoadWav(std::vector<std::uint8_t>& samples, const std::filesystem::path& path,
                    std::size_t maxBytes, Prompter& prompter);

// Before a save replaces an existing file, asks "<file> exists.\nReplace it?"
// (the name in UTF-8). True when the save may go on.
bool MayReplace(const std::filesystem::path& path, Prompter& prompter);

// Stores a TalkLine as a WAV file; on failure "Writing File:\n " with ".WAV".
bool SaveTalkLine(const std::filesystem::path& path, std::span<const std::uint8_t> samples,
                  Prompter& prompter);

// Reads a MIDI song to insert into a reply: the whole file when it holds
// 1 to 16000 bytes, else "File above 16kb can't be inserted"; a file that does
// not start with "MT" gives "No insertion, file is not .MID". Returns the bytes
// or an empty vector.
std::vector<std::uint8_t> LoadMidi(const std::filesystem::path& path, Prompter& prompter);

// Stores a song; "Opening File:\n " with the name when it cannot be created.
bool SaveMidi(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
              Prompter& prompter);

}  // namespace tazlon
