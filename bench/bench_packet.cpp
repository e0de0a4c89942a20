#include "bench_packet.h"

#include <cstdint>
#include <iterator>

namespace tazlon::bench {

void SetBusyConferences(test::QwkPacketSpec& packet, const std::string& prefix) {
  packet.conferences.clear();
  for (std::uint16_t c = 0; c < 72; ++c)
    packet.conferences.push_back({static_cast<std::uint16_t>(c * 3), prefix + std::to_string(c)});
}

std::string BoardText(std::mt19937& rng) {
  const std::string words[] = {"the",
                               "packet",
                               "Gr\x81\xE1"
                               "e",
                               "reader",
                               "board",
                               "message",
                               "\xC9\xCD\xCD\xBB",
                               "quote",
                               "reply",
                               "sysop",
                               "door",
                               "mail"};
  std::string text;
  const std::size_t length = 330 + rng() % 1000;  // 2 MB in 2048 messages, with headers and padding
  while (text.size() < length) {
    text += words[rng() % std::size(words)];
    text += (rng() % 12 == 0) ? '\xE3' : ' ';
  }
  return text;
}

test::QwkPacketSpec BusyBoardPacket() {
  test::QwkPacketSpec p;
  SetBusyConferences(p, "Conference ");
  std::mt19937 rng(2048);
  for (int i = 0; i < 2048; ++i) {
    test::QwkMessageSpec m;
    m.conference = p.conferences[rng() % p.conferences.size()].first;
    m.number = std::to_string(10000 + i);
    m.to = i % 50 == 0 ? "JOHN DOE" : "ALL";
    m.subject = "Subject " + std::to_string(i);
    m.text = BoardText(rng);
    p.messages.push_back(std::move(m));
  }
  return p;
}

}  // namespace tazlon::bench
