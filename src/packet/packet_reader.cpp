#include "packet/packet_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <system_error>

#include "core/codepage.h"
#include "core/limits.h"
#include "core/no_case.h"
#include "core/paths.h"
#include "packet/board_extensions.h"
#include "zip/unzip.h"

namespace tazlon {
namespace fs = std::filesystem;
namespace {

// The reader's own texts.
constexpr const char* kReadingControlFile = "Reading control file ";
constexpr const char* kCantFindFile = "Can't find file:\n";
constexpr const char* kReadingFile = "Reading File:\n";
constexpr const char* kNotEnoughMemory = "Not enough memory ";
constexpr const char* kMaxAreasExceeded = "Maximum areas exceeded (2048)";
constexpr const char* kMaxMessagesExceeded = "Maximum messages exceeded (2048)";
constexpr const char* kCorrupted = "MESSAGES.DAT- corrupted\nMessage  lost ?";
constexpr const char* kInvalidArea = "File: MESSAGES.DAT\nInvalid Area number: ";
constexpr const char* kNoMessages = "No Messages Found!";
constexpr const char* kNotAllRead = "MESSAGES.DAT is larger than what was read:\n";

constexpr std::size_t kMinMessageData = 2 * kQwkBlockSize;  // a header and one text block
constexpr std::size_t kKeywordWidth = 16;
constexpr int kPumpEvery = 64;
// How far past the last message read the rest of MESSAGES.DAT is looked at to
// tell padding from unread data.
constexpr std::size_t kTailLook = 64 * 1024;
// HEADERS.DAT and VOTING.DAT larger than this are not read.
constexpr std::size_t kMaxExtensionFile = 64u * 1024 * 1024;

using Bytes = std::span<const std::uint8_t>;

// --- CONTROL.DAT lines ---------------------------------------------------

// Splits a text into lines. A line ends at CR, LF or CR LF (DOS doors write
// CR LF, some Unix doors LF alone); a zero byte ends the line's text.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (std::size_t zero = line.find('\0'); zero != std::string_view::npos)
      line = line.substr(0, zero);
    lines.push_back(line);
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::string Cut(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, n));
}

// An unsigned decimal number after optional white space; 0 when there is none.
unsigned long ParseUnsigned(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  unsigned long value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + static_cast<unsigned long>(s[i++] - '0');
    if (value > 0xFFFFFFFFul) value = 0xFFFFFFFFul;
  }
  return value;
}

// A name from a packet that may only name a file inside the work directory.
bool IsBareFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// --- Files ------------------------------------------------------------------

enum class ReadResult { Ok, Missing, Failed, TooBig };

// Reads a whole file of at most `limit` bytes.
ReadResult ReadWhole(const fs::path& path, std::size_t limit, std::string& out) {
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return ReadResult::Missing;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadResult::Missing;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return ReadResult::Failed;
  if (static_cast<std::uint64_t>(size) > limit) return ReadResult::TooBig;
  in.seekg(0);
  out.resize(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(out.data(), size)) return ReadResult::Failed;
  return ReadResult::Ok;
}

// --- The message scan ---------------------------------------------------------

struct Keyword {
  std::string pattern;  // packet code page, folded unless the search is case sensitive
};

// Finds the next plausible header after a damaged one at `p`: an active or
// killed flag with a numeric block count and a date before it. A flag byte
// 0xE1 alone is not enough: it is also the letter "ß" of CP 437 text.
std::optional<std::size_t> Resynchronise(Bytes data, std::size_t p) {
  const std::size_t end = data.size();
  for (std::size_t q = p + qwk::kActiveOffset + 1; q < end; ++q) {
    if (data[q] != qwk::kActive && data[q] != qwk::kKilled) continue;
    const std::size_t h = q - qwk::kActiveOffset;
    if (h + kQwkBlockSize > end) return std::nullopt;
    if (LooksLikeHeader(data.data() + h, true)) return h;
  }
  return std::nullopt;
}

