// tazlon-tool search DIR TEXT [--case] [--word] [--accents] [--json] [--cp N]
// [--key K]: finds TEXT (UTF-8) in the messages of an unpacked packet as the
// reader's Search does, or -- when DIR is a folder (it holds <name>.TAZ) -- in
// the folder's messages as the folder browser's search does (in key K's
// order: ptr, keyw, subj, from, to, date or bbs; ptr by default), and prints
// each message that holds it with where the first match is. The index of a
// folder's hit is its place in the key's order, from 0.
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/console_prompter.h"
#include "core/cp1252.h"
#include "core/limits.h"
#include "folder/folder_browse.h"
#include "packet/packet_reader.h"
#include "packet/packet_tables.h"
#include "packet/qwk_header.h"
#include "search/folder_search.h"
#include "search/packet_search.h"
#include "tool/command.h"

namespace tazlon::tool {
namespace {

// The header field holding `offset`, or "text".
const char* WhereOf(long offset) {
  struct Field {
    std::size_t end;
    const char* name;
  };
  static constexpr Field kFields[] = {
      {qwk::kNumberOffset, "status"},    {qwk::kDateOffset, "number"},
      {qwk::kTimeOffset, "date"},        {qwk::kToOffset, "time"},
      {qwk::kFromOffset, "to"},          {qwk::kSubjectOffset, "from"},
      {qwk::kPasswordOffset, "subject"}, {qwk::kReferenceOffset, "password"},
      {qwk::kBlocksOffset, "reference"}, {kQwkBlockSize, "header"},
  };
  for (const Field& f : kFields)
    if (static_cast<std::size_t>(offset) < f.end) return f.name;
  return "text";
}

std::string Utf8Of(std::string_view packetText, int cp) {
  return WindowsToUtf8(PacketToWindows(packetText, cp));
}

// The line around a match at `offset` in a stored message, without its line ends.
std::string LineAround(std::string_view all, long offset) {
  auto isEnd = [](char c) {
    return static_cast<unsigned char>(c) == kPacketLineEnd || c == '\n' || c == '\r';
  };
  std::size_t begin = static_cast<std::size_t>(offset);
  while (begin > kQwkBlockSize && !isEnd(all[begin - 1])) --begin;
  std::size_t end = static_cast<std::size_t>(offset);
  while (end < all.size() && !isEnd(all[end])) ++end;
  return std::string(all.substr(begin, end - begin));
}

// The key numbers by their index files' names.
int KeyNumber(std::string_view name) {
  static const char* const kNames[folder::kFolderKeyCount] = {"ptr", "keyw", "subj", "from",
                                                              "to",  "date", "bbs"};
  for (int k = 0; k < folder::kFolderKeyCount; ++k)
    if (name == kNames[k]) return k;
  return -1;
}

bool IsFolderDir(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path p(dir);
  return std::filesystem::is_directory(p, ec) &&
         std::filesystem::exists(folder::FolderRecordPathOf(p.parent_path(), p.filename().string()),
                                 ec);
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The folder's messages, searched as the browser's search does.
int SearchFolder(const std::string& dir, const std::string& windowsText,
                 const SearchOptions& options, int cp, int key, bool json) {
  ConsolePrompter prompter(ConsolePrompter::Form::kText);
  auto h = folder::FolderHandle::OpenRead(dir, prompter);
  if (!h) return 1;
  const SearchPattern pattern(windowsText, cp, options);
  int damaged = 0;
  const std::vector<folder::FolderHit> hits = folder::FolderFindAll(
      *h, key,
      [&pattern](std::string_view m, bool utf8, int& length) {
        return FindInStoredMessage(pattern, m, utf8, length);
      },
      &damaged);
  using Json = nlohmann::ordered_json;
  Json list = Json::array();
  std::string text;
  for (const folder::FolderHit& hit : hits) {
    const QwkHeader header =
        QwkHeader::FromBytes(reinterpret_cast<const std::uint8_t*>(hit.message.data()));
    const std::string where = WhereOf(hit.offset);
    // A UTF-8 message (the record's UTF-8 bit) gives its letters as they are.
    auto utf8Of = [&](const std::string& s) {
      return hit.record.utf8Text() ? NameToUtf8(s, true, cp) : Utf8Of(s, cp);
    };
    Json j = {
        {"message", hit.order},
        {"record", hit.position},
        {"number", header.FieldTrimmed(qwk::kNumberOffset, qwk::kNumberWidth)},
        {"bbs", hit.record.text(folder::kFieldBbs)},
        {"area", Utf8Of(Trimmed(hit.record.text(folder::kFieldArea)), cp)},
        {"subject", utf8Of(header.FieldTrimmed(qwk::kSubjectOffset, qwk::kNameWidth))},
        {"where", where},
        {"offset", hit.inText() ? hit.offset - static_cast<long>(kQwkBlockSize) : hit.offset}};
    if (hit.inText()) j["line"] = utf8Of(LineAround(hit.message, hit.offset));
    if (json) {
      list.push_back(std::move(j));
      continue;
    }
    text += "#" + std::to_string(hit.order) + "  " + j["number"].get<std::string>() + "  [" +
            j["area"].get<std::string>() + "]  " + j["subject"].get<std::string>() + "  (" + where +
            ")";
    if (hit.inText()) text += "\n    " + j["line"].get<std::string>();
    text += "\n";
  }
  if (json) text = list.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (damaged > 0) {
    std::fprintf(stderr, "tazlon-tool search: %d damaged record(s) of %s left out\n", damaged,
                 h->name().c_str());
    return 1;
  }
  return 0;
}

int SearchCommand(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  SearchOptions options;
  bool json = false;
  int cp = kCp437;
  int key = folder::kFieldPtr;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--case") {
      options.matchCase = true;
    } else if (args[i] == "--word") {
      options.wholeWord = true;
    } else if (args[i] == "--accents") {
      options.ignoreAccents = true;
    } else if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--cp" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      cp = n.size() == 1 && n[0] >= '0' && n[0] <= '9' ? n[0] - '0' : -1;
    } else if (args[i] == "--key" && i + 1 < args.size()) {
      key = KeyNumber(args[++i]);
      if (key < 0) {
        plain.clear();
        break;
      }
    } else if (args[i].rfind("--", 0) == 0) {
      plain.clear();
      break;
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 2 || plain[1].empty() || cp < 0 || cp >= kCodePageCount) {
    std::fprintf(stderr,
                 "usage: tazlon-tool search DIR TEXT [--case] [--word] [--accents] [--json] "
                 "[--cp 0-5] [--key ptr|keyw|subj|from|to|date|bbs]\n");
    return 2;
  }
  if (!IsUtf8(plain[1])) {
    std::fprintf(stderr, "tazlon-tool search: the text is not UTF-8\n");
    return 2;
  }
  const std::string windowsText = Utf8ToWindows(plain[1]);
  ConsolePrompter prompter(ConsolePrompter::Form::kText);
  if (IsFolderDir(plain[0])) return SearchFolder(plain[0], windowsText, options, cp, key, json);
  PacketTables tables;
  ReadOptions read;
  read.workDir = plain[0];
  read.codePage = cp;
  if (!ReadPacket(tables, read, prompter)) return 1;

