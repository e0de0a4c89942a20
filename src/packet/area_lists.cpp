#include "packet/area_lists.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/codepage.h"

namespace tazlon {

namespace {

std::string HeaderField(const std::uint8_t* header, std::size_t offset, std::size_t width) {
  std::string s(reinterpret_cast<const char*>(header + offset), width);
  for (char& c : s) {
    if (c == '\0') c = ' ';
  }
  return s;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(WindowsUpper(static_cast<unsigned char>(c)));
  return text;
}

std::string UpperKey(std::string key) {
  key = Upper(std::move(key));
  key.resize(kSortKeyWidth, ' ');
  return key;
}

std::uint32_t NumberValue(const std::string& number) {
  std::uint32_t v = 0;
  std::size_t i = 0;
  while (i < number.size() && number[i] == ' ') ++i;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
    v = v * 10 + static_cast<std::uint32_t>(number[i] - '0');
  }
  return v;
}

struct Record {
  std::string key;
  std::uint32_t number;
  std::uint16_t position;
};

}  // namespace

unsigned char WindowsUpper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A:
      return 0x8A;
    case 0x9C:
      return 0x8C;
    case 0x9E:
      return 0x8E;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}

void SortKeys::Reset(const PacketTables& tables) {
  keys.assign(static_cast<std::size_t>(tables.DisplayCount()), {});
  for (auto& o : orders) o.assign(static_cast<std::size_t>(tables.DisplayCount()), 0);
}

bool IsPersonal(const PacketTables& tables, int message) {
  const std::uint8_t* h = MessageTextPointer(tables, message);
  if (!h) return false;
  const std::string& user = tables.facts.userName;
  std::size_t n = static_cast<std::size_t>(std::max(1, tables.facts.userNameLength));
  n = std::min({n, user.size(), qwk::kNameWidth});
  if (n == 0) return false;
  for (std::size_t i = 0; i < n; ++i) {
    auto a = static_cast<unsigned char>(h[qwk::kToOffset + i]);
    auto b = static_cast<unsigned char>(user[i]);
    if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

void BuildSortKeys(PacketTables& tables, SortKeys& keys, int area,
                   const std::vector<SortPrefix>& noSort, Prompter& prompter,
                   const PersonalHook& personal) {
  if (area < 0 || area >= tables.AreaCount()) return;
  if (keys.keys.size() != static_cast<std::size_t>(tables.DisplayCount())) keys.Reset(tables);
  const int first = tables.FirstPosition(area);
  const int count = tables.areas[static_cast<std::size_t>(area)].count;
  const bool selectedArea = area == tables.SelectedArea();
  for (int i = 0; i < count; ++i) {
    const int p = first + i;
    if (p >= tables.DisplayCount()) break;
    const int m = tables.displayOrder[static_cast<std::size_t>(p)];
    const std::uint8_t* h = MessageTextPointer(tables, m);
    if (!h) continue;
    MessageKeys& k = keys.keys[static_cast<std::size_t>(p)];
    // The long forms where the board sent them (the list shows them whole;
    // sorting looks at their first 25 characters, as at the header's fields).
    const MessageNames names = NamesOf(tables, m, QwkHeader::FromBytes(h));
    auto shown = [&](const std::string& name) {
      std::string text = NameToWindows(name, names.utf8, tables.codePage);
      for (char& c : text) {
        if (c == '\0') c = ' ';
      }
      if (text.size() < qwk::kNameWidth) text.resize(qwk::kNameWidth, ' ');
      return text;
    };
    k.to = shown(names.to);
    k.from = shown(names.from);
    k.subject = shown(names.subject);
    k.number = HeaderField(h, qwk::kNumberOffset, qwk::kNumberWidth);
    k.built = true;
    if (selectedArea && personal && IsPersonal(tables, m)) personal(m);
    auto& entry = tables.messages[static_cast<std::size_t>(m)];
    entry.flags = static_cast<std::uint8_t>((entry.flags & ~kMessageRead) |
                                            (BitmapTest(tables.readBitmap, m) ? kMessageRead : 0));
    if ((i + 1) % 64 == 0) prompter.pump();
  }

  // The "NoSort" prefixes upper-cased as the keys are, so that a key starts
  // with one when its first bytes are the same.
  std::vector<std::string> prefixes;
  for (const auto& prefix : noSort)
    if (!prefix.text.empty()) prefixes.push_back(Upper(prefix.text));

  std::vector<Record> records(static_cast<std::size_t>(count));
  for (int which = 0; which < 3; ++which) {
    for (int i = 0; i < count; ++i) {
      const MessageKeys& k = keys.keys[static_cast<std::size_t>(first + i)];
      const std::string& raw = which == 0 ? k.subject : which == 1 ? k.from : k.to;
      std::string key = UpperKey(raw);
      if (which == 0) {
        // Replies sort right after the message they answer: the prefix goes and
        // as many "z" as it had close the key (lower case: after every letter).
        for (const std::string& prefix : prefixes) {
          if (key.starts_with(prefix)) {
            key = key.substr(prefix.size());
            key.resize(kSortKeyWidth - prefix.size(), ' ');
            key.append(prefix.size(), 'z');
            break;
          }
        }
      }
      Record& r = records[static_cast<std::size_t>(i)];
      r.key = std::move(key);
      // Equal keys keep message-number order (compared as numbers, so that
      // 99 comes before 100), then file order.
      r.number = NumberValue(k.number);
      r.position = static_cast<std::uint16_t>(i);
    }
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
      int c = std::memcmp(a.key.data(), b.key.data(), kSortKeyWidth);
      if (c != 0) return c < 0;
      if (a.number != b.number) return a.number < b.number;
      return a.position < b.position;
    });
    auto& order = keys.orders[static_cast<std::size_t>(which)];
    for (int i = 0; i < count; ++i) {
      order[static_cast<std::size_t>(first + i)] = records[static_cast<std::size_t>(i)].position;
    }
  }
}

