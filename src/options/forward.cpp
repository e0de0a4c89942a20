/*
 * Lists the areas a reply can go to, and turns the shown message into a reply record for a new
 * addressee. AreasOfSession reads the open packet's tables, or the board's profile when none is
 * open, and converts names with that source's code page. StoreForward checks for room, has
 * ForwardReply build the record and hands it to the store.
 */
#include "options/forward.h"

#include "core/codepage.h"
#include "core/limits.h"
#include "reply/compose.h"

namespace tazlon {

namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string Cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

}  // namespace

int ReplyAreas::IndexOf(std::uint16_t conference) const {
  // Stops before the last entry, "- none -", so conference 0 either matches a real area or falls
  // through to index 0.
  for (std::size_t i = 0; i + 1 < conferences.size(); ++i)
    if (conferences[i] == conference) return static_cast<int>(i);
  return 0;
}

std::uint16_t ReplyAreas::ConferenceAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= conferences.size()) return 0;
  return conferences[static_cast<std::size_t>(index)];
}

ReplyAreas AreasOfSession(PacketSession& session) {
  ReplyAreas out;
  if (session.packetOpen()) {
    const PacketTables& t = session.tables();
    // The table's last entry is not taken over; the "- none -" pushed below ends the list instead.
    for (int i = 0; i + 1 < t.AreaCount(); ++i) {
      const auto& area = t.areas[static_cast<std::size_t>(i)];
      out.names.push_back(Cut(PacketToWindows(area.name, t.codePage), kAreaNameWidth));
      out.conferences.push_back(area.conference);
    }
  } else {
    PacketSession& s = session;
    for (const BoardArea& a : s.board().areas) {
      const std::string name = TrimRight(a.name);
      // Blank names are skipped before either push, which keeps both vectors the same length.
      if (name.empty()) continue;
      out.names.push_back(Cut(PacketToWindows(name, s.board().replyCP), kAreaNameWidth));
      out.conferences.push_back(static_cast<std::uint16_t>(a.conference));
    }
  }
  out.names.push_back(kNoArea);
  out.conferences.push_back(0);
  return out;
}

std::string UserNameOfSession(PacketSession& session) {
  PacketSession& s = session;
  if (s.packetOpen()) return PacketToWindows(s.tables().facts.userName, s.tables().codePage);
  return PacketToWindows(s.board().name, s.board().replyCP);
}

StoredReply ForwardReply(const ForwardJob& job, const std::tm& when) {
  // Filled by ForwardText, so that call has to come before the header is built.
  std::string newTo;
  std::string text = ForwardText(job.shown, job.messageText, job.addressee, job.toPrefix,
                                 job.replyCodePage, &newTo);
  // The packet pads its last block with blanks; the reply ends at its text.
  text = TrimRight(std::move(text));
  const char e3 = static_cast<char>(kPacketLineEnd);
  if (text.empty() || text.back() != e3) {
    // Cutting to one below the buffer size leaves room for the line end: the text then fills
    // exactly kTextBufferSize bytes.
    if (text.size() >= kTextBufferSize) text.resize(kTextBufferSize - 1);
    text += e3;
  }
  ReplyHeader h;
  h.to = newTo;
  h.from = job.userName;
  h.subject = job.shown.subject;
  h.isPrivate = job.isPrivate;
  h.conference = job.conference;
  return PadToBlock(std::move(text), h, job.replyCodePage, when);
}

bool StoreForward(ReplyFile& store, const ForwardJob& job, const std::tm& when,
                  Prompter& prompter) {
  if (store.full()) {
    prompter.ErrorBox("Maximum replies exceeded (256)");
    return false;
  }
  return store.AppendReply(ForwardReply(job, when));
}

}  // namespace tazlon
