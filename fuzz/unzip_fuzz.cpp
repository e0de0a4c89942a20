// Fuzzing the extractor: whole archives through UnzipArchive, and (when the
// first byte has its top bit set) raw member data straight into one of the
// decompressors. Nothing may crash, hang or write more than declared.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "zip/explode.h"
#include "zip/inflate.h"
#include "zip/unreduce.h"
#include "zip/unshrink.h"
#include "zip/unzip.h"

namespace {

namespace fs = std::filesystem;

class CountingSink : public tazlon::zip::ByteSink {
 public:
  explicit CountingSink(std::uint64_t limit) : m_limit(limit) {}
  bool Put(const std::uint8_t*, std::size_t size) override {
    m_total += size;
    return m_total <= m_limit;
  }

 private:
  std::uint64_t m_limit;
  std::uint64_t m_total = 0;
};

using fuzz_support::QuietPrompter;
using fuzz_support::Scratch;

void DecodeRaw(const std::uint8_t* data, std::size_t size) {
  using namespace tazlon::zip;
  const unsigned mode = data[0] & 0x0F;
  const std::uint64_t outSize = 1u << 20;
  MemorySource source({data + 1, size - 1});
  CountingSink sink(outSize);
  if (mode < 4) {
    Explode(source, sink, outSize, mode << 1);
  } else if (mode < 8) {
    Unreduce(source, sink, outSize, static_cast<int>(mode - 3));
  } else if (mode < 12) {
    Unshrink(source, sink, outSize);
  } else {
    Inflate(source, sink);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && (data[0] & 0x80)) {
    DecodeRaw(data, size);
    return 0;
  }
  const fs::path archive = Scratch() / "in.zip";
  const fs::path work = Scratch() / "work";
  std::error_code made;
  fs::create_directories(work, made);
  if (FILE* f = std::fopen(archive.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  QuietPrompter prompter;
  tazlon::UnzipArchive(archive, work, prompter);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work, ec)) fs::remove_all(e.path(), ec);
  return 0;
}