void BuildAllSortKeys(PacketTables& tables, SortKeys& keys, const std::vector<SortPrefix>& noSort,
                      Prompter& prompter, const PersonalHook& personal) {
  keys.Reset(tables);
  for (int a = 0; a < tables.AreaCount(); ++a) {
    if (tables.areas[static_cast<std::size_t>(a)].count > 0)
      BuildSortKeys(tables, keys, a, noSort, prompter, personal);
  }
}

void ApplySortChoice(PacketTables& tables, const SortKeys& keys, SortChoice choice) {
  int first = 0;
  for (auto& area : tables.areas) {
    area.sortOrder.clear();
    if (choice != SortChoice::Unsorted) {
      const auto& order = keys.orders[static_cast<std::size_t>(choice) - 1];
      for (int i = 0; i < area.count && static_cast<std::size_t>(first + i) < order.size(); ++i)
        area.sortOrder.push_back(order[static_cast<std::size_t>(first + i)]);
    }
    first += area.count;
  }
}

std::vector<int> ListedAreas(const PacketTables& tables, bool all) {
  std::vector<int> out;
  for (int a = 0; a < tables.AreaCount(); ++a) {
    if (all || tables.areas[static_cast<std::size_t>(a)].count > 0) out.push_back(a);
  }
  return out;
}

int NextAreaWithMessages(const PacketTables& tables, int area, int step) {
  for (int a = area + step; a >= 0 && a < tables.AreaCount(); a += step) {
    if (tables.areas[static_cast<std::size_t>(a)].count > 0) return a;
  }
  return -1;
}

const char* ListColumnTitle(SortChoice choice) {
  switch (choice) {
    case SortChoice::From:
      return "From:";
    case SortChoice::To:
      return "To:";
    default:
      return "Subject:";
  }
}

std::string MessageListRow(const PacketTables& tables, const SortKeys& keys, int area, int position,
                           SortChoice choice) {
  const int m = MessageAt(tables, area, position);
  if (m < 0) return {};
  const AreaEntry& a = tables.areas[static_cast<std::size_t>(area)];
  int rel = position;
  if (static_cast<std::size_t>(position) < a.sortOrder.size())
    rel = a.sortOrder[static_cast<std::size_t>(position)];
  const std::size_t p = static_cast<std::size_t>(tables.FirstPosition(area) + rel);
  if (p >= keys.keys.size()) return {};
  const MessageKeys& k = keys.keys[p];
  const std::uint8_t flags = tables.messages[static_cast<std::size_t>(m)].flags;
  std::string row = k.number.substr(0, 6);
  row += '\t';
  row += (flags & kMessageRead) ? '#' : ' ';
  row += (flags & kMessageReplied) ? 'R' : ' ';
  row += '\t';
  row += choice == SortChoice::From ? k.from : choice == SortChoice::To ? k.to : k.subject;
  row += '\t';
  return row;
}

}  // namespace tazlon
