#include "sound/speech.h"

#include "core/conversation.h"
#include "core/cp1252.h"

namespace tazlon {
namespace {

// Lower case in the Windows set: ASCII and the accented capitals.
char Lower(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 32);
  return c;
}

bool HoldsText(const std::string& chunk) {
  return chunk.find_first_not_of(' ') != std::string::npos;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The part of a line after its quote prefix, with sentence stops turned into
// pauses: a "." that does not follow a digit becomes "," except among the
// last two characters.
std::string SpokenPart(std::string_view line) {
  const std::size_t quote = line.rfind('>');
  std::string text(quote == std::string_view::npos ? line : line.substr(quote + 1));
  for (std::size_t i = 1; i + 3 <= text.size(); ++i) {
    if (text[i] == '.' && !IsDigit(text[i - 1])) text[i] = ',';
  }
  return text;
}

}  // namespace

std::string SpeechHeaderChunk(const SpeechMessage& message) {
  std::string chunk = "from " + message.from + "; to " + message.to + "; about " + message.subject;
  for (char& c : chunk) c = Lower(c);
  return chunk;
}

std::optional<std::string> NextSpeechChunk(const std::vector<std::string>& lines, int& cursor) {
  std::string chunk;
  auto endOfMessage = [&]() -> std::optional<std::string> {
    if (HoldsText(chunk)) {
      cursor = static_cast<int>(lines.size()) + 1;  // the next call ends the reading
      return chunk;
    }
    cursor = 0;
    return std::nullopt;
  };
  while (true) {
    if (cursor < 1) return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(cursor - 1);
    if (index >= lines.size()) return endOfMessage();
    std::string_view line = lines[index];
    ++cursor;
    chunk += ' ';
    if (line.size() <= 2) {
      if (HoldsText(chunk)) return chunk;
      continue;
    }
    line = line.substr(0, kSpeechLineWidth);
    if (index < static_cast<std::size_t>(kSpeechHeaderLines) &&
        line.substr(0, 14).find(": ") != std::string_view::npos) {
      continue;  // a header or attribution line
    }
    if (line.find("===") != std::string_view::npos || line.find("***") != std::string_view::npos ||
        line.find("...") != std::string_view::npos) {
      if (HoldsText(chunk)) return chunk;
      continue;
    }
    if (line.find("---") != std::string_view::npos) {
      if (line.size() < 5) return endOfMessage();  // the tear line
      if (HoldsText(chunk)) return chunk;
      continue;
    }
    chunk += SpokenPart(line);
    if (chunk.size() >= kSpeechChunk) return chunk;
  }
}

void SpeechReader::Send(const std::string& windowsText) {
  std::string utf8 = WindowsToUtf8(windowsText);
  if (m_client.Poke(utf8)) m_sent.push_back(std::move(utf8));
}

void SpeechReader::Click(const SpeechMessage* shown) {
  if (m_cursor != 0) {
    m_cursor = 0;
    return;
  }
  if (!m_client.connected()) return;
  m_client.Poll();
  if (m_client.pending()) {
    // The server is still busy with what went before; a stale transaction
    // is forgotten so that this click is heard.
    if (std::chrono::steady_clock::now() - m_client.pendingSince() < m_timeout) return;
    m_client.CancelPending();
  }
  if (shown) {
    m_cursor = 1;
    Send(SpeechHeaderChunk(*shown));
  } else {
    Send(kSpeechNoMessage);
  }
}

void SpeechReader::Tick(const SpeechMessage* shown) {
  if (m_cursor == 0) return;
  if (!shown || !m_client.connected()) {
    m_cursor = 0;
    return;
  }
  m_client.Poll();
  if (m_client.pending()) {
    if (std::chrono::steady_clock::now() - m_client.pendingSince() >= m_timeout) {
      // A server that never answers does not hold the reader forever.
      m_client.CancelPending();
      m_cursor = 0;
    }
    return;
  }
  if (const std::optional<std::string> chunk = NextSpeechChunk(shown->lines, m_cursor)) {
    Send(*chunk);
  }
}

}  // namespace tazlon