  using Json = nlohmann::ordered_json;
  Json hits = Json::array();
  std::string text;
  for (const SearchHit& hit : FindAll(tables, windowsText, options)) {
    QwkHeader h = QwkHeader::FromBytes(MessageTextPointer(tables, hit.message));
    const MessageEntry& m = tables.messages[static_cast<std::size_t>(hit.message)];
    const AreaEntry& area = tables.areas[m.area];
    const std::string where = WhereOf(hit.offset);
    // A current board's UTF-8 message gives its letters as they are.
    const MessageNames names = NamesOf(tables, hit.message, h);
    const MessageExtra* extra = ExtraOf(tables, hit.message);
    const bool utf8Text = extra && extra->utf8;
    Json j = {
        {"message", hit.message},
        {"number", h.FieldTrimmed(qwk::kNumberOffset, qwk::kNumberWidth)},
        {"conference", area.conference},
        {"area", Utf8Of(area.name, tables.codePage)},
        {"subject", NameToUtf8(names.subject, names.utf8, tables.codePage)},
        {"where", where},
        {"offset", hit.inText() ? hit.offset - static_cast<long>(kQwkBlockSize) : hit.offset}};
    if (hit.inText()) {
      const std::string_view all(
          reinterpret_cast<const char*>(MessageTextPointer(tables, hit.message)), m.size);
      const std::string line = LineAround(all, hit.offset);
      j["line"] =
          utf8Text ? NameToUtf8(line, true, tables.codePage) : Utf8Of(line, tables.codePage);
    }
    if (json) {
      hits.push_back(std::move(j));
      continue;
    }
    text += "#" + std::to_string(hit.message) + "  " + j["number"].get<std::string>() + "  [" +
            j["area"].get<std::string>() + "]  " + j["subject"].get<std::string>() + "  (" + where +
            ")";
    if (hit.inText()) text += "\n    " + j["line"].get<std::string>();
    text += "\n";
  }
  if (json) text = hits.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

const ToolCommand kSearch("search",
                          "search DIR TEXT [--case] [--word] [--accents] [--json]   find a text "
                          "in the messages of an unpacked QWK packet or a folder",
                          SearchCommand);

}  // namespace
}  // namespace tazlon::tool