// True when nothing but zero bytes and spaces follow `from`, as far as the
// next 64 KB: some doors pad the file after the last message. Looking no
// further keeps a long tail of padding from being read page by page.
bool PaddingAhead(Bytes data, std::size_t from) {
  const std::size_t end = std::min(data.size(), from + kTailLook);
  for (std::size_t i = from; i < end; ++i)
    if (data[i] != 0 && data[i] != ' ') return false;
  return true;
}

// True when the block count of the header at `p` is sound: at least 1, and
// the message is followed by the end of the data or by a block that carries
// an active or killed flag. A message that runs past the end of the data is
// sound (a cut packet) unless a header stands at one of its block boundaries.
bool SoundMessage(Bytes data, std::size_t p, std::int32_t blocks) {
  if (blocks < 1) return false;
  const std::size_t end = data.size();
  const std::uint64_t next = p + static_cast<std::uint64_t>(blocks) * kQwkBlockSize;
  if (next < end) {
    if (end - next < kQwkBlockSize) return true;  // trailing padding, not a message
    const unsigned char flag = data[next + qwk::kActiveOffset];
    return flag == qwk::kActive || flag == qwk::kKilled || PaddingAhead(data, next);
  }
  for (std::size_t b = p + kQwkBlockSize; b + kQwkBlockSize <= end; b += kQwkBlockSize)
    if (LooksLikeHeader(data.data() + b, true)) return false;
  return true;
}

bool IsPersonal(const PacketFacts& facts, const std::uint8_t* header) {
  if (facts.userNameLength <= 0) return false;
  const std::size_t n = std::min<std::size_t>(facts.userNameLength, qwk::kNameWidth);
  if (facts.userName.size() < n) return false;
  return EqualNoCase(std::string_view(reinterpret_cast<const char*>(header) + qwk::kToOffset, n),
                     std::string_view(facts.userName).substr(0, n));
}

std::string ListText(const std::string& windowsName, unsigned count) {
  // The whole name: the first 15 characters stay where they were, so the
  // profile's keys and the short names read as before.
  std::string text = windowsName;
  if (text.size() < kAreaNameWidth) text.resize(kAreaNameWidth, ' ');
  char digits[16];
  std::snprintf(digits, sizeof digits, "\t%04u", count);
  text += digits;
  return text;
}

// A vote: status 'V' and nothing but blanks after the header.
bool IsBallot(Bytes data, std::size_t p, std::uint64_t size) {
  if (data[p + qwk::kStatusOffset] != 'V') return false;
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(p + size, data.size()));
  for (std::size_t i = p + kQwkBlockSize; i < end; ++i)
    if (data[i] != ' ' && data[i] != 0 && data[i] != kPacketLineEnd) return false;
  return true;
}

// True when a QWKE line's value `value` may stand for the header's field:
// the board speaks QWKE, or the field is the value's beginning (a field cut
// to 25 characters).
bool LongFormOf(std::string_view field, const std::string& value, bool qwke) {
  if (value.empty()) return false;
  if (qwke) return true;
  while (!field.empty() && (field.back() == ' ' || field.back() == '\0')) field.remove_suffix(1);
  return !field.empty() && value.size() >= field.size() &&
         EqualNoCase(std::string_view(value).substr(0, field.size()), field);
}

