// The folder engine: 100,000 folder records inserted, then searched and
// walked by each of the seven keys; and a full packet (2048 messages, 2 MB)
// archived into a new folder, records and texts, as "archive all messages"
// and `tazlon-tool folder add` do.
//
//   bench_folder [--benchmark_...]
//
// Targets: BM_ArchivePacket under 200 ms (creating the folder, 2048 texts
// appended to the .TZQ, 2048 records with their seven keys, closing);
// BM_Pack under 5 s (a folder whose .TZQ holds 100,000 messages of which
// half have a record left: every record checked, the kept texts copied into
// a new .TZQ and synced, the records moved, the offset index built, the
// folders exchanged); BM_ImportReplies under 500 ms (a reply file of 2048
// messages into a new folder).
// Counters: items_per_second = records per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_packet.h"
#include "folder/folder_archive.h"
#include "folder/folder_base.h"
#include "folder/folder_import.h"
#include "folder/folder_ops.h"
#include "folder/folder_record.h"
#include "packet/packet_reader.h"
#include "quiet_prompter.h"
#include "support/qwk_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace tazlon;
using namespace tazlon::folder;
namespace fs = std::filesystem;

constexpr int kRecords = 100000;

using bench::QuietPrompter;

// Records as a busy folder holds them: a few hundred senders, repeated
// subjects, dates over some years, a handful of boards and keywords.
std::vector<FolderRecord> MakeRecords() {
  std::mt19937 rng(100000);
  std::vector<FolderRecord> out(kRecords);
  uint32_t ptr = 128;
  for (int i = 0; i < kRecords; ++i) {
    FolderRecord& r = out[static_cast<std::size_t>(i)];
    const uint16_t length = static_cast<uint16_t>(256 + rng() % 3000);
    r.setPtr(static_cast<int32_t>(ptr));
    ptr += length;
    r.setText(kFieldKeyword, "KEY" + std::to_string(rng() % 12));
    r.setText(kFieldSubject, "Re: topic number " + std::to_string(rng() % 5000));
    r.setText(kFieldFrom, "User " + std::to_string(rng() % 400));
    r.setText(kFieldTo, rng() % 3 == 0 ? "ALL" : "Person " + std::to_string(rng() % 400));
    char date[7];
    std::snprintf(date, sizeof date, "%02u%02u%02u", static_cast<unsigned>(90 + rng() % 10),
                  static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(1 + rng() % 28));
    r.setText(kFieldDate, date);
    r.setText(kFieldBbs, "BBS" + std::to_string(rng() % 6));
    r.setText(kFieldArea, "Conference " + std::to_string(rng() % 72));
    r.setLength(length);
    r.setStatus(4);
  }
  return out;
}

const std::vector<FolderRecord>& Records() {
  static const std::vector<FolderRecord> records = MakeRecords();
  return records;
}

FolderBase* OpenLocked(const std::string& path) {
  FolderBase* h = BaseOpen(path.c_str(), "r+", kFolderFieldCount, kFolderFields, nullptr);
  if (h && BaseLock(h, kWriteLock) != 0) {
    BaseClose(h);
    h = nullptr;
  }
  return h;
}

// Inserts every record into a new folder at `dir`; false on any failure.
bool Fill(const std::string& dir) {
  const std::string path = FolderRecordPath(dir);
  if (BaseCreate(path.c_str(), kFolderRecordSize, kFolderFieldCount, kFolderFields) != 0)
    return false;
  FolderBase* h = OpenLocked(path);
  if (!h) return false;
  bool ok = true;
  for (const FolderRecord& r : Records()) {
    if (BaseInsert(h, r.bytes.data()) != 0) {
      ok = false;
      break;
    }
  }
  return BaseClose(h) == 0 && ok;
}

void BM_Insert(benchmark::State& state) {
  Records();
  std::optional<test::TempDir> tmp;  // removing a folder is not counted
  for (auto _ : state) {
    state.PauseTiming();
    tmp.reset();
    tmp.emplace();
    state.ResumeTiming();
    if (!Fill((*tmp / "bench").string())) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// One filled folder for the searches and walks.
const std::string& Filled() {
  static test::TempDir tmp;
  static const std::string dir = (tmp / "filled").string();
  static const bool ok = Fill(dir);
  if (!ok) std::abort();
  return dir;
}

void BM_Search(benchmark::State& state) {
  const int key = static_cast<int>(state.range(0));
  FolderBase* h = OpenLocked(FolderRecordPath(Filled()));
  if (!h) return state.SkipWithError("open failed");
  const uint16_t offset = kFolderFields[key].offset;
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (const FolderRecord& r : Records()) found += BaseKeySearch(h, key, r.bytes.data() + offset);
  }
  if (found != kRecords) state.SkipWithError("a value was not found");
  BaseClose(h);
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetLabel(kFolderFields[key].indexName);
}

void BM_Walk(benchmark::State& state) {
  const int key = static_cast<int>(state.range(0));
  FolderBase* h = OpenLocked(FolderRecordPath(Filled()));
  if (!h) return state.SkipWithError("open failed");
  FolderRecord r;
  int seen = 0;
  for (auto _ : state) {
    seen = 0;
    uint32_t pos = 0;
    if (BaseKeyFirst(h, key) != 0) break;
    while (BaseGetPos(h, &pos) == 0 && pos != 0) {
      BaseRead(h, r.bytes.data());
      ++seen;
      if (BaseKeyNext(h, key) != 0) break;
    }
  }
  if (seen != kRecords) state.SkipWithError("the walk missed records");
  BaseClose(h);
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetLabel(kFolderFields[key].indexName);
}

// A full packet: 2048 messages, about 2 MB of MESSAGES.DAT, read once.
PacketTables& Packet() {
  static test::TempDir dir;
  static PacketTables tables;
  static bool read = false;
  if (!read) {
    test::QwkPacketSpec p;
    bench::SetBusyConferences(p, "Conference ");
    std::mt19937 rng(2048);
    for (int i = 0; i < 2048; ++i) {
      test::QwkMessageSpec m;
      m.conference = p.conferences[rng() % p.conferences.size()].first;
      m.number = std::to_string(10000 + i);
      m.from = "User " + std::to_string(rng() % 300);
      m.to = i % 50 == 0 ? "JOHN DOE" : "ALL";
      m.subject = "Subject " + std::to_string(rng() % 700);
      m.date = "0" + std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) + "-26";
      m.text.assign(330 + rng() % 1000, 'x');
      for (std::size_t k = 60; k < m.text.size(); k += 61) m.text[k] = '\xE3';
      p.messages.push_back(std::move(m));
    }
    p.WriteTo(dir.path());
    ReadOptions options;
    options.workDir = dir.path();
    QuietPrompter prompter;
    if (ReadPacket(tables, options, prompter) != 1 || tables.MessageCount() != 2048) std::abort();
    read = true;
  }
  return tables;
}

