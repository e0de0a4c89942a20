// tazlon-tool speak TEXT...
//   pokes TEXT to the running speech server (monolog) as the reader does and
//   waits for its acknowledgement, that is until the text has been spoken.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/conversation.h"
#include "core/cp1252.h"
#include "sound/speech.h"
#include "tool/command.h"

namespace tazlon::tool {
namespace {

using namespace std::chrono_literals;

// Speech of a long text takes a while; a server silent for this long is given up.
constexpr auto kSpeakTimeout = 120s;

int Speak(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: tazlon-tool speak TEXT...\n");
    return 2;
  }
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  if (!IsUtf8(text) || text.size() > kMaxConversationPayload) {
    std::fprintf(stderr, "speak: the text must be UTF-8 of at most %zu bytes\n",
                 kMaxConversationPayload);
    return 2;
  }
  std::string error;
  const auto dir = ConversationDirectory(error);
  if (dir.empty()) {
    std::fprintf(stderr, "speak: %s\n", error.c_str());
    return 1;
  }
  ConversationClient client;
  if (!client.Connect(dir, kSpeechService, kSpeechTopic, 5s)) {
    std::fprintf(stderr, "speak: no speech server answers (start monolog)\n");
    return 1;
  }
  if (!client.Poke(text)) {
    std::fprintf(stderr, "speak: the speech server hung up\n");
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + kSpeakTimeout;
  while (client.pending() && client.connected() && std::chrono::steady_clock::now() < deadline) {
    client.Poll(100ms);
  }
  const bool acknowledged = !client.pending() && client.connected();
  client.Terminate();
  if (!acknowledged) {
    std::fprintf(stderr, "speak: the speech server did not acknowledge\n");
    return 1;
  }
  return 0;
}

const ToolCommand kSpeakCommand("speak", "speak TEXT...   speak through the running monolog",
                                Speak);

}  // namespace
}  // namespace tazlon::tool
