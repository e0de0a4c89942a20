// Method 1: shrunk data (PKWARE's APPNOTE, "Shrinking"): LZW with codes of 9
// to 13 bits, code 256 followed by 1 widening the codes and by 2 freeing every
// entry that is no other entry's prefix (partial clearing).
#pragma once

#include <cstdint>

#include "zip/unzip_decode.h"

namespace tazlon::zip {

// Decodes until the data end or `size` bytes are out, whichever comes first.
DecodeStatus Unshrink(ByteSource& source, ByteSink& sink, std::uint64_t size);

}  // namespace tazlon::zip
