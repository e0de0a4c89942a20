// Method 8: deflate (RFC 1951).
#pragma once

#include "zip/unzip_decode.h"

namespace tazlon::zip {

// Decodes one deflate stream from `source` into `sink`. Distances that reach
// before the start of the output, over-subscribed codes and streams that end
// early are kBadData.
DecodeStatus Inflate(ByteSource& source, ByteSink& sink);

}  // namespace tazlon::zip
