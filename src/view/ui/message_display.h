// Making a message current: a packet message, a stored reply or a message of
// the folder archive. Decodes its header into the panel's fields, sets its
// read mark, hands its text to the view with the keyword highlight, announces
// a personal message with a beep and reports its sound parts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "packet/qwk_header.h"
#include "view/header_fields.h"
#include "view/layout.h"

namespace tazlon {

class HeaderPanel;
class MessageView;
class Prompter;
struct PacketTables;

// What showing a message needs to know besides the packet.
struct DisplayOptions {
  int packetCodePage = 2;  // "ReplyCP"
  bool beep = true;        // "Beep"
  int dateOrder = 2;       // iDate
  std::string dateSeparator = "/";
  std::string userName;  // board code page
  int userNameLength = 0;
};

// Decodes a header into display fields (without the area): From, To and
// Subject in the Windows set, date and time, status label with the marks of
// `flags`, the private flag.
HeaderFields DecodeHeader(const QwkHeader& header, std::uint8_t flags, const DisplayOptions& opt);

class MessageDisplay {
 public:
  MessageDisplay(MessageView& view, HeaderPanel& panel) : m_view(view), m_panel(panel) {}

  // The embedded voice or music part found in a shown text (the sound code
  // decodes and plays it, and enables the Talk or Play button).
  std::function<void(SoundPart part, std::string_view text, std::size_t offset)> onSoundPart;
  // The default beep (QApplication::beep unless replaced, e.g. by a test).
  std::function<void()> onBeep;

  // Shows packet message `position` of area `area`; with area = -1 - m the
  // message index m directly (its number field blank). False when there is
  // no such message.
  bool ShowMessage(PacketTables& tables, int area, int position, const DisplayOptions& opt);

  // Shows stored reply `index` (counted from 0) of `count` from the reply file
  // at `offset`. Returns the reply's area index (the area count when no area
  // has its conference), or -1 after "Reading File:\n" with the path.
  int ShowReply(const std::filesystem::path& replyFile, std::uint32_t offset, int index, int count,
                const PacketTables* tables, const DisplayOptions& opt, Prompter& prompter);

  // Shows a message of the folder archive: its header, text, the folder's
  // source text (for the area field) and the keyword match. `utf8`: the
  // text and the header's names are UTF-8 (a current board's message; the
  // match is given in bytes).
  // `board`: the BBS id of the board the message came from (its record's).
  void ShowArchived(const QwkHeader& header, std::string text, std::string_view sourceText,
                    std::uint8_t flags, long highlightOffset, int highlightLength,
                    const DisplayOptions& opt, bool utf8 = false, std::string_view board = {});

  // Closing the packet: labels only, the logo in the view.
  void Clear();

  bool shown() const { return m_shown; }
  bool fromArchive() const { return m_fromArchive; }
  // The BBS id of the board a shown folder message came from; empty otherwise.
  const std::string& archivedBoard() const { return m_archivedBoard; }
  int messageIndex() const { return m_messageIndex; }
  const HeaderFields& fields() const { return m_fields; }
  const QwkHeader& header() const { return m_header; }

  // The text of the shown message forwarded to `addressee` (Windows set).
  std::string ForwardText(std::string_view addressee, std::string_view toPrefix, int codePage,
                          std::string* newTo = nullptr) const;

 private:
  void Finish();

  MessageView& m_view;
  HeaderPanel& m_panel;
  HeaderFields m_fields;
  QwkHeader m_header = QwkHeader::Blank();
  bool m_shown = false;
  bool m_fromArchive = false;
  std::string m_archivedBoard;
  int m_messageIndex = -1;
};

}  // namespace tazlon