MessageExtra ExtraFor(Bytes data, std::size_t p, std::size_t size,
                      const std::vector<HeaderSection>& sections, std::vector<Poll>& polls,
                      bool qwke) {
  MessageExtra e;
  const QwkHeader h = QwkHeader::FromBytes(data.data() + p);
  if (const HeaderSection* s =
          FindSection(sections, static_cast<std::uint32_t>(p + kQwkBlockSize))) {
    e.utf8 = s->utf8;
    e.subject = s->subject;
    e.to = s->to;
    e.from = s->from;
    if (!s->pollAnswers.empty()) {
      Poll poll;
      poll.id = s->messageId;
      poll.question =
          s->subject.empty() ? h.FieldTrimmed(qwk::kSubjectOffset, qwk::kNameWidth) : s->subject;
      poll.utf8 = s->utf8;
      poll.answers = s->pollAnswers;
      e.poll = static_cast<std::int32_t>(polls.size());
      polls.push_back(std::move(poll));
    } else if (!s->messageId.empty()) {
      for (std::size_t i = 0; i < polls.size(); ++i) {
        if (polls[i].id == s->messageId) {
          e.poll = static_cast<std::int32_t>(i);
          break;
        }
      }
    }
  }
  if (e.poll < 0) {
    // VOTING.DAT names the poll's own 'V' header by its offset.
    const auto at = static_cast<std::uint32_t>(p + kQwkBlockSize);
    for (std::size_t i = 0; i < polls.size(); ++i) {
      if (polls[i].offset != at) continue;
      e.poll = static_cast<std::int32_t>(i);
      e.utf8 = e.utf8 || polls[i].utf8;
      // The header holds 25 characters of the question and of the sender.
      if (e.subject.empty()) e.subject = polls[i].question;
      if (e.from.empty()) e.from = polls[i].sender;
      break;
    }
  }
  if (size > kQwkBlockSize && e.poll < 0) {
    const std::string_view text(reinterpret_cast<const char*>(data.data() + p + kQwkBlockSize),
                                std::min(size - kQwkBlockSize, kTextBufferSize));
    const char first = text.empty() ? '\0' : static_cast<char>(text[0] & ~0x20);
    if (first == 'T' || first == 'F' || first == 'S') {
      const QwkeLines lines = ParseQwkeLines(text, e.utf8);
      // The lines count only when each one stands for its header field;
      // otherwise they are the text's own words and stay in it.
      auto fits = [&](std::string_view field, const std::string& value) {
        return value.empty() || LongFormOf(field, value, qwke);
      };
      if (lines.length > 0 && fits(h.To(), lines.to) && fits(h.From(), lines.from) &&
          fits(h.Subject(), lines.subject)) {
        if (e.to.empty()) e.to = lines.to;
        if (e.from.empty()) e.from = lines.from;
        if (e.subject.empty()) e.subject = lines.subject;
        e.skip = static_cast<std::uint32_t>(lines.length);
      }
    }
  }
  return e;
}

}  // namespace

// --- Pieces ---------------------------------------------------------------------

std::string ComparableDate(std::string_view d) {
  // mm-dd-yy,hh:mm or mm-dd-yyyy,hh:mm -> yy/mm/dd hh:mm. A four-digit year
  // keeps its last two digits, so that the 14 characters still hold the
  // minutes and compare in date order within a century.
  auto isDigit = [&](std::size_t i) { return i < d.size() && d[i] >= '0' && d[i] <= '9'; };
  std::size_t rest = 8;
  std::string_view yy = d.size() >= 8 ? d.substr(6, 2) : std::string_view{};
  if (isDigit(6) && isDigit(7) && isDigit(8) && isDigit(9)) {
    yy = d.substr(8, 2);
    rest = 10;
  }
  if (d.size() < 8) return std::string(d.substr(0, 14));
  std::string out;
  out.append(yy).append("/").append(d.substr(0, 2)).append("/").append(d.substr(3, 2));
  if (rest < d.size()) out.append(" ").append(d.substr(rest + 1, 5));  // the comma becomes a space
  return out;
}

