#include "packet/packet_tables.h"

#include <algorithm>
#include <cstring>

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

int FetchMessage(const PacketTables& t, int index, QwkHeader& header, std::string& text) {
  const std::uint8_t* p = MessageTextPointer(t, index);
  if (!p) return -1;
  const MessageEntry& m = t.messages[index];
  header = QwkHeader::FromBytes(p);
  std::size_t length = m.size > kQwkBlockSize ? m.size - kQwkBlockSize : 0;
  // Only the copy is cut: the message itself stays whole in the packet data.
  length = std::min(length, kTextBufferSize);
  text.assign(reinterpret_cast<const char*>(p + kQwkBlockSize), length);
  return static_cast<int>(length);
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
