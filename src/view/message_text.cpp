#include "view/message_text.h"

#include <algorithm>
#include <fstream>

#include "core/codepage.h"
#include "core/limits.h"
#include "core/profile_file.h"
#include "core/prompter.h"
#include "view/layout.h"

namespace tazlon {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Steps 1 to 3: separator, board and date, From and To (Windows set).
std::string HeaderLines(const HeaderFields& f, const MessageSource& source) {
  std::string s;
  s += kCrLf;
  s += std::string(24, '-') + ">8" + std::string(12, '=') + " ";
  s += source.bbsName.empty() ? source.bbsId : source.bbsName;
  s += " - " + f.dateTime;
  s += kCrLf;
  s += " From: " + f.from + "  To: " + f.to;
  s += kCrLf;
  return s;
}

// Where an embedded voice or music part begins, or the end of the text.
std::size_t SoundPartStart(std::string_view text) {
  for (std::size_t p = text.find('['); p != std::string_view::npos; p = text.find('[', p + 1)) {
    if (SoundMarkerAt(text, p) != SoundPart::None) return p;
  }
  return text.size();
}

void PutLe(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string MessageAsText(const HeaderFields& fields, const MessageSource& source,
                          std::string_view messageText, int codePage, int* lineCount) {
  std::string header = HeaderLines(fields, source);
  header += " Subj: " + fields.subject + "  Area: " + fields.area;
  ToPacketCharset(header, codePage);
  std::string out = std::move(header);
  out += kCrLf;
  out += kCrLf;
  const std::string_view body = messageText.substr(0, SoundPartStart(messageText));
  int lines = 0;
  for (char c : body) {
    if (static_cast<unsigned char>(c) == kPacketLineEnd) {
      out += kCrLf;
      ++lines;
    } else {
      if (c == '\n') ++lines;
      out += c;
    }
  }
  out += kCrLf;
  ++lines;
  if (out.size() > kTextBufferSize) out.resize(kTextBufferSize);
  if (lineCount) *lineCount = lines + 4;
  return out;
}

std::string AppendedBlockHeader(const HeaderFields& fields, const MessageSource& source,
                                int codePage) {
  std::string header = HeaderLines(fields, source);
  ToPacketCharset(header, codePage);
  return header;
}

ClipboardAction CopyToClipboard(ClipKind kind, std::string_view marked, const HeaderFields& fields,
                                const MessageSource& source, std::string_view messageText,
                                int codePage) {
  ClipboardAction a;
  switch (kind) {
    case ClipKind::MarkedAsTagline:
      a.tagline = true;
      a.text = std::string(marked.substr(0, kTaglineWidth));
      return a;
    case ClipKind::CopyMarked:
      a.replace = true;
      a.text = PacketToWindows(marked, codePage);
      return a;
    case ClipKind::AppendMarked:
      a.append = true;
      a.readerText = true;
      a.text = PacketToWindows(AppendedBlockHeader(fields, source, codePage), codePage);
      a.text += PacketToWindows(marked, codePage);
      return a;
    case ClipKind::CopyMessage:
    case ClipKind::AppendMessage:
      a.replace = kind == ClipKind::CopyMessage;
      a.append = !a.replace;
      a.readerText = true;
      a.text = PacketToWindows(MessageAsText(fields, source, messageText, codePage), codePage);
      return a;
  }
  return a;
}

bool AddTagline(ProfileFile& tagFile, std::string_view text) {
  std::string line(text.substr(0, kTaglineWidth));
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\0', ' ');
  const int count = std::max(tagFile.GetInt("Tazlon", "Tags", 0), 0) + 1;
  return tagFile.PutString("Tazlon", std::to_string(count), line) &&
         tagFile.PutInt("Tazlon", "Tags", count);
}

std::string BuildClipboardFile(std::string_view text) {
  std::string s(kClipboardFileHeader, '\0');
  PutLe(s, 0, 50000, 2);
  PutLe(s, 2, 1, 2);
  PutLe(s, 4, 1, 2);
  PutLe(s, 6, static_cast<std::uint32_t>(text.size()), 4);
  PutLe(s, 10, static_cast<std::uint32_t>(kClipboardFileHeader), 4);
  s += text;
  return s;
}

bool AppendClipboardText(const std::filesystem::path& path, std::string_view windowsText,
                         int codePage) {
  const std::string bytes = WindowsToPacket(windowsText, codePage);
  std::ofstream f(path, std::ios::binary | std::ios::app);
  if (!f) return false;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f.flush());
}

bool WriteClipboardFile(const std::filesystem::path& path, std::string_view text) {
  const std::string bytes = BuildClipboardFile(text);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f.flush());
}

bool ReadViewFile(const std::filesystem::path& path, std::string& text, Prompter& prompter) {
  text.clear();
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    prompter.ErrorBoxPath("Opening File:\n ", path);
    return false;
  }
  text.resize(kTextBufferSize + 1);
  f.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(f.gcount()));
  if (text.size() > kTextBufferSize) {
    text.resize(kTextBufferSize);
    prompter.ErrorBoxPath("File too big,truncated ", path);
  }
  return true;
}

}  // namespace tazlon
