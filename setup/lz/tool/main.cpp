// tazlon-lz: SZDD compression for the distribution disk, from the command line.
//   tazlon-lz compress IN OUT   OUT records the last character of IN's name
//   tazlon-lz expand IN OUT     a file that is not compressed is copied
//   tazlon-lz name FILE         prints the name FILE expands to
// Exit status: 0 done, 1 the work failed (a message on stderr), 2 wrong usage.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lz/szdd.h"

namespace {

using tazlon::lz::LzStatus;

int Usage() {
  std::fputs(
      "usage: tazlon-lz compress IN OUT\n"
      "       tazlon-lz expand IN OUT\n"
      "       tazlon-lz name FILE\n",
      stderr);
  return 2;
}

int Fail(const char* what, const char* file, LzStatus status) {
  std::fprintf(stderr, "tazlon-lz: cannot %s %s: %s\n", what, file,
               tazlon::lz::LzStatusText(status));
  return 1;
}

int Name(const char* file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail("read", file, LzStatus::ReadFailed);
  std::vector<std::uint8_t> header(tazlon::lz::kSzddHeaderSize);
  in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  if (in.bad()) return Fail("read", file, LzStatus::ReadFailed);
  header.resize(static_cast<std::size_t>(in.gcount()));
  if (tazlon::lz::IsSzdd(header) && header.size() < tazlon::lz::kSzddHeaderSize) {
    return Fail("read the name in", file, LzStatus::Truncated);
  }
  std::printf("%s\n", tazlon::lz::SzddExpandedName(file, header).c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "name" && argc == 3) return Name(argv[2]);
  if (argc != 4) return Usage();
  if (command == "compress") {
    const LzStatus status = tazlon::lz::CompressFile(argv[2], argv[3]);
    if (status != LzStatus::Ok) {
      return Fail("compress", status == LzStatus::WriteFailed ? argv[3] : argv[2], status);
    }
    return 0;
  }
  if (command == "expand") {
    const LzStatus status = tazlon::lz::ExpandFile(argv[2], argv[3]);
    if (status != LzStatus::Ok) {
      return Fail("expand", status == LzStatus::WriteFailed ? argv[3] : argv[2], status);
    }
    return 0;
  }
  return Usage();
}
