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
//
// BM_ReadPacketCurrentBoard reads the same messages as a current board sends
// them: area names of 30 characters and more, and a HEADERS.DAT of 1.6 MB
// (a section of about 800 bytes a message: long subject, addressee and
// sender, identifiers, times, the gateway lines). Counter headers_MB. One
// message in four is UTF-8 (Utf8 = true, Cyrillic, Greek and accented lines).
// BM_ShowCurrentBoardMessages then fetches each of its messages as the view
// shows it (a UTF-8 one in UTF-8), lays it out 80 columns wide and fills a
// screen of 25 rows: the per-message cost of showing it.
//
// BM_ReadPacketHugeFile reads the same packet with MESSAGES.DAT grown to 2 GB
// behind its messages (more messages, then a sparse tail): only what the 2048
// messages use may be read. Counter peak_rss_MB is the process's peak resident
// memory; run it alone (--benchmark_filter=Huge) for a figure of its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_packet.h"
#include "core/codepage.h"
#include "packet/packet_reader.h"
#include "quiet_prompter.h"
#include "support/qwk_builder.h"
#include "support/temp_dir.h"
#include "view/message_view_model.h"

namespace {

using namespace tazlon;

using bench::QuietPrompter;

// Builds the packet once for all runs.
const test::TempDir& Packet() {
  static test::TempDir dir;
  static bool built = false;
  if (!built) {
    bench::BusyBoardPacket().WriteTo(dir.path());
    built = true;
  }
  return dir;
}

// The busy packet as a current board sends it (see the top of the file).
const test::TempDir& CurrentBoardPacket() {
  static test::TempDir dir;
  static bool built = false;
  if (!built) {
    test::QwkPacketSpec p;
    bench::SetBusyConferences(p, "DOVE-Net Synchronet Discussion Area ");
    std::mt19937 rng(2048);
    for (int i = 0; i < 2048; ++i) {
      test::QwkMessageSpec m;
      m.conference = p.conferences[rng() % p.conferences.size()].first;
      m.number = std::to_string(10000 + i);
      m.to = i % 50 == 0 ? "JOHN DOE" : "ALL";
      const std::string subject =
          "Re: a subject longer than any QWK header holds, number " + std::to_string(i);
      m.subject = subject.substr(0, 25);
      m.text = bench::BoardText(rng);
      const bool utf8 = i % 4 == 0;
      if (utf8) {
        // The same words in UTF-8, lines ending in LF.
        std::string u = "Привет, мир! Καλημέρα — café, naïve, Zürich ─ 😀\n";
        std::size_t from = 0;
        for (std::size_t end; (end = m.text.find('\xE3', from)) != std::string::npos;
             from = end + 1)
          u += GlyphsToUtf8(std::string_view(m.text).substr(from, end - from), 2) + "\n";
        m.text = u + GlyphsToUtf8(std::string_view(m.text).substr(from), 2);
      }
      const std::string id = "<" + std::to_string(10000 + i) + ".dove-syncdisc@vert.synchro.net>";
      m.headers = {{"Utf8", utf8 ? "true" : "false"},
                   {"Message-ID", id},
                   {"In-Reply-To", "<" + std::to_string(9000 + i) + ".dove-syncdisc@vert>"},
                   {"WhenWritten", "20260115123456-0500 412c"},
                   {"WhenImported", "20260115123501-0500 412c"},
                   {"WhenExported", "20260115130000-0500 412c"},
                   {"ExportedFrom", "VERT dove-syncdisc " + std::to_string(i)},
                   {"Sender", "A sender with a long name, " + std::to_string(i)},
                   {"SenderNetAddr", "VERT/" + std::to_string(i)},
                   {"Organization", "Vertrauen - Home of Synchronet"},
                   {"Subject", subject},
                   {"To", i % 50 == 0 ? "JOHN DOE" : "All the readers of this area"},
                   {"X-FTN-AREA", "DOVE-SYNCDISC"},
                   {"X-FTN-MSGID", "1:103/705 " + std::to_string(0x5E000000 + i)},
                   {"X-FTN-PID", "SBBSecho 3.21-Linux"},
                   {"X-FTN-SEEN-BY", std::string(60, '1') + " 103/705 218/700 229/426"},
                   {"X-FTN-PATH", "103/705 218/700 229/426 " + std::string(60, '7')},
                   {"Conference", std::to_string(m.conference)}};
      p.messages.push_back(std::move(m));
    }
    p.WriteTo(dir.path());
    built = true;
  }
  return dir;
}

// The busy packet again, its MESSAGES.DAT followed by 16 more messages and
// grown to 2 GB with a sparse tail (no disk space taken by the tail).
const test::TempDir& HugePacket() {
  static test::TempDir dir;
  static bool built = false;
  if (!built) {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(Packet().path()))
      fs::copy_file(e.path(), dir / e.path().filename().string());
    const fs::path messages = dir / "MESSAGES.DAT";
    {
      std::ofstream out(messages, std::ios::binary | std::ios::app);
      test::QwkMessageSpec m;
      m.text = std::string(1000, 'x');
      for (int i = 0; i < 16; ++i) out << test::MessageBytes(m);
    }
    fs::resize_file(messages, std::uintmax_t{2} << 30);
    built = true;
  }
  return dir;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Run(benchmark::State& state, std::vector<std::string> keywords,
         const test::TempDir& (*packet)() = Packet) {
  const auto& dir = packet();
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
  state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_ReadPacket(benchmark::State& state) {
  Run(state, {});
}
void BM_ReadPacketKeywords(benchmark::State& state) {
  Run(state, {"zebra", "REPLY", "linux"});
}

void BM_ReadPacketCurrentBoard(benchmark::State& state) {
  Run(state, {}, CurrentBoardPacket);
  std::error_code ec;
  state.counters["headers_MB"] =
      static_cast<double>(std::filesystem::file_size(CurrentBoardPacket() / "HEADERS.DAT", ec)) /
      1e6;
}

void BM_ShowCurrentBoardMessages(benchmark::State& state) {
  ReadOptions options;
  options.workDir = CurrentBoardPacket().path();
  QuietPrompter prompter;
  PacketTables tables;
  if (ReadPacket(tables, options, prompter) != 1) state.SkipWithError("ReadPacket failed");
  MessageViewModel model;
  model.SetMetrics(80, 25);
  const ViewColors colors;
  QwkHeader header;
  std::string text;
  int utf8 = 0;
  for (auto _ : state) {
    utf8 = 0;
    for (int i = 0; i < tables.MessageCount(); ++i) {
      FetchMessage(tables, i, header, text, true);
      const bool isUtf8 = IsUtf8Message(tables, i);
      utf8 += isUtf8 ? 1 : 0;
      model.SetText(text, -1, 0, false, nullptr, isUtf8);
      benchmark::DoNotOptimize(model.BuildScreen(colors).At(0, 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * tables.MessageCount());
  state.counters["utf8_messages"] = utf8;
}

void BM_ReadPacketHugeFile(benchmark::State& state) {
  Run(state, {}, HugePacket);
}

BENCHMARK(BM_ReadPacket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPacketKeywords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPacketCurrentBoard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowCurrentBoardMessages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPacketHugeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
