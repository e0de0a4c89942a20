// Speed of the file and sound codecs on 1 MB.
//
//   UU/XX: encoding in memory, and DecodeFile from a file to a file, beside
//   sharutils' uudecode on the same encoded file (the process start is part of
//   its figure; BM_ProcessStart shows what that costs alone).
//   TalkLine: compression and text coding of 1 MB of samples; both text
//   codings each way; decoding a TalkLine of the largest size a message carries;
//   a five-second take coded and decoded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "encode/decode_file.h"
#include "encode/encode_file.h"
#include "quiet_prompter.h"
#include "sound/talkline.h"
#include "support/temp_dir.h"

namespace {

using namespace tazlon;
namespace fs = std::filesystem;

constexpr std::size_t kMegabyte = 1 << 20;

const std::vector<std::uint8_t>& RandomMegabyte() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::mt19937 rng(1);
    std::vector<std::uint8_t> b(kMegabyte);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  }();
  return bytes;
}

// Something like speech: a wandering tone with pauses.
const std::vector<std::uint8_t>& VoiceMegabyte() {
  static const std::vector<std::uint8_t> samples = [] {
    std::mt19937 rng(2);
    std::vector<std::uint8_t> s(kMegabyte);
    int level = 0x80;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if ((i / 4000) % 3 == 2) {
        s[i] = 0x80;
        continue;
      }
      level += static_cast<int>(rng() % 41) - 20;
      level = std::clamp(level, 0x20, 0xE0);
      s[i] = static_cast<std::uint8_t>(level);
    }
    return s;
  }();
  return samples;
}

class FixedTarget : public DecodeTargetChooser {
 public:
  explicit FixedTarget(fs::path target) : m_target(std::move(target)) {}
  bool ChooseTarget(const fs::path&, fs::path& target) override {
    target = m_target;
    return true;
  }

 private:
  fs::path m_target;
};

void BM_Encode(benchmark::State& state, Alphabet alphabet) {
  const auto& bytes = RandomMegabyte();
  std::string out;
  for (auto _ : state) {
    out.clear();
    EncodeLines(alphabet, bytes, "\r\n", out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK_CAPTURE(BM_Encode, Uu, Alphabet::Uu)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, Xx, Alphabet::Xx)->Unit(benchmark::kMillisecond);

// The encoded megabyte as the reader writes it, in a file.
const fs::path& EncodedFile(Alphabet alphabet) {
  static test::TempDir dir;
  static fs::path paths[2];
  fs::path& p = paths[alphabet == Alphabet::Uu ? 0 : 1];
  if (p.empty()) {
    const auto& bytes = RandomMegabyte();
    std::string text = EncodedHead(alphabet, "bench.bin", bytes.size(), "\n");
    EncodeLines(alphabet, bytes, "\n", text);
    text += EncodedTail(alphabet, "\n");
    p = dir / (alphabet == Alphabet::Uu ? "bench.uue" : "bench.xxe");
    test::WriteFileBytes(p, text);
  }
  return p;
}

void BM_DecodeFile(benchmark::State& state, Alphabet alphabet) {
  const fs::path& in = EncodedFile(alphabet);
  test::TempDir out;
  bench::QuietPrompter prompter;
  prompter.yes = true;  // the target is replaced on every run
  FixedTarget chooser(out / "bench.bin");
  for (auto _ : state) {
    if (DecodeFile(in, chooser, prompter) != 1) state.SkipWithError("decoding failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMegabyte));
}
// Wall-clock time for the three that read and write files, so that they compare
// with uudecode, whose work happens in a child process.
BENCHMARK_CAPTURE(BM_DecodeFile, Uu, Alphabet::Uu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeFile, Xx, Alphabet::Xx)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SharutilsUudecode(benchmark::State& state) {
  if (!test::HaveProgram("uudecode")) {
    state.SkipWithError("uudecode not installed");
    return;
  }
  const fs::path& in = EncodedFile(Alphabet::Uu);
  test::TempDir out;
  const std::string command =
      "uudecode -o '" + (out / "bench.bin").string() + "' '" + in.string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("uudecode failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMegabyte));
}
BENCHMARK(BM_SharutilsUudecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessStart(benchmark::State& state) {
  for (auto _ : state) {
    if (std::system("true") != 0) state.SkipWithError("no shell");
  }
}
BENCHMARK(BM_ProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeTalkLine(benchmark::State& state, SoundCoding coding) {
  const auto& samples = VoiceMegabyte();
  for (auto _ : state) benchmark::DoNotOptimize(EncodeTalkLine(samples, coding));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
}
BENCHMARK_CAPTURE(BM_EncodeTalkLine, Primary, SoundCoding::Primary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeTalkLine, Alternate, SoundCoding::Alternate)
    ->Unit(benchmark::kMillisecond);

// A TalkLine carries at most 55140 samples back; this is the largest one.
void BM_DecodeTalkLine(benchmark::State& state, SoundCoding coding) {
  const std::string text =
      EncodeTalkLine(std::span(VoiceMegabyte()).first(kMaxDecodedVoice), coding);
  std::size_t produced = 0;
  for (auto _ : state) {
    const auto samples = DecodeTalkLine(text, coding);
    produced = samples.size();
    benchmark::DoNotOptimize(samples.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * produced));
  state.counters["text_chars"] = static_cast<double>(text.size());
}
BENCHMARK_CAPTURE(BM_DecodeTalkLine, Primary, SoundCoding::Primary)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeTalkLine, Alternate, SoundCoding::Alternate)
    ->Unit(benchmark::kMicrosecond);

// One take of the recorder, five seconds, coded for a reply and decoded as
// the reader shows it.
void BM_TalkLineTake(benchmark::State& state, SoundCoding coding) {
  const auto take = std::span(VoiceMegabyte()).first(5 * 11025);
  std::size_t chars = 0;
  for (auto _ : state) {
    const std::string text = EncodeTalkLine(take, coding);
    chars = text.size();
    benchmark::DoNotOptimize(DecodeTalkLine(text, coding).data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * take.size()));
  state.counters["text_chars"] = static_cast<double>(chars);
}
BENCHMARK_CAPTURE(BM_TalkLineTake, Primary, SoundCoding::Primary)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TalkLineTake, Alternate, SoundCoding::Alternate)
    ->Unit(benchmark::kMicrosecond);

void BM_SoundText(benchmark::State& state, SoundCoding coding, bool decode) {
  const auto& bytes = RandomMegabyte();
  const std::string text = EncodeSoundText(bytes, coding);
  for (auto _ : state) {
    if (decode) {
      benchmark::DoNotOptimize(DecodeSoundText(text, coding));
    } else {
      benchmark::DoNotOptimize(EncodeSoundText(bytes, coding));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK_CAPTURE(BM_SoundText, EncodePrimary, SoundCoding::Primary, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoundText, DecodePrimary, SoundCoding::Primary, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoundText, EncodeAlternate, SoundCoding::Alternate, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoundText, DecodeAlternate, SoundCoding::Alternate, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
