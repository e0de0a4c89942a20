#include "encode/decode_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/c_file.h"
#include "core/codepage.h"
#include "core/cp1252.h"
#include "core/prompter.h"
#include "encode/uucode.h"

namespace tazlon {
namespace {

constexpr std::size_t kBeginLineMax = 79;  // characters of a line looked at for "begin"
constexpr std::size_t kDataLineMax = 126;  // characters of a data line
constexpr int kLinesPerPump = 100;
constexpr const char* kDecodeError = "Decode Error:\n";

// Lines of a text file as a C reader in text mode sees them: CR LF becomes
// LF, and a line longer than the limit comes in pieces of that many characters.
class LineReader {
 public:
  explicit LineReader(std::FILE* f) : m_file(f), m_buffer(1 << 16) {}

  // Reads up to `max` characters, up to and including the next LF. False at
  // the end of the file.
  bool Next(std::size_t max, std::string& line) {
    line.clear();
    while (line.size() < max) {
      if (m_pos == m_end && !Fill()) break;
      const char c = m_buffer[m_pos];
      if (c == '\r') {
        // Look one further: CR LF is a line end, any other CR stays.
        if (m_pos + 1 == m_end && !FillKeepingLast()) {
          ++m_pos;
          line.push_back(c);
          continue;
        }
        if (m_buffer[m_pos + 1] == '\n') {
          m_pos += 2;
          line.push_back('\n');
          return true;
        }
        ++m_pos;
        line.push_back(c);
        continue;
      }
      // Copy a stretch up to the next CR or LF at once.
      const std::size_t room = max - line.size();
      std::size_t stop = m_pos;
      const std::size_t limit = std::min(m_end, m_pos + room);
      while (stop < limit && m_buffer[stop] != '\n' && m_buffer[stop] != '\r') ++stop;
      line.append(m_buffer.data() + m_pos, stop - m_pos);
      m_pos = stop;
      if (m_pos < m_end && m_buffer[m_pos] == '\n' && line.size() < max) {
        ++m_pos;
        line.push_back('\n');
        return true;
      }
    }
    return !line.empty();
  }

 private:
  bool Fill() {
    m_pos = 0;
    m_end = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
    return m_end > 0;
  }
  // Refills behind the one character left; false at the end of the file.
  bool FillKeepingLast() {
    m_buffer[0] = m_buffer[m_pos];
    m_pos = 0;
    m_end = 1 + std::fread(m_buffer.data() + 1, 1, m_buffer.size() - 1, m_file);
    return m_end > 1;
  }

  std::FILE* m_file;
  std::vector<char> m_buffer;
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// "begin MODE NAME" with an octal mode; the name ends at the first blank.
bool ParseBegin(std::string_view line, std::string& name) {
  if (line.substr(0, 6) != "begin ") return false;
  std::size_t i = 6;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const std::size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '7') ++i;
  if (i == digits) return false;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const std::size_t start = i;
  while (i < line.size() && !IsBlank(line[i])) ++i;
  if (i == start) return false;
  name.assign(line.substr(start, i - start));
  return true;
}

// True when `s` is well-formed UTF-8: no overlong forms, surrogates or code
// points beyond U+10FFFF (what file managers accept as UTF-8).
bool IsWellFormedUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    const std::size_t n = DecodeUtf8(s, i, c);
    if (n == 0) return false;
    const char32_t least = n == 1 ? 0 : n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// The "begin" name in UTF-8, as the file gets it: a name already in UTF-8
// (plain ASCII among them) stays as it is; in any other every byte from 0x80
// up is a letter of `codePage`. Bytes below 0x80 never change, so the
// separators and dots the checks below look for are the same before and after.
std::string NameInUtf8(std::string_view name, int codePage) {
  if (IsWellFormedUtf8(name)) return std::string(name);
  return NameBytesToUtf8(name, codePage);
}

// The name the encoded text gives, kept inside the target directory: any
// directory part (Unix or DOS) is dropped. A name that is empty, "." or "..",
// or holds a NUL (which would end the name early for the system), is not used.
std::string SafeName(std::string_view name) {
  const std::size_t cut = name.find_last_of("/\\:");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
    return "untitled";
  }
  return std::string(name);
}

bool Fits(std::size_t expected, std::size_t length) {
  return expected <= length && length < expected + 3;
}

enum class LineResult { Written, Skipped, Aborted, WriteFailed };

// True when `target` must not be written, checked before anything is asked:
// only a regular file the user may write is ever replaced. A link standing
// under the target's name is refused whether it dangles or not, so decoding
// never writes through one.
bool RefusedTarget(const std::filesystem::path& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) return errno != ENOENT;
  return !S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0;
}

