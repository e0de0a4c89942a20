// Method 6: imploded data (PKWARE's APPNOTE, "Imploding").
#pragma once

#include <cstdint>

#include "zip/unzip_decode.h"

namespace tazlon::zip {

// Decodes `size` bytes. `flags` is the member's general-purpose flag word:
// bit 1 selects the 8 KB dictionary (7 low distance bits instead of 6), bit 2
// the literal tree (three Shannon-Fano trees instead of two). The minimum
// match is 3 with a literal tree and 2 without. Matches that reach before the
// start of the file yield zero bytes, as PKZIP's own extractor gives.
DecodeStatus Explode(ByteSource& source, ByteSink& sink, std::uint64_t size, unsigned flags);

}  // namespace tazlon::zip
