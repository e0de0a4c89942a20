#include "packet/packet_attachments.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "core/cp1252.h"
#include "core/no_case.h"
#include "core/paths.h"
#include "zip/unzip.h"

namespace tazlon {
namespace fs = std::filesystem;
namespace {

constexpr const char* kAttachedNotFound =
    "File attached not found!\nArea: %s Message: %lu\nFile: %s";
constexpr const char* kAttachedExists = "File Attacched ";
constexpr const char* kAttachedExistsAfter = " exists\nOverwrite?";
constexpr const char* kAttachedCopied = "Area: %s\nMessage: %lu\nFile attached:  %s";
constexpr const char* kOpeningFile = "Opening File:\n ";

constexpr std::string_view kMarker = "\xFF@ATTACH :";

bool EndsLine(char c) {
  return static_cast<unsigned char>(c) == kPacketLineEnd || c == '\n' || c == '\r';
}

bool EndsWord(char c) {
  return c == ' ' || c == '\0' || EndsLine(c);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The file-name part of a name from a packet: an attached file is always
// taken from, and kept in, one directory of our choosing. A NUL would end the
// name early for the file system, so a name holding one is none.
std::string BareName(std::string_view name) {
  name = Trim(name);
  if (const std::size_t slash = name.find_last_of("/\\:"); slash != std::string_view::npos)
    name = name.substr(slash + 1);
  if (name == "." || name == ".." || name.find('\0') != std::string_view::npos) return {};
  return std::string(name);
}

std::uint32_t ToNumber(std::string_view s) {
  s = Trim(s);
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = std::min<std::uint64_t>(v * 10 + static_cast<unsigned>(c - '0'), 0xFFFFFFFFu);
  }
  return static_cast<std::uint32_t>(v);
}

std::string Format(const char* format, const std::string& a, unsigned long n,
                   const std::string& b) {
  // Whole: a cut could split a UTF-8 letter of a path.
  const int size = std::snprintf(nullptr, 0, format, a.c_str(), n, b.c_str());
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, format, a.c_str(), n, b.c_str());
  return text;
}

}  // namespace

AttachmentList ParseAttachedList(std::string_view bytes) {
  AttachmentList list;
  if (bytes.size() > kAttachedListMax) return list;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, std::min(end - start, kAttachedLineMax));
    start = end + 1;
    std::string_view fields[4];
    int n = 0;
    while (n < 4) {
      const std::size_t comma = line.find(',');
      fields[n++] = line.substr(0, comma);
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
    if (n < 4) continue;
    AttachmentEntry e;
    e.conference = static_cast<std::uint16_t>(ToNumber(fields[0]));
    e.message = ToNumber(fields[1]);
    e.source = BareName(fields[2]);
    e.target = BareName(fields[3]);
    if (e.source.empty() || e.target.empty()) continue;
    list.push_back(std::move(e));
  }
  return list;
}

std::vector<std::size_t> FindAttachmentLines(std::string_view text) {
  std::vector<std::size_t> found;
  for (std::size_t at = text.find(kMarker); at != std::string_view::npos;
       at = text.find(kMarker, at + 1)) {
    if (at == 0 || EndsLine(text[at - 1])) found.push_back(at);
  }
  return found;
}

AttachmentLine ParseAttachmentLine(std::string_view text, std::size_t offset) {
  AttachmentLine line;
  std::size_t i = offset + kMarker.size();
  std::size_t lineEnd = i;
  while (lineEnd < text.size() && !EndsLine(text[lineEnd]) && text[lineEnd] != '\0') ++lineEnd;
  const std::string_view rest =
      text.substr(std::min(i, text.size()), lineEnd - std::min(i, lineEnd));
  std::size_t w = 0;
  while (w < rest.size() && !EndsWord(rest[w])) ++w;
  line.firstName = std::string(rest.substr(0, w));
  // The second name: the word holding a "." after the parenthesised size.
  const std::size_t close = rest.find(')', w);
  if (rest.find('(', w) != std::string_view::npos && close != std::string_view::npos) {
    std::size_t k = close + 1;
    while (k < rest.size()) {
      while (k < rest.size() && rest[k] == ' ') ++k;
      std::size_t e = k;
      while (e < rest.size() && !EndsWord(rest[e])) ++e;
      const std::string_view word = rest.substr(k, e - k);
      if (word.find('.') != std::string_view::npos) {
        line.secondName = std::string(word);
        break;
      }
      if (e == k) break;
      k = e;
    }
  }
  if (line.secondName.empty()) line.secondName = line.firstName;
  return line;
}