ControlFile ParseControlFile(std::string_view bytes) {
  ControlFile c;
  const std::vector<std::string_view> lines = SplitLines(bytes);
  auto line = [&](std::size_t n) { return n < lines.size() ? lines[n] : std::string_view{}; };
  PacketFacts& f = c.facts;
  f.bbsName = Cut(line(0), 46);
  f.city = Cut(line(1), 24);
  f.phone = Cut(line(2), 24);
  f.sysop = Cut(line(3), 24);

  // BBSID: the trailing run of 0x30..0x7F bytes of "number,BBSID".
  const std::string_view idLine = line(4).substr(0, 24);
  std::size_t start = idLine.size();
  while (start > 0) {
    const auto b = static_cast<unsigned char>(idLine[start - 1]);
    if (b < 0x30 || b > 0x7F) break;
    --start;
  }
  f.bbsId = Cut(idLine.substr(start), 8);

  // Packet date: a 19xx year loses its century.
  std::string date = Cut(line(5), 24);
  if (date.size() > 7 && date[6] == '1') date.erase(6, 2);
  f.packetDate = date;
  f.comparableDate = ComparableDate(date);

  // User name, without trailing blanks, controls and high bytes.
  std::string user = Cut(line(6), 25);
  while (!user.empty()) {
    const auto b = static_cast<unsigned char>(user.back());
    if (b > 0x20 && b < 0x80) break;
    user.pop_back();
  }
  f.userName = user;
  f.userNameLength = std::max<int>(1, static_cast<int>(user.size()));

  // Conferences: line 11 holds their number minus one.
  std::size_t n = 10;
  if (n < lines.size()) {
    unsigned long count = ParseUnsigned(lines[n]) + 1;
    ++n;
    if (count > static_cast<unsigned long>(kMaxConferences)) {
      c.tooManyConferences = true;
      count = kMaxConferences;
    }
    for (unsigned long i = 0; i < count && n < lines.size(); ++i) {
      ControlFile::Conference conf;
      conf.number = static_cast<std::uint16_t>(ParseUnsigned(lines[n++]));
      conf.name = n < lines.size() ? Cut(lines[n], kAreaNameWidth) : std::string();
      conf.longName = n < lines.size() ? Cut(lines[n], kLongAreaName) : std::string();
      while (!conf.longName.empty() && conf.longName.back() == ' ') conf.longName.pop_back();
      ++n;
      c.conferences.push_back(std::move(conf));
    }
  }
  // Extra text files, up to a line that begins with "0". Names that cannot be
  // a file of the work directory (too long for a slot, or with a path) are skipped.
  for (; n < lines.size() && c.textFiles.size() < kMaxViewFiles - 1; ++n) {
    if (!lines[n].empty() && lines[n][0] == '0') break;
    std::string_view name = lines[n];
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (name.size() > kViewFileNameWidth || !IsBareFileName(name)) continue;
    c.textFiles.emplace_back(name);
  }
  return c;
}

std::string DoorNameFromDoorId(std::string_view bytes) {
  const std::size_t at = bytes.find("DOOR");
  if (at == std::string_view::npos) return {};
  std::size_t i = at + 4;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 'A' && b <= 0x7F) break;
    ++i;
  }
  return Cut(bytes.substr(std::min(i, bytes.size())), 9);
}

std::string DoorNameFromFirstBlock(std::string_view block) {
  std::string head = Cut(block, 64);
  for (char& ch : head) ch = static_cast<char>(FoldByteTableB(static_cast<unsigned char>(ch)));
  const std::size_t at = head.find("BY ");
  if (at == std::string::npos) return {};
  return Cut(std::string_view(block).substr(std::min(block.size(), at + 3)), 8);
}

std::string FinishDoorName(std::string_view name) {
  std::string out;
  for (char ch : name.substr(0, 9)) {
    const unsigned char b = FoldByteTableB(static_cast<unsigned char>(ch));
    if (b < '$' || b >= 0x80) break;
    out.push_back(static_cast<char>(b));
  }
  return out;
}

// --- ReadPacket ------------------------------------------------------------------

