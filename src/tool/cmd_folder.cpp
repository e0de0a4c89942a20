// tazlon-tool folder list DIR [--key keyw|subj|from|to|date|bbs|ptr] [--json] [--cp N]
// tazlon-tool folder check DIR
// tazlon-tool folder add DIR PACKETDIR [--keyword WORD] [--cp N]
// tazlon-tool folder export DIR FILE [--key K]
// tazlon-tool folder pack DIR
// tazlon-tool folder delold DIR YYMMDD
// tazlon-tool folder import-rep DIR FILE [--keyword WORD] [--bbs ID]
// tazlon-tool folder import-sav DIR FILE [--keyword WORD]
//
// DIR is a folder's directory; its record file is DIR/<name>.TAZ, where name
// is the directory's own name. `list` prints the records in a key's order
// (default ptr), one line each: position, ptr, length, status, date, bbs,
// area, from, to, subject; `--json` prints one array of objects with those
// members, the keyword and `utf8` (the record's UTF-8 bit: the message's
// text is UTF-8; the plain status column shows it as 256 added). Texts are
// UTF-8 without trailing blanks; from, to and subject come from the message
// headers and are converted from code page N (default 2, CP 437), or taken
// as they are for a UTF-8 message; the others from the Windows set. `check` verifies
// the record list and every index against each other (exit 1 when it finds a
// difference), `add` archives every message of an unpacked packet into the
// folder (created when missing), reading the packet with code page N.
// `export` appends the export text of every message (in key K's order) to
// FILE; `pack` packs the folder; `delold` deletes the messages dated before
// YYMMDD (no question: the caller asked for it); `import-rep` imports a
// reply packet (ZIP), a bare reply file or a folder's .TZQ, `import-sav` an
// OLX saved-message file, each into the folder (created when missing) and
// ends with the summary. Exit 0 when everything went in whole, 1 otherwise.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/console_prompter.h"
#include "core/cp1252.h"
#include "folder/folder_archive.h"
#include "folder/folder_base.h"
#include "folder/folder_check.h"
#include "folder/folder_import.h"
#include "folder/folder_ops.h"
#include "folder/folder_record.h"
#include "packet/packet_reader.h"
#include "packet/packet_tables.h"
#include "tool/command.h"

