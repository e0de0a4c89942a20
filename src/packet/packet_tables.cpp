#include "packet/packet_tables.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "core/codepage.h"
#include "core/cp1252.h"

namespace tazlon {

int PacketTables::FirstPosition(int area) const {
  int first = 0;
  for (int a = 0; a < area && a < AreaCount(); ++a) first += areas[a].count;
  return first;
}

void PacketTables::Clear() {
  *this = PacketTables{};
}

int AreaIndexOf(const PacketTables& t, std::uint16_t conference) {
  // The pseudo-area has no conference of its own.
  const int real = std::max(0, t.AreaCount() - 1);
  for (int a = 0; a < real; ++a)
    if (t.areas[a].conference == conference) return a;
  return 0;
}

std::string AreaNameOf(const PacketTables& t, std::uint16_t conference) {
  const int real = std::max(0, t.AreaCount() - 1);
  for (int a = 0; a < real; ++a) {
    if (t.areas[a].conference == conference) return t.areas[a].listText.substr(0, 14);
  }
  return kUnknownAreaName;
}

std::string AreaLongNameOf(const PacketTables& t, std::uint16_t conference) {
  const int real = std::max(0, t.AreaCount() - 1);
  for (int a = 0; a < real; ++a) {
    const AreaEntry& e = t.areas[static_cast<std::size_t>(a)];
    if (e.conference != conference) continue;
    std::string name = PacketToWindows(e.longName.empty() ? e.name : e.longName, t.codePage);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }
  return kUnknownAreaName;
}

const MessageExtra* ExtraOf(const PacketTables& t, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= t.extras.size()) return nullptr;
  return &t.extras[static_cast<std::size_t>(index)];
}

MessageNames NamesOf(const PacketTables& t, int index, const QwkHeader& header) {
  MessageNames n;
  n.from = header.FieldTrimmed(qwk::kFromOffset, qwk::kNameWidth);
  n.to = header.FieldTrimmed(qwk::kToOffset, qwk::kNameWidth);
  n.subject = header.FieldTrimmed(qwk::kSubjectOffset, qwk::kNameWidth);
  const MessageExtra* e = ExtraOf(t, index);
  if (!e) return n;
  n.utf8 = e->utf8;
  // The header's 25 bytes of a UTF-8 message are UTF-8 too (perhaps cut in
  // the middle of a letter): a long form, when given, replaces them.
  if (!e->from.empty()) n.from = e->from;
  if (!e->to.empty()) n.to = e->to;
  if (!e->subject.empty()) n.subject = e->subject;
  return n;
}

std::string NameToWindows(const std::string& name, bool utf8, int codePage) {
  if (utf8 && IsUtf8(name)) return Utf8ToWindows(name);
  return PacketToWindows(name, codePage);
}

std::string NameToUtf8(const std::string& name, bool utf8, int codePage) {
  if (utf8 && IsUtf8(name)) return name;
  if (utf8) {
    // Cut in the middle of a letter: keep the whole letters.
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
      char32_t cp = 0;
      const std::size_t n = DecodeUtf8(name, i, cp);
      if (n == 0) break;
      AppendUtf8(out, cp);
      i += n;
    }
    return out;
  }
  return WindowsToUtf8(PacketToWindows(name, codePage));
}

namespace {

// Unicode letter -> byte of a code page, for the bytes 0x80..0xFF.
const std::map<char32_t, unsigned char>& ReverseGlyphs(int codePage) {
  static std::mutex lock;
  static std::map<int, std::map<char32_t, unsigned char>> maps;
  std::lock_guard<std::mutex> guard(lock);
  auto [it, fresh] = maps.try_emplace(codePage);
  if (fresh) {
    const auto& glyphs = GlyphMap(codePage);
    for (int b = 0x80; b < 0x100; ++b)
      it->second.emplace(glyphs[static_cast<std::size_t>(b)], static_cast<unsigned char>(b));
  }
  return it->second;
}

}  // namespace

std::string TextToCodePage(std::string_view text, bool utf8, int codePage) {
  if (!utf8) return std::string(text);
  const auto& reverse = ReverseGlyphs(codePage);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += b == '\n' ? static_cast<char>(kPacketLineEnd) : static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    std::size_t n = DecodeUtf8(text, i, cp);
    if (n == 0) {
      // A 0xE3 that starts no letter is the board's line end.
      out += b == kPacketLineEnd ? static_cast<char>(kPacketLineEnd) : '?';
      ++i;
      continue;
    }
    const auto found = reverse.find(cp);
    out += found != reverse.end() ? static_cast<char>(found->second) : '?';
    i += n;
  }
  return out;
}

int MessageAt(const PacketTables& t, int area, int position) {
  if (area < 0 || area >= t.AreaCount() || position < 0) return -1;
  const AreaEntry& a = t.areas[area];
  if (position >= a.count) return -1;
  if (static_cast<std::size_t>(position) < a.sortOrder.size()) position = a.sortOrder[position];
  const int d = t.FirstPosition(area) + position;
  if (d < 0 || d >= t.DisplayCount()) return -1;
  return t.displayOrder[d];
}

bool IsRead(const PacketTables& t, int area, int position) {
  const int m = MessageAt(t, area, position);
  return m >= 0 && (t.messages[m].flags & kMessageRead) != 0;
}

const std::uint8_t* MessageTextPointer(const PacketTables& t, int index) {
  if (index < 0 || index >= t.MessageCount()) return nullptr;
  return t.data.data() + t.messages[index].offset;
}