// The decoded bytes go to a new file beside the target, made without
// following links, and take the target's name when the "end" line is
// reached. A decoding cut short leaves an existing target as it was; a new
// one keeps what was decoded so far.
class PendingOutput {
 public:
  PendingOutput() = default;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput() { Abandon(); }

  // Creates the temporary file in `target`'s directory; false when it cannot.
  bool Create(const std::filesystem::path& target, bool replacing) {
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::random_device seed;
    std::mt19937 rng(seed());
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = ".tazlon-decode-";
      for (int i = 0; i < 8; ++i) name += kLetters[rng() % (sizeof kLetters - 1)];
      const std::filesystem::path temp = dir / name;
      const int fd =
          ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return false;
      }
      m_file.reset(::fdopen(fd, "wb"));
      if (!m_file) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
      }
      m_temp = temp;
      m_target = target;
      m_replacing = replacing;
      return true;
    }
    return false;
  }

  std::FILE* get() const { return m_file.get(); }

  // The decoding is complete: the file takes the target's name. A rename
  // replaces a directory entry and never follows a link standing there.
  bool Commit() {
    const bool closed = std::fclose(m_file.release()) == 0;
    const bool renamed = closed && std::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!renamed) ::unlink(m_temp.c_str());
    m_temp.clear();
    return renamed;
  }

 private:
  void Abandon() {
    if (m_temp.empty()) return;
    const bool closed = std::fclose(m_file.release()) == 0;
    if (m_replacing || !closed || std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
      ::unlink(m_temp.c_str());
    }
    m_temp.clear();
  }

  CFile m_file;
  std::filesystem::path m_temp;
  std::filesystem::path m_target;
  bool m_replacing = false;
};

}  // namespace

