// Fuzzing the QWK packet reader: the input is a 4-byte little-endian length,
// that many bytes of CONTROL.DAT, and the rest as MESSAGES.DAT. Both files go
// into an empty work directory and the packet is read with a prompter that
// answers every box at once; the CONTROL.DAT bytes also serve as HEADERS.DAT
// and VOTING.DAT, and every message read is fetched with its long names.
// Nothing may crash, hang or read outside a file.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "packet/board_extensions.h"
#include "packet/packet_reader.h"
#include "packet/packet_tables.h"

namespace {

namespace fs = std::filesystem;

using fuzz_support::QuietPrompter;
using fuzz_support::Scratch;

void Write(const fs::path& file, const std::uint8_t* data, std::size_t size) {
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t controlSize = 0;
  if (size >= 4) {
    controlSize = std::size_t{data[0]} | std::size_t{data[1]} << 8 | std::size_t{data[2]} << 16 |
                  std::size_t{data[3]} << 24;
    data += 4;
    size -= 4;
  }
  controlSize = std::min(controlSize, size);

  // The pieces that work on bytes alone.
  const std::string_view control(reinterpret_cast<const char*>(data), controlSize);
  const std::string_view messages(reinterpret_cast<const char*>(data + controlSize),
                                  size - controlSize);
  tazlon::ParseControlFile(control);
  tazlon::FinishDoorName(tazlon::DoorNameFromFirstBlock(messages.substr(0, 64)));
  tazlon::FinishDoorName(tazlon::DoorNameFromDoorId(control));
  tazlon::ComparableDate(control.substr(0, 20));
  tazlon::ParseHeadersDat(control);
  tazlon::ParseVotingDat(control);
  tazlon::ParseQwkeLines(messages, true);
  tazlon::ParseQwkeLines(messages, false);
  tazlon::TextToCodePage(messages, true, 2);

  const fs::path work = Scratch() / "work";
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directory(work, ec);
  Write(work / "CONTROL.DAT", data, controlSize);
  Write(work / "MESSAGES.DAT", data + controlSize, size - controlSize);
  Write(work / "HEADERS.DAT", data, controlSize);
  Write(work / "VOTING.DAT", data, controlSize);

  QuietPrompter prompter;
  tazlon::PacketTables tables;
  tazlon::ReadOptions options;
  options.workDir = work;
  if (tazlon::ReadPacket(tables, options, prompter)) {
    for (int i = 0; i < tables.MessageCount(); ++i) {
      tazlon::QwkHeader header;
      std::string text;
      tazlon::FetchMessage(tables, i, header, text);
      const tazlon::MessageNames names = tazlon::NamesOf(tables, i, header);
      tazlon::NameToUtf8(names.subject, names.utf8, tables.codePage);
      tazlon::NameToWindows(names.to, names.utf8, tables.codePage);
    }
  }
  fs::remove_all(work, ec);
  return 0;
}
