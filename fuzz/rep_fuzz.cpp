// Fuzzing the reply packet reader: the input is a reply packet (a ZIP, when
// it starts with a ZIP signature) or a bare reply file. It is listed as
// tazlon-tool rep list lists it, and loaded into the reply store, whose every
// reply is read back and whose last reply is deleted. Nothing may crash, hang
// or read outside the file; a listing is damaged or its records tile the file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "reply/rep_packet.h"
#include "reply/reply_file.h"

namespace {

namespace fs = std::filesystem;

using fuzz_support::QuietPrompter;
using fuzz_support::Scratch;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = Scratch() / "FUZZ.MSG";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const tazlon::ReplyListing listing = tazlon::ListRepFile(file);
  if (!listing.isArchive && !listing.damaged() && !listing.tooMany) {
    // A sound bare file is block 0 and records that tile it exactly.
    std::uint64_t end = size == 0 ? 0 : 128;
    for (const auto& r : listing.replies) {
      if (r.offset != end || r.blocks < 2) abort();
      end += std::uint64_t{r.blocks} * 128;
    }
    if (end != size) abort();
  }

  QuietPrompter prompter;
  tazlon::ReplyFile store(prompter);
  store.SetBoard(Scratch(), "FUZZ", 2);
  const int count = store.LoadReplies();
  for (int i = 0; i < count; ++i) store.ReadReply(i);
  if (count > 0) store.DeleteReply(count - 1);
  std::error_code ec;
  fs::remove(file, ec);
  return 0;
}
