#include "folder/folder_import.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/cp1252.h"
#include "core/limits.h"
#include "core/no_case.h"
#include "core/string_table.h"
#include "folder/block_file.h"
#include "folder/folder_archive.h"
#include "packet/qwk_header.h"
#include "zip/unzip.h"

namespace tazlon::folder {
namespace fs = std::filesystem;

namespace {

constexpr int kTextWriting = 5;
constexpr std::size_t kReasonsShown = 10;
constexpr uint64_t kMaxSavFile = uint64_t{256} << 20;

std::string AreaName(const ImportContext& c, uint16_t conference) {
  if (c.tables) return AreaNameOf(*c.tables, conference);
  return "* unknow *";
}

// The append offset of the folder, once for a whole import. False after
// showing the failure.
bool StartAppending(FolderHandle& h, uint32_t* offset, Prompter& prompter) {
  if (FolderAppendOffset(h.base(), kFieldPtr, offset) == 0) return true;
  prompter.ErrorBoxStr(kTextWriting, h.name());
  return false;
}

void Refused(ImportSummary& s, Prompter& prompter, const std::string& why) {
  s.failed = true;
  s.why.push_back(why);
  prompter.ErrorBox(why);
}

// Puts one message in; counts it in the summary.
bool Put(FolderHandle& h, std::string message, FolderRecord& record, uint32_t& offset,
         ImportSummary& s, Prompter& prompter, const std::string& where) {
  const AppendResult r = AppendMessageAt(h, std::move(message), record, offset, prompter);
  if (r == AppendResult::kOk) {
    ++s.imported;
    return true;
  }
  ++s.skipped;
  s.why.push_back(where + ": not stored in the folder");
  if (r == AppendResult::kWriteFailed) s.failed = true;
  return r != AppendResult::kWriteFailed;
}

}  // namespace

bool LooksLikeUtf8Text(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  bool letters = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(text, i, cp);
    if (n > 1) {
      if (b < 0xC2) return false;  // an overlong form: bytes of a code page
      letters = true;
      i += n;
      continue;
    }
    // An 0xE3 that starts no letter ends a line.
    const bool lineEnd =
        b == kPacketLineEnd &&
        (i + 1 >= text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80);
    if (lineEnd) {
      ++i;
      continue;
    }
    // A letter cut short by the end of the text (a message cut to blocks).
    const std::size_t rest = text.size() - i;
    if (b >= 0xC2 && b <= 0xF4 && rest < 4) {
      const std::size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      bool tail = rest < want;
      for (std::size_t k = 1; tail && k < rest; ++k)
        tail = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      if (tail) break;
    }
    return false;
  }
  return letters;
}

std::string ImportSummary::Text() const {
  std::string t = std::to_string(imported) + (imported == 1 ? " message" : " messages") +
                  " imported, " + std::to_string(skipped) + " skipped";
  for (std::size_t i = 0; i < why.size() && i < kReasonsShown; ++i) t += "\n" + why[i];
  if (why.size() > kReasonsShown) t += "\n...";
  return t;
}

