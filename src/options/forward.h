// Where replies written from the Set menu and the forward command go: the
// areas a reply can be addressed to, and the forwarded message as a reply.
//
// A forwarded message keeps the shown message's text as it stands in the
// packet, below its header lines and a rule; it gets the new addressee, the
// chosen area and no reference.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/prompter.h"
#include "packet/packet_session.h"
#include "reply/reply_file.h"
#include "reply/reply_header.h"
#include "view/header_fields.h"

namespace tazlon {

// The areas of the open packet (or of the board's profile without one), as
// a reply's area list shows them: names of up to 15 characters in the
// display set, "- none -" last (conference 0).
struct ReplyAreas {
  std::vector<std::string> names;
  std::vector<std::uint16_t> conferences;  // one for each name
  // The index of `conference`; 0 when no area has it.
  int IndexOf(std::uint16_t conference) const;
  std::uint16_t ConferenceAt(int index) const;
};
ReplyAreas AreasOfSession(PacketSession& session);

// The user's name on the current board, display set.
std::string UserNameOfSession(PacketSession& session);

struct ForwardJob {
  HeaderFields shown;       // the shown message's fields (display set)
  std::string messageText;  // its text as it stands in the packet
  std::string addressee;    // display set, up to 63 characters
  std::string toPrefix;     // the board's address prefix ("~" already spaces)
  std::string userName;     // display set
  std::uint16_t conference = 0;
  bool isPrivate = true;
  int replyCodePage = 2;
};

// The record of the forwarded message: ForwardText with the addressee, the
// shown subject, the chosen area and private flag, no reference.
StoredReply ForwardReply(const ForwardJob& job, const std::tm& when);

// Stores it: refused with "Maximum replies exceeded (256)" before anything
// is written when the store is full. False when nothing was stored.
bool StoreForward(ReplyFile& store, const ForwardJob& job, const std::tm& when, Prompter& prompter);

}  // namespace tazlon