void BM_ArchivePacket(benchmark::State& state) {
  PacketTables& tables = Packet();
  QuietPrompter prompter;
  std::optional<test::TempDir> tmp;
  for (auto _ : state) {
    state.PauseTiming();
    tmp.reset();
    tmp.emplace();
    const fs::path dir = *tmp / "archive";
    state.ResumeTiming();
    auto h = FolderHandle::Open(dir, CreateMode::kAlways, prompter);
    if (!h) {
      state.SkipWithError("open failed");
      break;
    }
    ArchiveRun run = ArchivePacket(*h, tables, "BENCH", prompter);
    if (!h->Close() || run.archived != 2048) state.SkipWithError("archiving failed");
  }
  state.SetItemsProcessed(state.iterations() * 2048);
  state.counters["MB"] = static_cast<double>(tables.data.size()) / 1e6;
}

// A folder whose .TZQ holds 100,000 messages (128 to 640 bytes), every
// other one without its record (deleted): 50,000 records. Built once.
const test::TempDir& HalfDeleted() {
  static test::TempDir tmp;
  static const bool built = [] {
    QuietPrompter prompter;
    auto h = FolderHandle::Open(tmp / "half", CreateMode::kAlways, prompter);
    if (!h) return false;
    std::mt19937 rng(50000);
    std::string text(kLeadingBlockSize, '\0');
    FolderRecord r;
    for (int i = 0; i < 2 * 50000; ++i) {
      const uint32_t length = 128 + rng() % 513;
      const uint32_t ptr = static_cast<uint32_t>(text.size());
      text.append(length, static_cast<char>('a' + i % 26));
      if (i % 2 == 1) continue;
      r = Records()[static_cast<std::size_t>(i / 2)];
      r.setPtr(static_cast<int32_t>(ptr));
      r.setLength(static_cast<uint16_t>(length));
      if (BaseInsert(h->base(), r.bytes.data()) != 0) return false;
    }
    if (!h->Close()) return false;
    test::WriteFileBytes(tmp / "half" / "half.TZQ", text);
    return true;
  }();
  if (!built) std::abort();
  return tmp;
}

void BM_Pack(benchmark::State& state) {
  const test::TempDir& src = HalfDeleted();
  QuietPrompter prompter;
  std::optional<test::TempDir> tmp;
  for (auto _ : state) {
    state.PauseTiming();
    tmp.reset();
    tmp.emplace();
    fs::copy(src / "half", *tmp / "half");
    state.ResumeTiming();
    const PackResult r = PackFolder(*tmp / "half", prompter);
    if (!r.ok || r.kept != 50000) state.SkipWithError("pack failed");
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_ImportReplies(benchmark::State& state) {
  static test::TempDir src;
  static const fs::path file = [] {
    std::mt19937 rng(2048);
    std::string bytes(128, ' ');
    for (int i = 0; i < 2048; ++i) {
      test::QwkMessageSpec m;
      m.subject = "Subject " + std::to_string(rng() % 700);
      m.text.assign(330 + rng() % 1000, 'x');
      bytes += test::MessageBytes(m);
    }
    test::WriteFileBytes(src / "BENCH.MSG", bytes);
    return src / "BENCH.MSG";
  }();
  QuietPrompter prompter;
  std::optional<test::TempDir> tmp;
  for (auto _ : state) {
    state.PauseTiming();
    tmp.reset();
    tmp.emplace();
    state.ResumeTiming();
    auto h = FolderHandle::Open(*tmp / "imported", CreateMode::kAlways, prompter);
    const ImportSummary s = ImportReplies(*h, file, {}, prompter);
    if (!h->Close() || s.imported != 2048) state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(state.iterations() * 2048);
}

BENCHMARK(BM_Insert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Search)
    ->DenseRange(0, kFolderKeyCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Walk)
    ->DenseRange(0, kFolderKeyCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ArchivePacket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImportReplies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
