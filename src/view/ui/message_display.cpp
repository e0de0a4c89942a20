#include "view/ui/message_display.h"

#include <QApplication>
#include <fstream>

#include "core/codepage.h"
#include "core/limits.h"
#include "core/prompter.h"
#include "packet/packet_tables.h"
#include "view/ui/header_panel.h"
#include "view/ui/message_view.h"

namespace tazlon {

namespace {

// The area's whole name, padded to the 14 characters a short one had; "* unknow *"
// as it is.
std::string ShownAreaName(const PacketTables& t, std::uint16_t conference) {
  std::string name = AreaLongNameOf(t, conference);
  if (name != kUnknownAreaName && name.size() < kHeaderAreaWidth)
    name.resize(kHeaderAreaWidth, ' ');
  return name;
}

}  // namespace

HeaderFields DecodeHeader(const QwkHeader& h, std::uint8_t flags, const DisplayOptions& opt) {
  HeaderFields f;
  f.subject = PacketToWindows(h.Subject(), opt.packetCodePage);
  f.from = PacketToWindows(h.From(), opt.packetCodePage);
  f.to = PacketToWindows(h.To(), opt.packetCodePage);
  // The fixed fields may hold string ends: they show as blanks.
  for (std::string* s : {&f.subject, &f.from, &f.to}) {
    for (char& c : *s) {
      if (c == '\0') c = ' ';
    }
  }
  f.dateTime =
      DisplayDate(h.Date(), opt.dateOrder, opt.dateSeparator) + " " + std::string(h.Time());
  f.status = StatusLabelWithMarks(StatusLabel(h.Status()), flags);
  f.privateMessage = IsPrivateStatus(h.Status());
  return f;
}

bool MessageDisplay::ShowMessage(PacketTables& t, int area, int position,
                                 const DisplayOptions& opt) {
  const bool direct = area < 0;
  const int index = direct ? -1 - area : MessageAt(t, area, position);
  if (index < 0 || index >= t.MessageCount()) return false;
  BitmapSet(t.readBitmap, index);
  MessageEntry& entry = t.messages[index];
  const std::uint8_t flags = entry.flags;
  m_fromArchive = false;
  m_archivedBoard.clear();

  QwkHeader header;
  std::string text;
  // A UTF-8 message keeps its letters on the screen.
  if (FetchMessage(t, index, header, text, true) < 0) return false;
  const bool utf8 = IsUtf8Message(t, index);
  const std::uint16_t conference = header.Conference() & t.conferenceMask;
  m_header = header;
  m_fields = DecodeHeader(header, flags, opt);
  // The long forms of a current board, and the area's whole name.
  const MessageNames names = NamesOf(t, index, header);
  // Padded to the header's 25 characters as before; longer ones whole.
  auto windows = [&](const std::string& name) {
    std::string s = NameToWindows(name, names.utf8, opt.packetCodePage);
    for (char& c : s) {
      if (c == '\0') c = ' ';
    }
    if (s.size() < kHeaderNameWidth) s.resize(kHeaderNameWidth, ' ');
    return s;
  };
  m_fields.from = windows(names.from);
  m_fields.to = windows(names.to);
  m_fields.subject = windows(names.subject);
  m_fields.fromUtf8 = NameToUtf8(names.from, names.utf8, opt.packetCodePage);
  m_fields.toUtf8 = NameToUtf8(names.to, names.utf8, opt.packetCodePage);
  m_fields.subjectUtf8 = NameToUtf8(names.subject, names.utf8, opt.packetCodePage);
  m_fields.area = ShownAreaName(t, conference);
  if (direct) {
    m_fields.number = std::string(kBlankNumberField);
  } else {
    m_fields.number = PacketNumberField(header.Number(), position + 1, t.areas[area].count);
  }
  entry.flags = static_cast<std::uint8_t>(flags | kMessageRead);
  m_messageIndex = index;

  // The keyword match was found in the message as the packet holds it: QWKE
  // lines left out of the text move it.
  const MessageExtra* extra = ExtraOf(t, index);
  const long skipped = extra ? static_cast<long>(extra->skip) : 0;
  long highlight =
      entry.keywordOffset ? static_cast<long>(entry.keywordOffset) - 128 - skipped : -1;
  if (highlight < 0 || (extra && extra->poll >= 0)) highlight = -1;
  m_view.showText(std::move(text), highlight, entry.keywordLength, utf8);
  Finish();

  if (opt.beep && m_view.model().layout().sound == SoundPart::None &&
      IsPersonal(header.To(), opt.userName, opt.userNameLength)) {
    if (onBeep) {
      onBeep();
    } else {
      QApplication::beep();
    }
  }
  return true;
}

int MessageDisplay::ShowReply(const std::filesystem::path& replyFile, std::uint32_t offset,
                              int index, int count, const PacketTables* tables,
                              const DisplayOptions& opt, Prompter& prompter) {
  std::ifstream f(replyFile, std::ios::binary);
  char head[kQwkBlockSize];
  if (!f || !f.seekg(offset) || !f.read(head, sizeof head)) {
    prompter.ErrorBoxPath("Reading File:\n", replyFile);
    return -1;
  }
  const QwkHeader header = QwkHeader::FromBytes(head);
  const std::int32_t blocks = header.BlockCount();
  std::size_t want = blocks > 1 ? static_cast<std::size_t>(blocks - 1) * kQwkBlockSize : 0;
  if (want > kTextBufferSize - 114) want = kTextBufferSize;  // above 43904: the whole buffer
  std::string text(want, '\0');
  f.read(text.data(), static_cast<std::streamsize>(want));
  text.resize(static_cast<std::size_t>(f.gcount()));
  if (const auto end = text.find('\0'); end != std::string::npos) text.resize(end);

  m_fromArchive = false;
  m_archivedBoard.clear();
  m_header = header;
  m_fields = DecodeHeader(header, 0, opt);
  m_fields.number = ReplyNumberField(index + 1, count);
  int area = tables ? tables->AreaCount() : 0;
  if (tables) {
    for (int a = 0; a + 1 < tables->AreaCount(); ++a) {
      if (tables->areas[a].conference == header.Conference()) {
        area = a;
        break;
      }
    }
    m_fields.area = ShownAreaName(*tables, header.Conference());
  }
  m_messageIndex = -1;
  m_view.showText(std::move(text));
  Finish();
  return area;
}

void MessageDisplay::ShowArchived(const QwkHeader& header, std::string text,
                                  std::string_view sourceText, std::uint8_t flags,
                                  long highlightOffset, int highlightLength,
                                  const DisplayOptions& opt, bool utf8, std::string_view board) {
  m_fromArchive = true;
  m_archivedBoard = std::string(board);
  m_header = header;
  m_fields = DecodeHeader(header, flags, opt);
  if (utf8) {
    // The names by their letters; a letter the field cut short is left out.
    auto set = [&](std::size_t offset, std::string& windows, std::string& letters) {
      std::string name = header.FieldTrimmed(offset, qwk::kNameWidth);
      letters = NameToUtf8(name, true, opt.packetCodePage);
      windows = NameToWindows(name, true, opt.packetCodePage);
      if (windows.size() < kHeaderNameWidth) windows.resize(kHeaderNameWidth, ' ');
    };
    set(qwk::kFromOffset, m_fields.from, m_fields.fromUtf8);
    set(qwk::kToOffset, m_fields.to, m_fields.toUtf8);
    set(qwk::kSubjectOffset, m_fields.subject, m_fields.subjectUtf8);
  }
  m_fields.archived = true;
  m_fields.area = std::string(sourceText.substr(0, kHeaderArchiveSourceWidth));
  m_fields.number = ArchivedNumberField(header.Number());
  m_messageIndex = -1;
  m_view.showText(std::move(text), highlightOffset, highlightLength, utf8);
  Finish();
}

void MessageDisplay::Finish() {
  m_shown = true;
  m_fields.lines = m_view.lineCountText();
  m_panel.setFields(m_fields);
  const TextLayout& layout = m_view.model().layout();
  if (layout.sound != SoundPart::None && onSoundPart) {
    onSoundPart(layout.sound, m_view.model().text(), layout.soundOffset);
  }
}

void MessageDisplay::Clear() {
  m_shown = false;
  m_fromArchive = false;
  m_archivedBoard.clear();
  m_messageIndex = -1;
  m_fields = HeaderFields{};
  m_panel.clearFields();
  m_view.clearText();
}

std::string MessageDisplay::ForwardText(std::string_view addressee, std::string_view toPrefix,
                                        int codePage, std::string* newTo) const {
  const MessageViewModel& model = m_view.model();
  // A forward goes out in the board's code page, whatever the message was.
  const std::string text =
      model.layout().utf8 ? TextToCodePage(model.text(), true, codePage) : model.text();
  return tazlon::ForwardText(m_fields, text, addressee, toPrefix, codePage, newTo);
}

}  // namespace tazlon