namespace {

// Cuts a UTF-8 text to at most `size` bytes without splitting a letter.
void CutUtf8(std::string& text, std::size_t size) {
  if (text.size() <= size) return;
  std::size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

}  // namespace

bool IsUtf8Message(const PacketTables& t, int index) {
  const MessageExtra* e = ExtraOf(t, index);
  if (!e) return false;
  if (e->poll >= 0 && static_cast<std::size_t>(e->poll) < t.polls.size())
    return t.polls[static_cast<std::size_t>(e->poll)].utf8;
  return e->utf8;
}

int FetchMessage(const PacketTables& t, int index, QwkHeader& header, std::string& text,
                 bool keepUtf8) {
  const std::uint8_t* p = MessageTextPointer(t, index);
  if (!p) return -1;
  const MessageEntry& m = t.messages[index];
  header = QwkHeader::FromBytes(p);
  std::size_t length = m.size > kQwkBlockSize ? m.size - kQwkBlockSize : 0;
  std::size_t skip = 0;
  if (const MessageExtra* e = ExtraOf(t, index)) {
    if (e->poll >= 0 && static_cast<std::size_t>(e->poll) < t.polls.size()) {
      const Poll& poll = t.polls[static_cast<std::size_t>(e->poll)];
      if (keepUtf8 && poll.utf8) {
        text = PollText(poll);
        CutUtf8(text, kTextBufferSize);
      } else {
        text = TextToCodePage(PollText(poll), poll.utf8, t.codePage);
        if (text.size() > kTextBufferSize) text.resize(kTextBufferSize);
      }
      return static_cast<int>(text.size());
    }
    skip = std::min<std::size_t>(e->skip, length);
  }
  length -= skip;
  const bool utf8 = IsUtf8Message(t, index);
  // Only the copy is cut: the message itself stays whole in the packet data.
  text.assign(reinterpret_cast<const char*>(p + kQwkBlockSize + skip),
              std::min(length, kTextBufferSize + (utf8 ? 3 : 0)));
  if (utf8 && keepUtf8) {
    CutUtf8(text, kTextBufferSize);
  } else if (utf8) {
    // Quoted, forwarded and collected in the board's code page like every
    // other text: its letters are the same, the ones it lacks become "?".
    text = TextToCodePage(text, true, t.codePage);
    if (text.size() > kTextBufferSize) text.resize(kTextBufferSize);
  }
  return static_cast<int>(text.size());
}

std::string MessageWithLongNames(const PacketTables& t, int index) {
  const std::uint8_t* p = MessageTextPointer(t, index);
  if (!p) return {};
  std::string message(reinterpret_cast<const char*>(p), t.messages[index].size);
  const MessageExtra* e = ExtraOf(t, index);
  // QWKE lines already in the text carry the names; a poll has no text.
  if (!e || e->skip > 0 || e->poll >= 0 || message.size() < kQwkBlockSize) return message;
  const char end = e->utf8 ? '\n' : static_cast<char>(kPacketLineEnd);
  std::string lines;
  const std::pair<const char*, const std::string*> names[] = {
      {"To: ", &e->to}, {"From: ", &e->from}, {"Subject: ", &e->subject}};
  for (const auto& [key, name] : names)
    if (name->size() > qwk::kNameWidth) lines += key + *name + end;
  if (lines.empty()) return message;
  lines += end;
  message.insert(kQwkBlockSize, lines);
  const std::size_t blocks = (message.size() + kQwkBlockSize - 1) / kQwkBlockSize;
  message.resize(blocks * kQwkBlockSize, ' ');
  QwkHeader h = QwkHeader::FromBytes(message.data());
  h.SetBlockCount(static_cast<std::uint32_t>(blocks));
  message.replace(0, kQwkBlockSize, h.bytes.data(), kQwkBlockSize);
  return message;
}

bool BitmapTest(const ReadBitmap& bitmap, int message) {
  if (message < 0 || static_cast<std::size_t>(message / 8) >= bitmap.size()) return false;
  return (bitmap[message / 8] & (0x80 >> (message % 8))) != 0;
}

void BitmapSet(ReadBitmap& bitmap, int message) {
  if (message < 0 || static_cast<std::size_t>(message / 8) >= bitmap.size()) return;
  bitmap[message / 8] |= static_cast<std::uint8_t>(0x80 >> (message % 8));
}

std::string DisplayDate(std::string_view date, int dateOrder, std::string_view separator) {
  // mm-dd-yy or mm-dd-yyyy, any single separator.
  auto digits = [&](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i)
      if (i >= date.size() || date[i] < '0' || date[i] > '9') return false;
    return true;
  };
  std::size_t yearLength = date.size() >= 10 && digits(6, 4) ? 4 : 2;
  if (date.size() < 6 + yearLength || !digits(0, 2) || !digits(3, 2) || !digits(6, yearLength))
    return std::string(date);
  const std::string_view mm = date.substr(0, 2), dd = date.substr(3, 2),
                         yy = date.substr(6, yearLength);
  std::string out;
  auto join = [&](std::string_view a, std::string_view b, std::string_view c) {
    out.append(a).append(separator).append(b).append(separator).append(c);
  };
  switch (dateOrder) {
    case 1:
      join(dd, mm, yy);
      break;
    case 2:
      join(yy, mm, dd);
      break;
    default:
      join(mm, dd, yy);
      break;
  }
  return out;
}

}  // namespace tazlon
