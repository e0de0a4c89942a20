// Finding a text: over a busy board's packet (2048 messages in 2 MB) when
// nothing matches, so every message is read (target: under 20 ms), and over
// a folder of 100,000 messages, from opening it to the end of the walk
// (target: under 2 s).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench_packet.h"
#include "core/codepage.h"
#include "folder/folder_archive.h"
#include "folder/folder_browse.h"
#include "folder/folder_ops.h"
#include "packet/packet_reader.h"
#include "quiet_prompter.h"
#include "search/folder_search.h"
#include "search/packet_search.h"
#include "support/qwk_builder.h"
#include "support/temp_dir.h"

namespace tazlon {
namespace {
namespace fs = std::filesystem;
using bench::QuietPrompter;
using namespace folder;

constexpr const char* kNowhere = "zebra crossing";

PacketTables& Packet() {
  static test::TempDir dir;
  static PacketTables tables;
  static const bool read = [] {
    bench::BusyBoardPacket().WriteTo(dir.path());
    ReadOptions options;
    options.workDir = dir.path();
    QuietPrompter prompter;
    return ReadPacket(tables, options, prompter) == 1 && tables.MessageCount() == 2048;
  }();
  if (!read) std::abort();
  return tables;
}

void BM_PacketSearchNoMatch(benchmark::State& state) {
  PacketTables& tables = Packet();
  SearchOptions options;
  options.matchCase = state.range(0) & 1;
  options.wholeWord = state.range(0) & 2;
  options.ignoreAccents = state.range(0) & 4;
  for (auto _ : state) {
    PacketSearch search;
    int calls = 0;
    auto hit = search.FindNext(tables, kNowhere, options, [&calls](int) { ++calls; });
    if (hit) state.SkipWithError("a match");
    benchmark::DoNotOptimize(calls);
  }
  state.counters["MB"] = static_cast<double>(tables.data.size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * 2048);
}

// A folder of 100,000 messages (a header block and one to four text blocks
// of a board's words), built once.
const test::TempDir& BigFolder() {
  static test::TempDir tmp;
  static const bool built = [] {
    QuietPrompter prompter;
    auto h = FolderHandle::Open(tmp / "big", CreateMode::kAlways, prompter);
    if (!h) return false;
    std::mt19937 rng(100000);
    std::string tzq(kLeadingBlockSize, '\0');
    auto batch = std::make_unique<FolderBatch>(*h);
    FolderRecord r;
    for (int i = 0; i < 100000; ++i) {
      test::QwkMessageSpec m;
      m.number = std::to_string(i + 1);
      m.from = "User " + std::to_string(rng() % 400);
      m.subject = "Re: topic number " + std::to_string(rng() % 5000);
      m.text = bench::BoardText(rng).substr(0, 64 + rng() % 400);
      const std::string bytes = test::MessageBytes(m);
      r = FolderRecord{};
      FillRecordFromHeader(r, QwkHeader::FromBytes(bytes.data()), "Conference");
      r.setText(kFieldKeyword, "KEY" + std::to_string(rng() % 12));
      r.setText(kFieldBbs, "BBS" + std::to_string(rng() % 6));
      r.setPtr(static_cast<int32_t>(tzq.size()));
      r.setLength(static_cast<uint16_t>(bytes.size()));
      r.setStatus(4);
      tzq += bytes;
      if (BaseInsert(h->base(), r.bytes.data()) != 0) return false;
    }
    batch.reset();
    if (!h->Close()) return false;
    test::WriteFileBytes(tmp / "big" / "big.TZQ", tzq);
    return true;
  }();
  if (!built) std::abort();
  return tmp;
}

void BM_FolderSearchNoMatch(benchmark::State& state) {
  const test::TempDir& tmp = BigFolder();
  QuietPrompter prompter;
  const int key = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto h = FolderHandle::OpenRead(tmp / "big", prompter);
    if (!h) {
      state.SkipWithError("open failed");
      break;
    }
    const SearchPattern pattern(kNowhere, kCp437, {});
    FolderSearch search;
    FolderHit hit;
    const FindResult r = search.Next(
        *h, key, true, [&pattern](std::string_view m) { return FindInStoredMessage(pattern, m); },
        hit, prompter, [](int) {});
    if (r != FindResult::kEnd || search.searched() != 100000) state.SkipWithError("walk failed");
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

}  // namespace

BENCHMARK(BM_PacketSearchNoMatch)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("options");
BENCHMARK(BM_FolderSearchNoMatch)
    ->Arg(kFieldPtr)
    ->Arg(kFieldSubject)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("key");

}  // namespace tazlon

BENCHMARK_MAIN();