bool IsFolderTextFile(const FolderHandle& h, const fs::path& file) {
  struct stat a {
  }, b{};
  if (fstat(BaseTextFile(h.base()), &a) != 0 || ::stat(file.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

ImportSummary ImportMessageFile(FolderHandle& h, const fs::path& file, const ImportContext& context,
                                Prompter& prompter) {
  ImportSummary s;
  if (IsFolderTextFile(h, file)) {
    Refused(s, prompter, "A folder cannot import its own text file: " + file.string());
    return s;
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    Refused(s, prompter, "Cannot open " + file.string());
    return s;
  }
  // The size is taken once: nothing written while the import runs is read.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  uint32_t offset = 0;
  if (size >= 2 * kQwkBlockSize && !StartAppending(h, &offset, prompter)) {
    ::close(fd);
    s.failed = true;
    return s;
  }
  FolderRecord record;
  std::string message;
  uint64_t at = kQwkBlockSize;
  int number = 0;
  FolderBatch batch(h);
  while (at + kQwkBlockSize <= size) {
    ++number;
    const std::string where =
        "message " + std::to_string(number) + " (offset " + std::to_string(at) + ")";
    char block[kQwkBlockSize];
    if (!ReadAll(fd, block, sizeof block, static_cast<off_t>(at))) {
      ++s.skipped;
      s.why.push_back(where + ": reading failed");
      break;
    }
    QwkHeader header = QwkHeader::FromBytes(block);
    const int32_t count = header.BlockCount();
    if (count <= 0) {
      // Without a count the next message cannot be found: the rest is left.
      ++s.skipped;
      s.why.push_back(where + ": no block count; the rest of the file is left out");
      break;
    }
    uint64_t blocks = static_cast<uint64_t>(count);
    const uint64_t present = (size - at) / kQwkBlockSize;
    std::string note;
    if (blocks > present) {
      note = where + ": the file ends inside it; " + std::to_string(present) + " of " +
             std::to_string(blocks) + " blocks imported";
      blocks = present;
    }
    if (blocks > kMaxMessageBlocks) {
      note = where + ": " + std::to_string(blocks) + " blocks, cut to " +
             std::to_string(kMaxMessageBlocks);
    }
    const uint64_t kept = std::min<uint64_t>(blocks, kMaxMessageBlocks);
    message.assign(kept * kQwkBlockSize, '\0');
    if (!ReadAll(fd, message.data(), message.size(), static_cast<off_t>(at))) {
      ++s.skipped;
      s.why.push_back(where + ": reading failed");
      break;
    }
    if (kept != static_cast<uint64_t>(count)) {
      header.SetBlockCount(static_cast<uint32_t>(kept));
      std::copy(header.bytes.begin(), header.bytes.end(), message.begin());
    }
    record = FolderRecord{};
    FillRecordFromHeader(record, header, AreaName(context, header.Conference()));
    record.setText(kFieldKeyword, std::string_view(context.keyword).substr(0, 12));
    record.setText(kFieldBbs, context.bbsId);
    record.setStatus(kArchivedFlag);
    record.setUtf8Text(LooksLikeUtf8Text(std::string_view(message).substr(kQwkBlockSize)));
    if (!note.empty()) s.why.push_back(note);
    if (!Put(h, std::move(message), record, offset, s, prompter, where)) break;
    at += blocks * kQwkBlockSize;
    prompter.pump();
  }
  if (size < kQwkBlockSize) {
    s.why.push_back("the file holds " + std::to_string(size) + " bytes, less than one block");
  } else if (at < size && size - at < kQwkBlockSize) {
    s.why.push_back(std::to_string(size - at) + " bytes after the last whole block left out");
  }
  ::close(fd);
  return s;
}

ImportSummary ImportReplies(FolderHandle& h, const fs::path& file, ImportContext context,
                            Prompter& prompter) {
  char magic[4] = {};
  {
    std::ifstream in(file, std::ios::binary);
    in.read(magic, 4);
  }
  if (std::memcmp(magic, "PK\x03\x04", 4) != 0) {
    if (context.bbsId.empty()) context.bbsId = file.stem().string().substr(0, 8);
    return ImportMessageFile(h, file, context, prompter);
  }
  ImportSummary s;
  std::string pattern = (fs::temp_directory_path() / "tazlon-import-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    Refused(s, prompter, "Cannot make a temporary directory for " + file.string());
    return s;
  }
  const fs::path tmp = pattern;
  const ZipResult zr = UnzipArchive(file, tmp, prompter);
  fs::path msg;
  std::error_code ec;
  if (ToInt(zr) <= 1) {
    for (const auto& e : fs::directory_iterator(tmp, ec)) {
      const std::string n = e.path().filename().string();
      if (n.size() > 4 && EqualNoCase(std::string_view(n).substr(n.size() - 4), ".MSG")) {
        msg = e.path();
        break;
      }
    }
    if (msg.empty()) Refused(s, prompter, "No reply file (.MSG) in " + file.string());
  } else {
    s.failed = true;
    s.why.push_back("Cannot unpack " + file.string());
  }
  if (!msg.empty()) {
    if (context.bbsId.empty()) context.bbsId = msg.stem().string().substr(0, 8);
    s = ImportMessageFile(h, msg, context, prompter);
  }
  fs::remove_all(tmp, ec);
  return s;
}

// --- OLX .SAV ------------------------------------------------------------------

namespace {

std::string_view AfterColon(std::string_view line, std::size_t skip) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  line.remove_prefix(colon + 1);
  line.remove_prefix(std::min(skip, line.size()));
  return line;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return std::string(s);
}

bool Digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void Put(std::string& header, std::size_t offset, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i) header[offset + i] = i < text.size() ? text[i] : ' ';
}

SavMessage Build(const std::vector<std::string_view>& lines, std::size_t first, std::size_t end) {
  SavMessage m;
  auto line = [&](int n) { return lines[first + static_cast<std::size_t>(n) - 1]; };
  m.bbsId = Trim(AfterColon(line(1), 0)).substr(0, 8);
  {
    std::string_view rest = AfterColon(line(2), 0);
    const std::size_t comma = rest.find(',');
    const std::string number = Trim(rest.substr(0, comma));
    if (Digits(number) && number.size() <= 5) {
      m.conference = static_cast<uint16_t>(std::min(std::stoul(number), 65535ul));
    }
    if (comma != std::string_view::npos) m.areaName = Trim(rest.substr(comma + 1)).substr(0, 16);
  }
  const bool priv = line(5).find("YES") != std::string_view::npos;
  const bool read = line(6).find("YES") != std::string_view::npos;
  std::string header(kQwkBlockSize, ' ');
  header[0] = priv ? '+' : ' ';
  if (read) header[0] = priv ? '*' : '-';
  Put(header, qwk::kNumberOffset, qwk::kNumberWidth, Trim(AfterColon(line(3), 1)).substr(0, 7));
  // " CCYY-MM-DD HH:MM" (the century skipped); a line that holds the
  // two-digit form is read too. The date goes in as QWK writes it, MM-DD-YY,
  // whatever the system's own separator.
  std::string_view when = AfterColon(line(7), 1);
  if (when.size() >= 5 && Digits(when.substr(0, 4)) && when[4] == '-') when.remove_prefix(2);
  if (when.size() >= 8 && Digits(when.substr(0, 2)) && Digits(when.substr(3, 2)) &&
      Digits(when.substr(6, 2))) {
    const std::string date = std::string(when.substr(3, 2)) + "-" + std::string(when.substr(6, 2)) +
                             "-" + std::string(when.substr(0, 2));
    Put(header, qwk::kDateOffset, qwk::kDateWidth, date);
    if (when.size() >= 14 && Digits(when.substr(9, 2)) && when[11] == ':' &&
        Digits(when.substr(12, 2))) {
      Put(header, qwk::kTimeOffset, qwk::kTimeWidth, when.substr(9, 5));
    }
  }
  Put(header, qwk::kToOffset, 24, AfterColon(line(9), 1).substr(0, 24));
  Put(header, qwk::kFromOffset, 24, AfterColon(line(8), 1).substr(0, 24));
  Put(header, qwk::kSubjectOffset, 24, AfterColon(line(10), 1).substr(0, 24));
  // The text: each line and 0xE3, as far as 343 blocks hold.
  constexpr std::size_t kRoom = (kMaxMessageBlocks - 1) * kQwkBlockSize;
  for (std::size_t i = first + 11; i < end; ++i) {
    if (m.text.size() + lines[i].size() + 1 > kRoom) {
      m.cut = true;
      break;
    }
    m.text.append(lines[i]);
    m.text.push_back(static_cast<char>(kPacketLineEnd));
  }
  const std::size_t blocks = (m.text.size() + 255) / kQwkBlockSize;
  m.text.resize((blocks - 1) * kQwkBlockSize, ' ');
  QwkHeader h = QwkHeader::FromBytes(header.data());
  h.SetBlockCount(static_cast<uint32_t>(blocks));
  h.SetActiveFlag(qwk::kActive);
  h.SetConference(m.conference);
  h.BlankZeros();
  m.header.assign(h.bytes.begin(), h.bytes.end());
  return m;
}

}  // namespace

std::vector<SavMessage> ParseSav(std::string_view bytes) {
  std::vector<std::string> owned;  // lines with their zero bytes made blanks
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t nl = bytes.find('\n', at);
    if (nl == std::string_view::npos) nl = bytes.size();
    std::string_view l = bytes.substr(at, nl - at);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    std::string s(l);
    std::replace(s.begin(), s.end(), '\0', ' ');
    owned.push_back(std::move(s));
    at = nl + 1;
  }
  for (const std::string& s : owned) lines.push_back(s);
  std::vector<SavMessage> out;
  std::size_t i = 0;
  while (i < lines.size()) {
    if (lines[i].substr(0, 4) != "BBS:") {
      ++i;
      continue;
    }
    const std::size_t first = i;
    if (first + 11 > lines.size()) break;  // the file ends inside the header lines
    std::size_t end = first + 11;
    while (end < lines.size() && lines[end].find("|OLX$SOM|") == std::string_view::npos) ++end;
    out.push_back(Build(lines, first, end));
    i = end;
  }
  return out;
}

