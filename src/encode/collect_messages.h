// Decoding a file sent over consecutive messages of the current area.
//
// Starting at the shown message, the messages are appended (0xE3 line ends
// turned into CR LF) to "tmp.xxe" in the attachment directory, which is then
// decoded. Parts sent by this reader carry " 002/003 " in subject characters
// 16 to 24: their numbers must follow one another from 1. Other encoded text
// is collected message by message, the user saying which to include.
#pragma once

#include <filesystem>
#include <string>

#include "core/codepage.h"
#include "encode/decode_file.h"
#include "packet/packet_tables.h"

namespace tazlon {

class Prompter;

inline constexpr const char* kCollectFileName = "tmp.xxe";

// One message as the collector needs it.
struct CollectedMessage {
  std::string number;        // the message number, as shown
  std::string subject;       // the 25-character subject field, as in the header
  std::string shownSubject;  // the subject in the Windows character set, trimmed
  std::string text;          // the text, 0xE3 line ends
};

// The messages of the current area in display order.
class AreaMessages {
 public:
  virtual ~AreaMessages() = default;
  // The message at `position`; false beyond the end of the area.
  virtual bool MessageAt(int position, CollectedMessage& message) = 0;
  // The code page the texts are in (the name of the decoded file too).
  virtual int codePage() const { return kCp437; }
};

// The current area of an open packet.
class PacketAreaMessages : public AreaMessages {
 public:
  PacketAreaMessages(const PacketTables& tables, int area) : m_tables(tables), m_area(area) {}
  bool MessageAt(int position, CollectedMessage& message) override;
  int codePage() const override { return m_tables.codePage; }

 private:
  const PacketTables& m_tables;
  int m_area;
};

// The part number (subject character 17) and total (character 21) of a
// subject with a part counter; 0 and 0 when it has none.
struct PartCounter {
  int part = 0;
  int total = 0;
};
PartCounter ReadPartCounter(std::string_view subject);

// Collects from the message at `shownPosition` on and decodes. Returns 1 when a
// file was created (the collected text is then deleted), else 0.
int DecodeFromMessages(AreaMessages& messages, int shownPosition,
                       const std::filesystem::path& attachDir, DecodeTargetChooser& chooser,
                       Prompter& prompter);

}  // namespace tazlon
