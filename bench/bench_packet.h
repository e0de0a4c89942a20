// Pieces of the packets the benchmarks build: a busy board's conference list
// and message texts. The same random generator, seeded alike, gives the same
// packet on every run.
#pragma once

#include <random>
#include <string>

#include "support/qwk_builder.h"

namespace tazlon::bench {

// Replaces the packet's conferences with 72 numbered 0, 3, 6, ... and named
// `prefix` followed by the index ("Conference 0", "Conference 1", ...).
void SetBusyConferences(test::QwkPacketSpec& packet, const std::string& prefix);

// A message text of 330 to 1329 bytes (and the last word): CP 437 words with
// box-drawing and accented letters, ended by a space or, one time in twelve,
// by a 0xE3 line end. Draws its length first, then the words, from `rng`.
std::string BoardText(std::mt19937& rng);

// A busy board's packet: 2048 messages over the 72 conferences "Conference n",
// numbered from 10000, every fiftieth to "JOHN DOE", texts of BoardText
// (about 2 MB of MESSAGES.DAT).
test::QwkPacketSpec BusyBoardPacket();

}  // namespace tazlon::bench
