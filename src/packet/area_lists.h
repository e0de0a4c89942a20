// Sort keys and the texts of the area and message lists.
//
// After a packet is read, BuildSortKeys prepares for each area three orders
// of its messages (by subject, by From, by To) and the short texts the
// message list shows. The order the user chooses ("SortMsg") then governs
// both the list and reading: each area's sortOrder maps a position in the
// area to a position in file order (MessageAt).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/prompter.h"
#include "core/settings.h"
#include "packet/packet_tables.h"

namespace tazlon {

inline constexpr std::size_t kSortKeyWidth = 25;

enum class SortChoice { Unsorted = 0, Subject = 1, From = 2, To = 3 };

// What the lists know of one message (indexed by DisplayOrder position).
struct MessageKeys {
  std::string subject;  // Windows character set, the whole name (at least 25 characters)
  std::string from;
  std::string to;
  std::string number;  // the header's 7 characters, zero bytes as spaces
  bool built = false;
};

struct SortKeys {
  std::vector<MessageKeys> keys;  // by DisplayOrder position
  // Per key (subject, From, To), by DisplayOrder position: entry first+i of an
  // area holds the position (relative to the area's first) of its i-th message.
  std::array<std::vector<std::uint16_t>, 3> orders;

  void Reset(const PacketTables& tables);
};

// Called for each personal message of "Selected Msgs" (messages to the user)
// while its keys are built, with its message index.
using PersonalHook = std::function<void(int message)>;

// Builds the keys and the three orders of area `area`. Subjects that begin
// with one of `noSort` lose that prefix for sorting and sort right after the
// message they answer. Also resets each message's read flag from the read
// bitmap. Pumps the prompter every 64 messages.
void BuildSortKeys(PacketTables& tables, SortKeys& keys, int area,
                   const std::vector<SortPrefix>& noSort, Prompter& prompter,
                   const PersonalHook& personal = {});

// Every area that has messages.
void BuildAllSortKeys(PacketTables& tables, SortKeys& keys, const std::vector<SortPrefix>& noSort,
                      Prompter& prompter, const PersonalHook& personal = {});

// Makes `choice` the order of every area for the list and for reading.
void ApplySortChoice(PacketTables& tables, const SortKeys& keys, SortChoice choice);

// The Windows character set's upper case of one byte.
unsigned char WindowsUpper(unsigned char c);

// True when the To field (25 bytes) is addressed to the user: the first
// userNameLength characters match, ASCII letters without regard to case.
bool IsPersonal(const PacketTables& tables, int message);

// --- Select Area -------------------------------------------------------------
// Area indexes to list: every area with `all`, else the areas with messages.
std::vector<int> ListedAreas(const PacketTables& tables, bool all);
// The next (step +1) or previous (-1) area after `area` that has messages, or
// -1 at the end.
int NextAreaWithMessages(const PacketTables& tables, int area, int step);

// --- Select Message ----------------------------------------------------------
// The column title for a sort choice: "Subject:", "From:" or "To:".
const char* ListColumnTitle(SortChoice choice);
// One row of the message list for position `position` of `area` (in the
// current order): number (6), TAB, read and replied marks, TAB, key, TAB.
std::string MessageListRow(const PacketTables& tables, const SortKeys& keys, int area, int position,
                           SortChoice choice);

}  // namespace tazlon
