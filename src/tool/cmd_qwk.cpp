// tazlon-tool qwk DIR [--text] [--json] [--cp N]: reads an unpacked packet as
// the reader does and prints the board, its areas and its messages, in UTF-8.
// Whatever the reader would show in a box (warnings, skipped messages, the
// reason a packet cannot be opened) goes to stderr.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/console_prompter.h"
#include "core/cp1252.h"
#include "packet/packet_reader.h"
#include "tool/command.h"

namespace tazlon::tool {
namespace {

// A header field or name: board code page -> Windows set -> UTF-8, as the
// reader shows it in its dialogs. Every text the command prints goes through
// this or Body(), so the output is UTF-8 whatever bytes the packet holds.
std::string Name(std::string_view packetText, int cp) {
  std::string s(packetText);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return WindowsToUtf8(PacketToWindows(s, cp));
}

// A message body as the screen shows it: 0xE3 and LF end lines, CR is
// dropped, other control bytes (ANSI escapes) pass through, the rest are the
// code page's glyphs.
std::string Body(std::string_view text, int cp) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == kPacketLineEnd || b == '\n') {
      out += '\n';
    } else if (b == '\r') {
      continue;
    } else if (b < 0x20 || b == 0x7F) {
      out += (b == 0 ? ' ' : ch);
    } else if (b < 0x80) {
      out += ch;
    } else {
      AppendUtf8(out, GlyphOf(cp, b));
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out;
}

// A UTF-8 body: LF and a 0xE3 that starts no letter end lines, CR is
// dropped, bytes that are not UTF-8 become U+FFFD.
std::string Utf8Body(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b != '\r') out += b == 0 ? ' ' : static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(text, i, cp);
    if (n == 0) {
      if (b == kPacketLineEnd) {
        out += '\n';
      } else {
        AppendUtf8(out, 0xFFFD);
      }
      ++i;
      continue;
    }
    AppendUtf8(out, cp);
    i += n;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out;
}

struct MessageView {
  int index;
  unsigned conference;
  std::string number, status, date, time, from, to, subject, text;
  std::uint32_t bytes;
  bool utf8 = false;
  bool poll = false;
};

MessageView Describe(const PacketTables& t, int i, bool withText) {
  QwkHeader h;
  std::string text;
  FetchMessage(t, i, h, text);
  const int cp = t.codePage;
  MessageView v;
  v.index = i;
  v.conference = h.Conference();  // as the header gives it, before masking
  v.number = Name(h.Field(qwk::kNumberOffset, qwk::kNumberWidth), cp);
  v.number.erase(0, v.number.find_first_not_of(' '));
  std::string label(StatusLabel(h.Status()));
  while (!label.empty() && label.back() == ' ') label.pop_back();
  v.status = WindowsToUtf8(label);
  v.date = Name(h.Date(), cp);
  v.time = Name(h.Time(), cp);
  // The long forms where the board sent them (HEADERS.DAT, QWKE lines).
  const MessageNames names = NamesOf(t, i, h);
  v.from = NameToUtf8(names.from, names.utf8, cp);
  v.to = NameToUtf8(names.to, names.utf8, cp);
  v.subject = NameToUtf8(names.subject, names.utf8, cp);
  v.bytes = t.messages[i].size;
  const MessageExtra* extra = ExtraOf(t, i);
  v.utf8 = names.utf8;
  v.poll = extra && extra->poll >= 0;
  if (withText) {
    if (v.poll) {
      v.text = Body(text, cp);  // the question and the answers
    } else {
      // The whole text, not only what fits the reader's text buffer, less
      // the QWKE lines.
      const std::uint8_t* p = MessageTextPointer(t, i);
      std::string_view body(reinterpret_cast<const char*>(p) + kQwkBlockSize,
                            v.bytes - kQwkBlockSize);
      body.remove_prefix(std::min<std::size_t>(extra ? extra->skip : 0, body.size()));
      v.text = names.utf8 ? Utf8Body(body) : Body(body, cp);
    }
  }
  return v;
}

// The area's whole name, as CONTROL.DAT gives it.
std::string AreaName(const PacketTables& t, int a) {
  const AreaEntry& e = t.areas[static_cast<std::size_t>(a)];
  return Name(e.longName.empty() ? e.name : e.longName, t.codePage);
}