namespace tazlon::tool {
namespace {

using namespace tazlon::folder;

int Usage() {
  std::fprintf(stderr,
               "usage: tazlon-tool folder list DIR [--key keyw|subj|from|to|date|bbs|ptr] "
               "[--json] [--cp N]\n"
               "       tazlon-tool folder check DIR\n"
               "       tazlon-tool folder add DIR PACKETDIR [--keyword WORD] [--cp N]\n"
               "       tazlon-tool folder export DIR FILE [--key K]\n"
               "       tazlon-tool folder pack DIR\n"
               "       tazlon-tool folder delold DIR YYMMDD\n"
               "       tazlon-tool folder import-rep DIR FILE [--keyword WORD] [--bbs ID]\n"
               "       tazlon-tool folder import-sav DIR FILE [--keyword WORD]\n"
               "  N: 0 CP 860, 1 CP 850, 2 CP 437, 3 Macintosh, 4 Windows, 5 ASCII\n");
  return 2;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// A text field for output: trailing blanks dropped, then to UTF-8 from the
// message code page `cp` (a UTF-8 message's names as they are), or from the
// Windows set when `cp` is -1.
std::string Utf8Field(const FolderRecord& r, int field, int cp = -1) {
  std::string s = Trimmed(r.text(field));
  if (cp >= 0 && r.utf8Text()) return NameToUtf8(s, true, cp);
  return WindowsToUtf8(cp < 0 ? s : PacketToWindows(s, cp));
}

// Code page number after --cp; -1 when it is not one.
int CodePageArg(const std::string& s) {
  if (s.size() != 1 || s[0] < '0' || s[0] > '5') return -1;
  return s[0] - '0';
}

int KeyNumber(const std::string& name) {
  static const char* const kNames[kFolderKeyCount] = {"ptr", "keyw", "subj", "from",
                                                      "to",  "date", "bbs"};
  for (int k = 0; k < kFolderKeyCount; ++k) {
    if (name == kNames[k]) return k;
  }
  return -1;
}

int List(const std::vector<std::string>& args) {
  std::string dir;
  int key = kFieldPtr;
  bool json = false;
  int cp = 2;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--cp" && i + 1 < args.size()) {
      cp = CodePageArg(args[++i]);
      if (cp < 0) return Usage();
    } else if (args[i] == "--key" && i + 1 < args.size()) {
      key = KeyNumber(args[++i]);
      if (key < 0) return Usage();
    } else if (dir.empty() && args[i].rfind("--", 0) != 0) {
      dir = args[i];
    } else {
      return Usage();
    }
  }
  if (dir.empty()) return Usage();
  const std::string path = FolderRecordPath(dir);
  FolderRecord buffer;
  // Read-only unless an index is missing and has to be rebuilt.
  FolderBase* h = BaseOpen(path.c_str(), "r", kFolderFieldCount, kFolderFields, nullptr);
  if (!h && EngineError == static_cast<int16_t>(Ec::kBaseRebuild)) {
    h = BaseOpen(path.c_str(), "r+", kFolderFieldCount, kFolderFields, nullptr);
  }
  if (!h || BaseLock(h, kReadLock) != 0) {
    std::fprintf(stderr, "%s: cannot open the folder (code %d)\n", dir.c_str(), EngineError);
    if (!h && !BaseDamage().empty()) std::fprintf(stderr, "%s\n", BaseDamage().c_str());
    if (h) BaseClose(h);
    return 1;
  }
  int rc = 0;
  bool first = true;
  if (json) std::printf("[");
  if (BaseRecordCount(h) > 0) {
    if (BaseKeyFirst(h, key) != 0) rc = 1;
    uint32_t pos = 0;
    uint32_t listed = 0;
    while (rc == 0 && BaseGetPos(h, &pos) == 0 && pos != 0) {
      // A damaged index could lead the walk round in a circle.
      if (++listed > BaseRecordCount(h)) {
        std::fprintf(stderr, "%s: the index holds more keys than there are records\n", dir.c_str());
        rc = 1;
        break;
      }
      if (BaseRead(h, buffer.bytes.data()) != 0) {
        rc = 1;
        break;
      }
      const FolderRecord& r = buffer;
      if (json) {
        // One object a line, printed as it is read.
        const nlohmann::ordered_json o = {{"position", pos},
                                          {"ptr", r.ptr()},
                                          {"length", r.length()},
                                          {"status", r.status()},
                                          {"date", Utf8Field(r, kFieldDate)},
                                          {"bbs", Utf8Field(r, kFieldBbs)},
                                          {"area", Utf8Field(r, kFieldArea)},
                                          {"from", Utf8Field(r, kFieldFrom, cp)},
                                          {"to", Utf8Field(r, kFieldTo, cp)},
                                          {"subject", Utf8Field(r, kFieldSubject, cp)},
                                          {"keyword", Utf8Field(r, kFieldKeyword)},
                                          {"utf8", r.utf8Text()}};
        std::printf("%s\n  %s", first ? "" : ",", o.dump().c_str());
      } else {
        // Columns padded by characters, not bytes.
        auto col = [](std::string s, std::size_t width) {
          std::size_t chars = 0;
          for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
          if (chars < width) s.append(width - chars, ' ');
          return s;
        };
        std::printf(
            "%6u %10d %5u %3u  %s  %s  %s  %s  %s  %s\n", pos, r.ptr(), r.length(), r.status(),
            col(Utf8Field(r, kFieldDate), 6).c_str(), col(Utf8Field(r, kFieldBbs), 8).c_str(),
            col(Utf8Field(r, kFieldArea), 16).c_str(),
            col(Utf8Field(r, kFieldFrom, cp), 25).c_str(),
            col(Utf8Field(r, kFieldTo, cp), 25).c_str(), Utf8Field(r, kFieldSubject, cp).c_str());
      }
      first = false;
      if (BaseKeyNext(h, key) != 0) rc = 1;
    }
  }
  if (json) std::printf("%s]\n", first ? "" : "\n");
  if (rc != 0) std::fprintf(stderr, "%s: reading failed (code %d)\n", dir.c_str(), EngineError);
  BaseClose(h);
  return rc;
}

int Check(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  const std::string path = FolderRecordPath(args[0]);
  std::vector<std::string> problems = CheckFolder(path);
  for (const std::string& p : problems) std::printf("%s\n", p.c_str());
  if (!problems.empty()) return 1;
  std::printf("%s: ok\n", args[0].c_str());
  return 0;
}

int Add(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string keyword;
  int cp = 2;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--keyword" && i + 1 < args.size()) {
      keyword = Utf8ToWindows(args[++i]);
    } else if (args[i] == "--cp" && i + 1 < args.size()) {
      cp = CodePageArg(args[++i]);
      if (cp < 0) return Usage();
    } else if (args[i].rfind("--", 0) == 0) {
      return Usage();
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 2) return Usage();
  ConsolePrompter prompter(ConsolePrompter::Form::kText);
  PacketTables tables;
  ReadOptions options;
  options.workDir = plain[1];
  options.codePage = cp;
  if (!ReadPacket(tables, options, prompter)) return 1;
  auto h = FolderHandle::Open(plain[0], CreateMode::kAlways, prompter);
  if (!h) return 1;
  ArchiveRun run = ArchivePacket(*h, tables, keyword, prompter);
  if (!h->Close()) return 1;
  std::printf("%d messages archived into %s\n", run.archived, plain[0].c_str());
  return run.failed == 0 ? 0 : 1;
}