int ReadPacket(PacketTables& t, const ReadOptions& options, Prompter& prompter) {
  t.Clear();
  t.workDir = options.workDir;
  t.codePage = options.codePage;
  const fs::path& dir = options.workDir;

  // CONTROL.DAT, whole.
  fs::path controlPath = FindFileNoCase(dir, "CONTROL.DAT");
  std::string control;
  if (ReadWhole(controlPath, kTextBufferSize, control) != ReadResult::Ok || control.empty()) {
    if (controlPath.empty()) controlPath = dir / "CONTROL.DAT";
    prompter.ErrorBoxPath(kReadingControlFile, controlPath);
    return 0;
  }

  // MESSAGES.DAT must be there before anything is built. It is mapped, not
  // read: the scan below touches only the messages it walks, however large
  // the file is.
  fs::path messagesPath = FindFileNoCase(dir, "MESSAGES.DAT");
  if (messagesPath.empty()) messagesPath = dir / "MESSAGES.DAT";
  switch (t.data.Map(messagesPath, kQwkBlockSize)) {
    case MappedFile::Result::kOk:
      break;
    case MappedFile::Result::kMissing:
      prompter.ErrorBoxPath(kCantFindFile, messagesPath);
      return 0;
    case MappedFile::Result::kNoMemory:
      prompter.ErrorBox(kNotEnoughMemory, "04");
      t.Clear();
      return 0;
    case MappedFile::Result::kFailed:
      prompter.ErrorBoxPath(kReadingFile, messagesPath);
      t.Clear();
      return 0;
  }

  ControlFile cf = ParseControlFile(control);
  if (cf.tooManyConferences) prompter.ErrorBox(kMaxAreasExceeded);
  t.facts = std::move(cf.facts);
  PacketFacts& f = t.facts;
  f.displayDate = DisplayDate(f.packetDate.substr(0, f.packetDate.find(',')), options.dateOrder,
                              options.dateSeparator);

  // The board's own settings.
  BoardSettings board;
  f.boardKnown = f.bbsId.size() > 1;
  if (f.boardKnown && options.loadBoard) board = options.loadBoard(f.bbsId);
  if (board.codePage >= 0) t.codePage = board.codePage;
  const int cp = t.codePage;
  f.newPacket =
      !board.lastUp || f.comparableDate.substr(0, 14).compare(board.lastUp->substr(0, 14)) > 0;

  for (const auto& conf : cf.conferences) {
    AreaEntry a;
    a.conference = conf.number;
    a.name = conf.name;
    a.longName = conf.longName;
    a.listText = PacketToWindows(conf.longName, cp);  // completed after the scan
    t.conferenceMask = static_cast<std::uint16_t>(t.conferenceMask | conf.number);
    t.areas.push_back(std::move(a));
  }
  t.viewFiles.push_back("newfiles.dat");
  // CONTROL.DAT spells names in the door's code page 437; the unpacker gave
  // the files their names in UTF-8 (ASCII names are the same either way).
  std::vector<std::string> dosNames{std::string()};
  for (auto& name : cf.textFiles) {
    t.viewFiles.push_back(MemberFileName(name, 0));
    dosNames.push_back(name);
  }

  // DOOR.ID.
  std::string doorId;
  if (ReadWhole(FindFileNoCase(dir, "DOOR.ID"), kTextBufferSize, doorId) == ReadResult::Ok)
    f.doorName = DoorNameFromDoorId(doorId);

  // Block 0 of MESSAGES.DAT names the door when DOOR.ID does not.
  const Bytes data(t.data.data(), t.data.size());
  if (data.size() >= kMinMessageData && f.doorName.empty()) {
    char block0[kQwkBlockSize] = {};
    std::ifstream in(messagesPath, std::ios::binary);
    if (!in.read(block0, kQwkBlockSize)) {
      prompter.ErrorBoxPath(kReadingFile, messagesPath);
      t.Clear();
      return 0;
    }
    f.doorName = DoorNameFromFirstBlock(std::string_view(block0, 64));
  }

  // Keywords, prepared once: packet code page, folded unless case sensitive.
  std::vector<Keyword> keywords;
  for (const std::string& k : board.keywords) {
    std::string pattern = WindowsToPacket(std::string_view(k).substr(0, kKeywordWidth), cp);
    while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
    if (pattern.empty()) continue;
    if (!options.searchCase) FoldCase(pattern, cp);
    keywords.push_back({std::move(pattern)});
  }
  std::string scratch;
  if (!keywords.empty()) scratch.reserve(kTextBufferSize);

  // What current boards add: long headers, polls, and whether the board
  // speaks QWKE (then the lines at a text's start are its long forms).
  std::vector<HeaderSection> sections;
  {
    std::string bytes;
    if (ReadWhole(FindFileNoCase(dir, "HEADERS.DAT"), kMaxExtensionFile, bytes) == ReadResult::Ok)
      sections = ParseHeadersDat(bytes);
    bytes.clear();
    if (ReadWhole(FindFileNoCase(dir, "VOTING.DAT"), kMaxExtensionFile, bytes) == ReadResult::Ok)
      t.polls = ParseVotingDat(bytes);
  }
  const bool qwke = !FindFileNoCase(dir, "TOREADER.EXT").empty();

  // The scan.
  const std::size_t end = data.size();
  std::vector<std::uint16_t> areaCounts(t.areas.size(), 0);
  bool warned = false;
  bool stoppedEarly = false;  // the scan ended before the data did, at padding
  std::size_t p = 0;
  const int realAreas = static_cast<int>(t.areas.size());
  while (t.messages.size() < static_cast<std::size_t>(kMaxMessages) && end >= kMinMessageData &&
         end - p >= kQwkBlockSize) {
    const std::uint8_t* h = data.data() + p;
    // A last block alone is a header-only message (a vote, a poll) only when
    // it reads as one; otherwise it is padding.
    if (end - p < kMinMessageData && !LooksLikeHeader(h, false)) break;
    if (PaddingAhead(data, p)) {
      stoppedEarly = end - p > kTailLook;
      break;
    }
    const std::int32_t blocks = QwkHeader::FromBytes(h).BlockCount();
    if (!SoundMessage(data, p, blocks)) {
      if (!warned) prompter.ErrorBox(kCorrupted);
      warned = true;
      const auto next = Resynchronise(data, p);
      if (!next) break;
      p = *next;
      continue;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(blocks) * kQwkBlockSize;
    if (IsBallot(data, p, size) &&
        !PollAtOffset(t.polls, static_cast<std::uint32_t>(p + kQwkBlockSize))) {
      ++t.ballots;
      p += static_cast<std::size_t>(std::min<std::uint64_t>(size, end - p));
      continue;
    }

    const std::uint16_t conference = static_cast<std::uint16_t>(
        h[qwk::kConferenceOffset] | (h[qwk::kConferenceOffset + 1] << 8));
    const std::uint16_t masked = conference & t.conferenceMask;
    int area = -1;
    for (int a = 0; a < realAreas; ++a) {
      if (t.areas[a].conference == masked) {
        area = a;
        break;
      }
    }
    if (area < 0) {
      prompter.ErrorBox(kInvalidArea, std::to_string(conference));
    } else {
      MessageEntry m;
      m.offset = static_cast<std::uint32_t>(p);
      m.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, end - p));
      m.area = static_cast<std::uint16_t>(area);
      ++areaCounts[area];
      const auto index = static_cast<std::uint16_t>(t.messages.size());
      if (IsPersonal(f, h)) {
        t.selected.push_back(index);
      } else if (!keywords.empty()) {
        scratch.assign(reinterpret_cast<const char*>(h),
                       std::min<std::size_t>(m.size, kTextBufferSize));
        FindFolded(scratch, {}, cp, options.searchCase);  // prepares the copy in place
        for (const Keyword& k : keywords) {
          const std::size_t at = scratch.find(k.pattern);
          if (at != std::string::npos && at != 0) {
            m.keywordOffset = static_cast<std::uint16_t>(at);
            m.keywordLength = static_cast<std::uint16_t>(k.pattern.size());
            t.selected.push_back(index);
            break;
          }
        }
      }
      t.messages.push_back(m);
      t.extras.push_back(ExtraFor(data, p, m.size, sections, t.polls, qwke));
      if (t.messages.size() % kPumpEvery == 0) prompter.pump();
    }
    p += static_cast<std::size_t>(std::min<std::uint64_t>(size, end - p));
  }

  const bool full = t.messages.size() == static_cast<std::size_t>(kMaxMessages);
  if (full && end - p >= kQwkBlockSize && LooksLikeHeader(data.data() + p, false))
    prompter.ErrorBox(kMaxMessagesExceeded);
  // The rest of the file is left where it lies, unread: say so, unless it is
  // no more than the doors' padding.
  const bool unread = end - p > kTailLook || (end - p >= kQwkBlockSize && !PaddingAhead(data, p));
  if ((full || stoppedEarly) && unread) {
    prompter.Notice(std::string(kNotAllRead) + std::to_string(end - p) + " bytes after message " +
                    std::to_string(t.messages.size()) + " were not read");
  }
  // Only what the stored messages use stays held.
  t.data.Shrink(p);

  // Reading order: each real area in table order, then the selected messages.
  std::vector<int> firstOf(realAreas + 1, 0);
  for (int a = 0; a < realAreas; ++a) firstOf[a + 1] = firstOf[a] + areaCounts[a];
  t.displayOrder.assign(t.messages.size() + t.selected.size(), 0);
  {
    std::vector<int> next(firstOf.begin(), firstOf.end() - 1);
    for (std::size_t i = 0; i < t.messages.size(); ++i)
      t.displayOrder[next[t.messages[i].area]++] = static_cast<std::uint16_t>(i);
    std::copy(t.selected.begin(), t.selected.end(), t.displayOrder.begin() + firstOf[realAreas]);
  }

  for (int a = 0; a < realAreas; ++a) t.areas[a].count = areaCounts[a];
  AreaEntry selected;
  selected.name = kSelectedAreaName;
  selected.listText = kSelectedAreaName;
  selected.count = static_cast<std::uint16_t>(t.selected.size());
  t.areas.push_back(std::move(selected));

  for (int a = 0; a < realAreas; ++a) {
    if (StartsWithNoCase(t.areas[a].name, "PRIV")) {
      t.privateArea = a;
      break;
    }
  }
  for (auto& a : t.areas) a.listText = ListText(a.listText, a.count);

  if (t.displayOrder.empty()) {
    prompter.ErrorBox(kNoMessages, f.bbsId);
    return 0;
  }

  // Bits past the last message in its byte count as read.
  t.readBitmap.fill(0);
  const std::size_t count = t.messages.size();
  if (count % 8 != 0) t.readBitmap[count / 8] = static_cast<std::uint8_t>(0xFF >> (count % 8));

  // View menu: NEWFILES.DAT, the files CONTROL.DAT names, then the bulletins.
  ViewFiles compacted{t.viewFiles[0]};
  int j = 0;
  f.newFilesPresent = !FindFileNoCase(dir, t.viewFiles[0]).empty();
  for (std::size_t s = 1; s < t.viewFiles.size(); ++s) {
    fs::path found = FindFileNoCase(dir, t.viewFiles[s]);
    // An outside unpacker may have kept the DOS bytes.
    if (found.empty() && dosNames[s] != t.viewFiles[s]) found = FindFileNoCase(dir, dosNames[s]);
    std::error_code ec;
    if (found.empty() || !fs::is_regular_file(found, ec)) continue;
    ++j;
    t.viewMenu.push_back({30 + j, t.viewFiles[s], found});
    compacted.push_back(t.viewFiles[s]);
  }
  t.viewFiles = std::move(compacted);
  std::vector<std::string> bulletins;
  {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), e; !ec && it != e; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code ec2;
      if (StartsWithNoCase(name, "BLT") && it->is_regular_file(ec2)) bulletins.push_back(name);
    }
  }
  std::sort(bulletins.begin(), bulletins.end());
  for (const std::string& name : bulletins) {
    if (j >= kMaxViewFiles - 1) break;
    ++j;
    t.viewMenu.push_back({30 + j, name, dir / name});
  }

  f.doorName = FinishDoorName(f.doorName);
  return 1;
}

}  // namespace tazlon
