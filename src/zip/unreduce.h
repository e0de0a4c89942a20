// Methods 2 to 5: reduced data with compression factors 1 to 4 (PKWARE's
// APPNOTE, "Expanding"): follower sets, then a DLE-escaped LZ77 stream.
#pragma once

#include <cstdint>

#include "zip/unzip_decode.h"

namespace tazlon::zip {

// Decodes `size` bytes of data reduced with `factor` (1 to 4, the method
// number minus 1). Matches before the start of the file yield zero bytes.
DecodeStatus Unreduce(ByteSource& source, ByteSink& sink, std::uint64_t size, int factor);

}  // namespace tazlon::zip