int DecodeFile(const std::filesystem::path& path, DecodeTargetChooser& chooser, Prompter& prompter,
               int nameCodePage) {
  CFile in(std::fopen(path.c_str(), "rb"));
  if (!in) {
    prompter.ErrorBoxPath("Opening File:\n ", path);
    return 0;
  }
  LineReader reader(in.get());
  std::string line;
  std::string name;
  for (;;) {
    if (!reader.Next(kBeginLineMax, line)) {
      prompter.ErrorBox(kDecodeError, "'begin' not found");
      return 0;
    }
    if (ParseBegin(line, name)) break;
  }

  std::filesystem::path target = path.parent_path() / SafeName(NameInUtf8(name, nameCodePage));
  PendingOutput out;
  for (;;) {
    if (!chooser.ChooseTarget(path, target)) return 0;
    std::error_code ec;
    // Writing over the text being decoded would destroy it half read.
    if (RefusedTarget(target) || std::filesystem::equivalent(target, path, ec)) {
      prompter.ErrorBoxPath("Opening File:\n ", target);
      continue;
    }
    const bool exists = std::filesystem::exists(target, ec);
    if (exists) {
      const std::string question = PathText("File: ", target, " exists\nOverwrite?");
      if (prompter.AskUtf8(question, Buttons::YesNo) != Answer::Yes) continue;
    }
    if (out.Create(target, exists)) break;
    prompter.ErrorBoxPath("Opening File:\n ", target);
  }

  // The first data line tells the alphabet and the length of a full line.
  int lineNumber = 1;
  if (!reader.Next(kDataLineMax, line)) {
    prompter.ErrorBox(kDecodeError, "File corrupted !");
    return 0;
  }
  const unsigned char first = static_cast<unsigned char>(line[0]);
  const std::uint8_t asUu = DecodeTableOf(Alphabet::Uu)[first];
  const std::uint8_t asXx = DecodeTableOf(Alphabet::Xx)[first];
  Alphabet alphabet = Alphabet::Uu;
  if (asUu == kInvalidValue) {
    if (asXx == kInvalidValue) {
      prompter.ErrorBox(kDecodeError, "Bad Count Byte");
      prompter.ErrorBox(kDecodeError, "File corrupted !");
      return 0;
    }
    alphabet = Alphabet::Xx;
  } else if (asXx != kInvalidValue && !Fits(ExpectedLineLength(asUu), line.size()) &&
             Fits(ExpectedLineLength(asXx), line.size())) {
    // Many XX length characters are UU ones too ("+", the digits, the capitals):
    // a line whose length only XX explains is XX.
    alphabet = Alphabet::Xx;
  }
  const DecodeTable& table = DecodeTableOf(alphabet);
  const std::size_t fullLength = ExpectedLineLength(table[first]);

  std::vector<std::uint8_t> bytes;
  bytes.reserve(64);
  auto decodeLine = [&]() -> LineResult {
    const unsigned n = table[static_cast<unsigned char>(line[0])];
    bytes.clear();
    for (std::size_t i = 1; bytes.size() < n; i += 4) {
      std::uint8_t v[4];
      for (std::size_t k = 0; k < 4; ++k) {
        const unsigned char c = i + k < line.size() ? static_cast<unsigned char>(line[i + k]) : 0;
        v[k] = table[c];
        if (v[k] >= 64) {
          std::string question = "Bad data on Line " + std::to_string(lineNumber) + "\n\n" + line +
                                 "Char: \"" + (c ? std::string(1, static_cast<char>(c)) : "") +
                                 "\"\n\nSkip this Line?";
          return prompter.Ask(question, Buttons::OkCancel) == Answer::Ok ? LineResult::Skipped
                                                                         : LineResult::Aborted;
        }
      }
      const std::uint8_t group[3] = {static_cast<std::uint8_t>(v[0] << 2 | v[1] >> 4),
                                     static_cast<std::uint8_t>(v[1] << 4 | v[2] >> 2),
                                     static_cast<std::uint8_t>(v[2] << 6 | v[3])};
      bytes.insert(bytes.end(), group, group + std::min<std::size_t>(3, n - bytes.size()));
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size()) {
      return LineResult::WriteFailed;
    }
    return LineResult::Written;
  };

  for (;;) {
    switch (decodeLine()) {
      case LineResult::Aborted:
        return 0;
      case LineResult::WriteFailed:
        prompter.ErrorBoxPath("Writing File:\n ", target);
        return 0;
      case LineResult::Written:
      case LineResult::Skipped:
        break;
    }
    // On to the next data line.
    for (;;) {
      if (!reader.Next(kDataLineMax, line)) {
        prompter.ErrorBox(kDecodeError, "No 'end' line found !");
        return 0;
      }
      if (++lineNumber % kLinesPerPump == 0) prompter.pump();
      if (line.compare(0, 3, "end") == 0) {
        if (!out.Commit()) {
          prompter.ErrorBoxPath("Writing File:\n ", target);
          return 0;
        }
        prompter.NoticeUtf8(PathText("File ", target, "\nCreated successfully"));
        return 1;
      }
      const std::size_t expected = ExpectedLineLength(table[static_cast<unsigned char>(line[0])]);
      if (expected == fullLength) {
        if (line.size() >= expected) break;
        prompter.ErrorBox(kDecodeError, "Missing data at line " + std::to_string(lineNumber));
        prompter.ErrorBox(kDecodeError, "No 'end' line found !");
        return 0;
      }
      if (expected < fullLength && Fits(expected, line.size())) break;
    }
  }
}

}  // namespace tazlon
