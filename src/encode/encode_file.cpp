#include "encode/encode_file.h"

#include <cinttypes>
#include <memory>
#include <system_error>
#include <vector>

#include "core/c_file.h"
#include "core/prompter.h"

namespace tazlon {
namespace {

constexpr std::size_t kLinesPerPump = 100;

using File = CFile;

bool WriteAll(std::FILE* out, std::string_view s) {
  return std::fwrite(s.data(), 1, s.size(), out) == s.size();
}

}  // namespace

std::string EncodedHead(Alphabet alphabet, std::string_view name, std::uint64_t size,
                        std::string_view lineEnd) {
  std::string head(lineEnd);
  head += AlphabetName(alphabet);
  head += "encoded by Tazlon v3.3";
  head += lineEnd;
  const std::string nameText(name);
  std::vector<char> line(nameText.size() + 80);
  std::snprintf(line.data(), line.size(), "File: %12s  Decoded Size: %" PRIu64 " bytes",
                nameText.c_str(), size);
  head += line.data();
  head += lineEnd;
  head += kCutLine;
  head += "START";
  head += lineEnd;
  head += "begin 644 ";
  head += name;
  head += lineEnd;
  return head;
}

std::string EncodedTail(Alphabet alphabet, std::string_view lineEnd) {
  std::string tail(1, EncodeChar(alphabet, 0));
  tail += lineEnd;
  tail += "end";
  tail += lineEnd;
  tail += kCutLine;
  tail += "STOP";
  tail += lineEnd;
  return tail;
}

void EncodeLines(Alphabet alphabet, std::span<const std::uint8_t> bytes, std::string_view lineEnd,
                 std::string& out) {
  for (std::size_t i = 0; i < bytes.size(); i += kBytesPerLine) {
    EncodeLine(alphabet, bytes.subspan(i, std::min(kBytesPerLine, bytes.size() - i)), out);
    out += lineEnd;
  }
}

bool WriteEncodedText(std::FILE* in, std::string_view name, std::uint64_t size, Alphabet alphabet,
                      std::FILE* out, std::string_view lineEnd, Prompter& prompter) {
  if (!WriteAll(out, EncodedHead(alphabet, name, size, lineEnd))) return false;
  // 100 lines at a time, then the interface gets its turn.
  std::vector<std::uint8_t> block(kBytesPerLine * kLinesPerPump);
  std::string text;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), in);
    if (got == 0) break;
    text.clear();
    EncodeLines(alphabet, std::span(block).first(got), lineEnd, text);
    if (!WriteAll(out, text)) return false;
    prompter.pump();
    if (got < block.size()) break;
  }
  // A file that cannot be read to its end is not sent in part.
  if (std::ferror(in)) return false;
  return WriteAll(out, EncodedTail(alphabet, lineEnd));
}

int EncodeFile(const std::filesystem::path& file, Alphabet alphabet,
               const std::filesystem::path& workDir, OutgoingReply& reply, int maxLine,
               ReplyPartSink& sink, Prompter& prompter) {
  if (!reply.isPrivate) {
    const Answer a = prompter.Ask("Public Message?", Buttons::YesNoCancel, 2);
    if (a == Answer::Cancel) return 0;
    if (a == Answer::No) reply.isPrivate = true;
  }
  File in(std::fopen(file.c_str(), "rb"));
  std::error_code ec;
  const std::uint64_t size = in ? std::filesystem::file_size(file, ec) : 0;
  if (!in || ec) {
    prompter.ErrorBoxPath("Opening File:\n ", file);
    return 0;
  }
  const std::filesystem::path temp =
      workDir / (alphabet == Alphabet::Uu ? "bintmp.uue" : "bintmp.xxe");
  File out(std::fopen(temp.c_str(), "wb"));
  if (!out) {
    prompter.ErrorBoxPath("Opening File:\n ", temp);
    return 0;
  }
  bool written = WriteEncodedText(in.get(), file.filename().string(), size, alphabet, out.get(),
                                  "\r\n", prompter);
  in.reset();
  written = std::fclose(out.release()) == 0 && written;
  if (!written) {
    prompter.ErrorBox("Encode Error:\n ", "Writing temp file");
    std::filesystem::remove(temp, ec);
    return 0;
  }

  OutgoingReply marked = reply;
  marked.subject = marked.subject.substr(0, kCounterOffset);
  marked.subject.resize(kCounterOffset, ' ');
  marked.subject += " 001/001 ";
  const int parts = SplitSender(temp, marked, maxLine, sink, prompter);
  std::filesystem::remove(temp, ec);
  return parts < 0 ? 0 : parts;
}

}  // namespace tazlon
