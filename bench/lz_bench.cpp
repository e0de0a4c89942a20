// SZDD expansion of about 1 MB of text-like and of binary data: in memory with
// our expander, and as whole processes, tazlon-lz against Debian's msexpand
// expanding the same files (process start, reading and writing included;
// tazlon-lz also flushes its output to disk before putting it in place).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lz/szdd.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSize = 1 << 20;

std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Mail-like text: lines of words from a small vocabulary, CRLF ends.
Bytes TextLike() {
  static const char* const kWords[] = {
      "the",    "message", "board", "reply",   "packet", "sysop", "conference", "QWK",
      "of",     "and",     "to",    "a",       "is",     "in",    "download",   "upload",
      "modem",  "baud",    "night", "file",    "area",   "echo",  "netmail",    "tagline",
      "thanks", "for",     "your",  "message", "about",  "the",   "new",        "door"};
  Bytes out;
  std::uint32_t state = 1;
  std::size_t column = 0;
  while (out.size() < kSize) {
    const std::string word = kWords[Next(state) % (sizeof kWords / sizeof kWords[0])];
    out.insert(out.end(), word.begin(), word.end());
    column += word.size() + 1;
    if (column > 64 + Next(state) % 12) {
      out.push_back('\r');
      out.push_back('\n');
      column = 0;
    } else {
      out.push_back(' ');
    }
  }
  out.resize(kSize);
  return out;
}

// Program-like binary: blocks of noise, of small-number records and of zeros.
Bytes BinaryLike() {
  Bytes out;
  std::uint32_t state = 2;
  while (out.size() < kSize) {
    const std::uint32_t kind = Next(state) % 3;
    const std::size_t length = 256 + Next(state) % 4096;
    for (std::size_t i = 0; i < length; ++i) {
      switch (kind) {
        case 0:
          out.push_back(static_cast<std::uint8_t>(Next(state)));
          break;
        case 1:
          out.push_back(
              static_cast<std::uint8_t>(i % 8 < 2 ? Next(state) % 16 : (i % 8 == 7 ? 0x8B : 0)));
          break;
        default:
          out.push_back(0);
      }
    }
  }
  out.resize(kSize);
  return out;
}

const Bytes& Sample(int which) {
  static const Bytes text = TextLike();
  static const Bytes binary = BinaryLike();
  return which == 0 ? text : binary;
}

const Bytes& Packed(int which) {
  static const Bytes text = tazlon::lz::SzddCompress(Sample(0), 't');
  static const Bytes binary = tazlon::lz::SzddCompress(Sample(1), 'n');
  return which == 0 ? text : binary;
}

void BM_SzddExpand(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Bytes& packed = Packed(which);
  Bytes out;
  for (auto _ : state) {
    if (tazlon::lz::SzddExpand(packed, out) != tazlon::lz::LzStatus::Ok) {
      state.SkipWithError("expansion failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
  state.SetLabel(which == 0 ? "text" : "binary");
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(out.size());
}
BENCHMARK(BM_SzddExpand)->Arg(0)->Arg(1);

void BM_SzddCompress(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(tazlon::lz::SzddCompress(Sample(which), 'x'));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.SetLabel(which == 0 ? "text" : "binary");
}
BENCHMARK(BM_SzddCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The compressed samples as files: SAMPLE.TX_ (text) and SAMPLE.BI_ (binary).
const fs::path& SampleDir() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "lz_bench.XXXXXX").string();
    const char* made = mkdtemp(tmpl.data());
    if (!made) std::abort();
    const fs::path d(made);
    for (int which = 0; which < 2; ++which) {
      std::ofstream f(d / (which == 0 ? "SAMPLE.TX_" : "SAMPLE.BI_"), std::ios::binary);
      const Bytes& p = Packed(which);
      f.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
    }
    std::atexit([] { fs::remove_all(SampleDir()); });
    return d;
  }();
  return dir;
}

// Runs `args` to its end, with stdin and stdout from and to the files named
// (none when empty); false when it could not start or failed.
bool Run(std::vector<std::string> args, const fs::path& input = {}, const fs::path& output = {}) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* SampleName(int which) {
  return which == 0 ? "SAMPLE.TX_" : "SAMPLE.BI_";
}

void BM_ProcessTazlonLz(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const fs::path in = SampleDir() / SampleName(which);
  const fs::path out = SampleDir() / "by_tazlon_lz";
  for (auto _ : state) {
    if (!Run({TAZLON_LZ_TOOL, "expand", in.string(), out.string()})) {
      state.SkipWithError("tazlon-lz failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.SetLabel(which == 0 ? "text" : "binary");
}
BENCHMARK(BM_ProcessTazlonLz)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// msexpand refuses to overwrite the file it would name itself, so it reads
// stdin and writes stdout here.
void BM_ProcessMsexpand(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const fs::path in = SampleDir() / SampleName(which);
  const fs::path out = SampleDir() / "by_msexpand";
  for (auto _ : state) {
    if (!Run({"msexpand"}, in, out)) {
      state.SkipWithError("msexpand failed or is not installed (package mscompress)");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.SetLabel(which == 0 ? "text" : "binary");
}
BENCHMARK(BM_ProcessMsexpand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