void PrintPlain(const PacketTables& t, bool withText) {
  const PacketFacts& f = t.facts;
  const int cp = t.codePage;
  std::printf("BBS:      %s\n", Name(f.bbsName, cp).c_str());
  std::printf("City:     %s\n", Name(f.city, cp).c_str());
  std::printf("Phone:    %s\n", Name(f.phone, cp).c_str());
  std::printf("Sysop:    %s\n", Name(f.sysop, cp).c_str());
  std::printf("BBSID:    %s\n", Name(f.bbsId, cp).c_str());
  std::printf("User:     %s\n", Name(f.userName, cp).c_str());
  std::printf("Date:     %s\n", Name(f.packetDate, cp).c_str());
  std::printf("Door:     %s\n", Name(f.doorName, cp).c_str());
  std::printf("Areas:    %d\n", t.AreaCount() - 1);
  std::printf("Messages: %d\n", t.MessageCount());
  std::printf("Selected: %d\n", static_cast<int>(t.selected.size()));
  if (t.ballots > 0) std::printf("Votes:    %d\n", t.ballots);
  std::printf("\n");
  for (int a = 0; a + 1 < t.AreaCount(); ++a) {
    std::printf("area\t%u\t%s\t%u\n", t.areas[a].conference, AreaName(t, a).c_str(),
                t.areas[a].count);
  }
  std::printf("\n");
  for (int i = 0; i < t.MessageCount(); ++i) {
    const MessageView v = Describe(t, i, withText);
    std::printf("message\t%d\t%u\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", v.index, v.conference,
                v.number.c_str(), v.status.c_str(), v.date.c_str(), v.time.c_str(), v.from.c_str(),
                v.to.c_str(), v.subject.c_str());
    if (withText) std::printf("%s\n\n", v.text.c_str());
  }
}

void PrintJson(const PacketTables& t, bool withText) {
  const PacketFacts& f = t.facts;
  const int cp = t.codePage;
  using Json = nlohmann::ordered_json;
  Json board = {{"name", Name(f.bbsName, cp)},    {"city", Name(f.city, cp)},
                {"phone", Name(f.phone, cp)},     {"sysop", Name(f.sysop, cp)},
                {"bbsid", Name(f.bbsId, cp)},     {"user", Name(f.userName, cp)},
                {"date", Name(f.packetDate, cp)}, {"door", Name(f.doorName, cp)},
                {"selected", t.selected.size()},  {"votes", t.ballots}};
  Json areas = Json::array();
  for (int a = 0; a + 1 < t.AreaCount(); ++a) {
    areas.push_back({{"conference", t.areas[a].conference},
                     {"name", AreaName(t, a)},
                     {"count", t.areas[a].count}});
  }
  Json messages = Json::array();
  for (int i = 0; i < t.MessageCount(); ++i) {
    MessageView v = Describe(t, i, withText);
    Json m = {{"index", v.index},     {"conference", v.conference},
              {"number", v.number},   {"status", v.status},
              {"date", v.date},       {"time", v.time},
              {"from", v.from},       {"to", v.to},
              {"subject", v.subject}, {"bytes", v.bytes}};
    if (v.utf8) m["utf8"] = true;
    if (v.poll) m["poll"] = true;
    if (withText) m["text"] = std::move(v.text);
    messages.push_back(std::move(m));
  }
  const Json out = {
      {"board", std::move(board)}, {"areas", std::move(areas)}, {"messages", std::move(messages)}};
  const std::string text = out.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int QwkCommand(const std::vector<std::string>& args) {
  std::string dir;
  bool text = false, json = false;
  int cp = kCp437;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--text") {
      text = true;
    } else if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--cp" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      cp = n.size() == 1 && n[0] >= '0' && n[0] <= '9' ? n[0] - '0' : -1;
    } else if (dir.empty() && args[i].rfind("--", 0) != 0) {
      dir = args[i];
    } else {
      dir.clear();
      break;
    }
  }
  if (dir.empty() || cp < 0 || cp >= kCodePageCount) {
    std::fprintf(stderr, "usage: tazlon-tool qwk DIR [--text] [--json] [--cp 0-5]\n");
    return 2;
  }
  ConsolePrompter prompter(ConsolePrompter::Form::kText);
  PacketTables tables;
  ReadOptions options;
  options.workDir = dir;
  options.codePage = cp;
  if (!ReadPacket(tables, options, prompter)) return 1;
  if (json) {
    PrintJson(tables, text);
  } else {
    PrintPlain(tables, text);
  }
  return 0;
}

const ToolCommand kQwk("qwk",
                       "qwk DIR [--text] [--json] [--cp N]   list an unpacked QWK packet "
                       "(board, areas, messages)",
                       QwkCommand);

}  // namespace
}  // namespace tazlon::tool