// Splits `args` into plain words and --name value options (`names`).
bool SplitArgs(const std::vector<std::string>& args, std::vector<std::string>& plain,
               std::map<std::string, std::string>& options,
               std::initializer_list<const char*> names) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) == 0) {
      const std::string n = args[i].substr(2);
      if (std::find(names.begin(), names.end(), n) == names.end() || i + 1 >= args.size())
        return false;
      options[n] = args[++i];
    } else {
      plain.push_back(args[i]);
    }
  }
  return true;
}

int Export(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::map<std::string, std::string> opt;
  if (!SplitArgs(args, plain, opt, {"key"}) || plain.size() != 2) return Usage();
  const int key = opt.count("key") ? KeyNumber(opt["key"]) : kFieldPtr;
  if (key < 0) return Usage();
  ConsolePrompter prompter(ConsolePrompter::Form::kText);
  auto h = FolderHandle::OpenRead(plain[0], prompter);
  if (!h) return 1;
  const int n = ExportFolder(*h, plain[1], key, prompter);
  if (!h->Close() || n < 0) return 1;
  std::printf("%d messages exported to %s\n", n, plain[1].c_str());
  return 0;
}

int Pack(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  ConsolePrompter prompter(ConsolePrompter::Form::kText);
  const PackResult r = PackFolder(args[0], prompter);
  if (!r.ok) return 1;
  std::printf("%s: %u messages kept, text file %llu -> %llu bytes\n", args[0].c_str(), r.kept,
              static_cast<unsigned long long>(r.before), static_cast<unsigned long long>(r.after));
  return 0;
}

int DelOld(const std::vector<std::string>& args) {
  if (args.size() != 2 || FolderDateValue(args[1]) < 0 || args[1].size() != 6) return Usage();
  ConsolePrompter prompter(ConsolePrompter::Form::kText);
  auto h = FolderHandle::Open(args[0], CreateMode::kNever, prompter);
  if (!h) return 1;
  const std::vector<uint32_t> older = OlderRecords(*h, args[1]);
  const int deleted = DeleteRecords(*h, older, prompter);
  if (!h->Close()) return 1;
  std::printf("%d messages deleted from %s\n", deleted, args[0].c_str());
  return deleted == static_cast<int>(older.size()) ? 0 : 1;
}

int Import(const std::vector<std::string>& args, bool sav) {
  std::vector<std::string> plain;
  std::map<std::string, std::string> opt;
  if (!SplitArgs(args, plain, opt, {"keyword", "bbs"}) || plain.size() != 2) return Usage();
  ConsolePrompter prompter(ConsolePrompter::Form::kText);
  ImportContext context;
  context.keyword = Utf8ToWindows(opt["keyword"]);
  context.bbsId = opt["bbs"];
  auto h = FolderHandle::Open(plain[0], CreateMode::kAlways, prompter);
  if (!h) return 1;
  const ImportSummary s = sav ? ImportSav(*h, plain[1], context, prompter)
                              : ImportReplies(*h, plain[1], context, prompter);
  if (!h->Close()) return 1;
  std::printf("%s\n", s.Text().c_str());
  // A message cut or left out, or a file that held nothing whole, is told with 1.
  return s.failed || s.skipped > 0 || !s.why.empty() ? 1 : 0;
}

int Folder(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "list") return List(rest);
  if (args[0] == "check") return Check(rest);
  if (args[0] == "add") return Add(rest);
  if (args[0] == "export") return Export(rest);
  if (args[0] == "pack") return Pack(rest);
  if (args[0] == "delold") return DelOld(rest);
  if (args[0] == "import-rep") return Import(rest, false);
  if (args[0] == "import-sav") return Import(rest, true);
  return Usage();
}

const ToolCommand kFolder("folder",
                          "folder list|check|add|export|pack|delold|import-rep|import-sav DIR ...  "
                          "(folder message bases; "
                          "see 'folder' alone)",
                          Folder);

}  // namespace
}  // namespace tazlon::tool
