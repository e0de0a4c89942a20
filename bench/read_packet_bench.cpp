// ReadPacket on a packet as a busy board sends it: 2048 messages in 2 MB of
// MESSAGES.DAT, 72 conferences, CP 437 text with 0xE3 line ends, a few
// messages to the user.
//
//   bench_read_packet [--benchmark_...]
//
// Target: under 20 ms for the whole ReadPacket (files read, tables built).
// Counters: items_per_second = messages per second, bytes_per_second = MB/s
// of MESSAGES.DAT. BM_ReadPacketKeywords adds three keywords, which copy and
// fold each message that is not personal.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench_packet.h"
#include "packet/packet_reader.h"
#include "quiet_prompter.h"
#include "support/qwk_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace tazlon;

using bench::QuietPrompter;

// Builds the packet once for all runs.
const test::TempDir& Packet() {
  static test::TempDir dir;
  static bool built = false;
  if (!built) {
    test::QwkPacketSpec p;
    bench::SetBusyConferences(p, "Conference ");
    std::mt19937 rng(2048);
    for (int i = 0; i < 2048; ++i) {
      test::QwkMessageSpec m;
      m.conference = p.conferences[rng() % p.conferences.size()].first;
      m.number = std::to_string(10000 + i);
      m.to = i % 50 == 0 ? "JOHN DOE" : "ALL";
      m.subject = "Subject " + std::to_string(i);
      m.text = bench::BoardText(rng);
      p.messages.push_back(std::move(m));
    }
    p.WriteTo(dir.path());
    built = true;
  }
  return dir;
}

void Run(benchmark::State& state, std::vector<std::string> keywords) {
  const auto& dir = Packet();
  ReadOptions options;
  options.workDir = dir.path();
  options.loadBoard = [&](const std::string&) {
    BoardSettings b;
    b.keywords = keywords;
    return b;
  };
  QuietPrompter prompter;
  PacketTables tables;
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (ReadPacket(tables, options, prompter) != 1) state.SkipWithError("ReadPacket failed");
    bytes = tables.data.size();
    benchmark::DoNotOptimize(tables.displayOrder.data());
  }
  state.SetItemsProcessed(state.iterations() * tables.MessageCount());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["messages"] = tables.MessageCount();
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ReadPacket(benchmark::State& state) {
  Run(state, {});
}
void BM_ReadPacketKeywords(benchmark::State& state) {
  Run(state, {"zebra", "REPLY", "linux"});
}

BENCHMARK(BM_ReadPacket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPacketKeywords)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