ImportSummary ImportSav(FolderHandle& h, const fs::path& file, const ImportContext& context,
                        Prompter& prompter) {
  ImportSummary s;
  if (IsFolderTextFile(h, file)) {
    Refused(s, prompter, "A folder cannot import its own text file: " + file.string());
    return s;
  }
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  if (ec || !in) {
    Refused(s, prompter, "Cannot open " + file.string());
    return s;
  }
  if (size > kMaxSavFile) {
    Refused(s, prompter, "Too large for a saved-message file: " + file.string());
    return s;
  }
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  const std::vector<SavMessage> messages = ParseSav(bytes);
  if (messages.empty()) return s;
  uint32_t offset = 0;
  if (!StartAppending(h, &offset, prompter)) {
    s.failed = true;
    return s;
  }
  FolderRecord record;
  int number = 0;
  FolderBatch batch(h);
  for (const SavMessage& m : messages) {
    ++number;
    const std::string where = "message " + std::to_string(number);
    const QwkHeader header = QwkHeader::FromBytes(m.header.data());
    record = FolderRecord{};
    FillRecordFromHeader(record, header,
                         m.areaName.empty() ? AreaName(context, m.conference) : m.areaName);
    record.setText(kFieldArea, m.areaName.empty() ? AreaName(context, m.conference) : m.areaName);
    record.setText(kFieldKeyword, std::string_view(context.keyword).substr(0, 12));
    record.setText(kFieldBbs, m.bbsId);
    record.setStatus(kArchivedFlag);
    record.setUtf8Text(LooksLikeUtf8Text(m.text));
    if (m.cut) s.why.push_back(where + ": text beyond 343 blocks left out");
    if (!Put(h, m.header + m.text, record, offset, s, prompter, where)) break;
    prompter.pump();
  }
  return s;
}

}  // namespace tazlon::folder