AttachmentList BuildAttachmentList(const PacketTables& t) {
  const fs::path listPath = FindFileNoCase(t.workDir, "ATTACHED.LST");
  if (!listPath.empty()) {
    std::error_code ec;
    const auto size = fs::file_size(listPath, ec);
    if (ec || size > kAttachedListMax) return {};
    std::ifstream in(listPath, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    return ParseAttachedList(bytes);
  }
  AttachmentList list;
  const PacketFacts& f = t.facts;
  const std::size_t n = std::min<std::size_t>(std::max(f.userNameLength, 0), qwk::kNameWidth);
  for (std::uint16_t index : t.selected) {
    const std::uint8_t* p = MessageTextPointer(t, index);
    if (!p) continue;
    const QwkHeader h = QwkHeader::FromBytes(p);
    // Keyword matches are in the list too; only mail to the user counts.
    if (n == 0 || !EqualNoCase(h.To().substr(0, n), std::string_view(f.userName).substr(0, n)))
      continue;
    const MessageEntry& m = t.messages[index];
    const std::string_view text(reinterpret_cast<const char*>(p) + kQwkBlockSize,
                                m.size > kQwkBlockSize ? m.size - kQwkBlockSize : 0);
    for (std::size_t at : FindAttachmentLines(text)) {
      const AttachmentLine line = ParseAttachmentLine(text, at);
      AttachmentEntry e;
      e.conference = h.Conference();
      e.message = h.NumberValue();
      e.source = BareName(line.secondName);
      e.target = BareName(line.firstName);
      if (!e.source.empty() && !e.target.empty()) list.push_back(std::move(e));
    }
  }
  return list;
}

std::string AttachmentListText(const AttachmentList& list) {
  std::string text;
  for (const auto& e : list) {
    text += ' ';
    text += std::to_string(e.conference);
    text += ',';
    text += std::to_string(e.message);
    text += ',';
    text += e.source;
    text += ',';
    text += e.target;
    text += "\r\n";
  }
  return text;
}

int ProcessAttachments(const PacketTables& t, const AttachmentList& list, const fs::path& attachDir,
                       Prompter& prompter) {
  int copied = 0;
  for (const AttachmentEntry& e : list) {
    // The boxes name files, so they are UTF-8; the area name is in the Windows set.
    const std::string area = WindowsToUtf8(AreaNameOf(t, e.conference));
    // The list spells names as the door wrote them (DOS bytes); the unpacker
    // gave the file its name in UTF-8, and the copy gets one the same way.
    const std::string sourceName = MemberFileName(e.source, 0);
    fs::path source = FindFileNoCase(t.workDir, e.source);
    if (source.empty()) source = FindFileNoCase(t.workDir, sourceName);
    std::error_code ec;
    if (source.empty() || !fs::is_regular_file(source, ec)) {
      prompter.NoticeUtf8(Format(kAttachedNotFound, area, e.message, sourceName));
      continue;
    }
    const fs::path target = attachDir / MemberFileName(e.target, 0);
    if (fs::exists(target, ec)) {
      if (prompter.AskUtf8(PathText(kAttachedExists, target, kAttachedExistsAfter), Buttons::YesNo,
                           2) != Answer::Yes)
        continue;
    }
    fs::create_directories(attachDir, ec);
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec)) {
      prompter.ErrorBoxPath(kOpeningFile, target);
      continue;
    }
    ++copied;
    prompter.NoticeUtf8(Format(kAttachedCopied, area, e.message, target.string()));
  }
  return copied;
}

}  // namespace tazlon
