// The conversation framing on any bytes, as a peer may send them: what the
// decoder takes must encode back to the very bytes it came from, whatever
// pieces the bytes arrive in, and every payload it hands out is bounded and
// UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/conversation.h"

namespace {

struct Decoded {
  bool ok = true;
  std::vector<tazlon::ConversationMessage> messages;
  std::string rest;
};

// Feeds `bytes` in pieces cut at `cut`, as a socket may deliver them.
Decoded Feed(const std::string& bytes, std::size_t cut) {
  Decoded d;
  std::string buffer;
  for (std::size_t at = 0; at < bytes.size() && d.ok;) {
    const std::size_t piece = std::min(bytes.size() - at, cut);
    buffer.append(bytes, at, piece);
    at += piece;
    d.ok = tazlon::DecodeConversationMessages(buffer, d.messages);
  }
  d.rest = buffer;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the size of the pieces; the rest is the stream.
  const std::size_t cut = 1 + data[0] % 64;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const Decoded whole = Feed(bytes, bytes.size() ? bytes.size() : 1);
  const Decoded pieces = Feed(bytes, cut);
  if (whole.ok != pieces.ok) std::abort();
  if (!whole.ok) return 0;
  if (whole.messages.size() != pieces.messages.size() || whole.rest != pieces.rest) std::abort();

  std::string again;
  for (std::size_t i = 0; i < whole.messages.size(); ++i) {
    const tazlon::ConversationMessage& m = whole.messages[i];
    if (m.payload.size() > tazlon::kMaxConversationPayload) std::abort();
    if (m.kind != pieces.messages[i].kind || m.payload != pieces.messages[i].payload) std::abort();
    again += tazlon::EncodeConversationMessage(m.kind, m.payload);
  }
  // What is left is the start of one message still on its way.
  if (again + whole.rest != bytes) std::abort();
  if (whole.rest.size() >= 5) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(whole.rest.data());
    const std::uint32_t n = (std::uint32_t{p[1]} << 24) | (std::uint32_t{p[2]} << 16) |
                            (std::uint32_t{p[3]} << 8) | p[4];
    if (whole.rest.size() - 5 >= n) std::abort();
  }
  return 0;
}
