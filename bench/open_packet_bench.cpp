// Opening a packet as a busy board sends it: 2048 messages in 2 MB of
// MESSAGES.DAT, 72 conferences, subjects and names that sort with replies
// among them, zipped by Info-ZIP with deflate.
//
//   bench_open_packet [--benchmark_...]
//
// Target: BM_OpenPacket (empty the work directory, UnzipArchive, ReadPacket,
// BuildSortKeys for every area with messages) under 150 ms. The other
// benchmarks time each step alone, on the same packet.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench_packet.h"
#include "packet/area_lists.h"
#include "packet/bbs_profiles.h"
#include "packet/packet_reader.h"
#include "quiet_prompter.h"
#include "support/qwk_builder.h"
#include "support/temp_dir.h"
#include "zip/unzip.h"

namespace {

using namespace tazlon;
namespace fs = std::filesystem;

using bench::QuietPrompter;

struct Fixture {
  test::TempDir dir;
  fs::path archive;
  fs::path work;
  std::vector<SortPrefix> noSort = ParseNoSort("RE: !RE:!(R)!");
  bool ok = false;
};

// Builds and zips the packet once for all runs.
const Fixture& Packet() {
  static Fixture f;
  static bool built = false;
  if (built) return f;
  built = true;
  test::QwkPacketSpec p;
  bench::SetBusyConferences(p, "Fidonet [**U] Echo ");
  std::mt19937 rng(2048);
  const std::string names[] = {"ALL",          "NORA QUILL", "DEREK OAKES",  "MIRA STEEN",
                               "GUS HALLORAN", "KIT LARSEN", "OTTO BRENNER", "JOHN DOE"};
  for (int i = 0; i < 2048; ++i) {
    test::QwkMessageSpec m;
    m.conference = p.conferences[rng() % p.conferences.size()].first;
    m.number = std::to_string(10000 + i);
    m.to = names[rng() % std::size(names)];
    m.from = names[1 + rng() % (std::size(names) - 1)];
    m.subject = (rng() % 3 == 0 ? "Re: Topic " : "Topic ") + std::to_string(rng() % 300);
    m.text = bench::BoardText(rng);
    p.messages.push_back(std::move(m));
  }
  p.files["NEWFILES.DAT"] = std::string(60000, 'n');
  fs::path src = f.dir / "src";
  fs::create_directories(src);
  p.WriteTo(src);
  f.archive = f.dir / "BUSY.QWK";
  f.work = f.dir / "work";
  fs::create_directories(f.work);
  f.ok = test::RunCommand("cd '" + src.string() + "' && zip -qq -j '" + f.archive.string() +
                          "' *") == 0;
  return f;
}

struct Open {
  PacketTables tables;
  SortKeys keys;
  QuietPrompter prompter;
  ReadOptions options;
};

bool Unzip(const Fixture& f, Open& o) {
  EmptyDirectory(f.work);
  return UnzipArchive(f.archive, f.work, o.prompter) == ZipResult::kOk;
}

bool Read(const Fixture& f, Open& o) {
  o.options.workDir = f.work;
  return ReadPacket(o.tables, o.options, o.prompter) == 1;
}

void Report(benchmark::State& state, const Open& o) {
  state.SetItemsProcessed(state.iterations() * o.tables.MessageCount());
  state.counters["messages"] = o.tables.MessageCount();
  state.counters["MB"] = static_cast<double>(o.tables.data.size()) / 1e6;
}

void BM_OpenPacket(benchmark::State& state) {
  const Fixture& f = Packet();
  if (!f.ok) return state.SkipWithError("Info-ZIP zip could not build the packet");
  Open o;
  for (auto _ : state) {
    if (!Unzip(f, o) || !Read(f, o)) return state.SkipWithError("open failed");
    BuildAllSortKeys(o.tables, o.keys, f.noSort, o.prompter);
    benchmark::DoNotOptimize(o.keys.orders[0].data());
  }
  Report(state, o);
}

void BM_UnzipArchive(benchmark::State& state) {
  const Fixture& f = Packet();
  if (!f.ok) return state.SkipWithError("Info-ZIP zip could not build the packet");
  Open o;
  for (auto _ : state) {
    if (!Unzip(f, o)) return state.SkipWithError("UnzipArchive failed");
  }
  Read(f, o);
  Report(state, o);
}

void BM_ReadPacket(benchmark::State& state) {
  const Fixture& f = Packet();
  if (!f.ok) return state.SkipWithError("Info-ZIP zip could not build the packet");
  Open o;
  Unzip(f, o);
  for (auto _ : state) {
    if (!Read(f, o)) return state.SkipWithError("ReadPacket failed");
  }
  Report(state, o);
}

void BM_BuildAllSortKeys(benchmark::State& state) {
  const Fixture& f = Packet();
  if (!f.ok) return state.SkipWithError("Info-ZIP zip could not build the packet");
  Open o;
  if (!Unzip(f, o) || !Read(f, o)) return state.SkipWithError("open failed");
  for (auto _ : state) {
    BuildAllSortKeys(o.tables, o.keys, f.noSort, o.prompter);
    benchmark::DoNotOptimize(o.keys.orders[0].data());
  }
  Report(state, o);
}

BENCHMARK(BM_OpenPacket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPacket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildAllSortKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
