#include "support/qwk_builder.h"

#include <cstdio>

#include "support/temp_dir.h"

namespace tazlon::test {

std::uint32_t BlocksFor(std::size_t textLength) {
  return static_cast<std::uint32_t>((textLength + kQwkBlockSize - 1) / kQwkBlockSize + 1);
}

QwkHeader MakeHeader(const QwkMessageSpec& m, std::uint32_t blocks) {
  QwkHeader h = QwkHeader::Blank();
  h.SetStatus(m.status);
  h.SetField(qwk::kNumberOffset, qwk::kNumberWidth, m.number);
  h.SetField(qwk::kDateOffset, qwk::kDateWidth, m.date);
  h.SetField(qwk::kTimeOffset, qwk::kTimeWidth, m.time);
  h.SetField(qwk::kToOffset, qwk::kNameWidth, m.to);
  h.SetField(qwk::kFromOffset, qwk::kNameWidth, m.from);
  h.SetField(qwk::kSubjectOffset, qwk::kNameWidth, m.subject);
  if (m.blocksField) {
    h.SetField(qwk::kBlocksOffset, qwk::kBlocksWidth, *m.blocksField);
  } else {
    std::string count = std::to_string(blocks);
    h.SetField(
        qwk::kBlocksOffset, qwk::kBlocksWidth,
        std::string(qwk::kBlocksWidth - std::min(count.size(), qwk::kBlocksWidth), ' ') + count);
  }
  h.SetActiveFlag(m.activeFlag);
  h.SetConference(m.conference);
  return h;
}

std::string MessageBytes(const QwkMessageSpec& m) {
  const std::uint32_t blocks = BlocksFor(m.text.size());
  const QwkHeader h = MakeHeader(m, blocks);
  std::string bytes(h.bytes.data(), kQwkBlockSize);
  bytes += m.text;
  bytes.resize(static_cast<std::size_t>(blocks) * kQwkBlockSize, ' ');
  return bytes;
}

std::string QwkPacketSpec::ControlDat() const {
  std::string s;
  auto line = [&](const std::string& text) { s += text + lineEnd; };
  line(bbsName);
  line(city);
  line(phone);
  line(sysop);
  line(bbsIdLine);
  line(date);
  line(userName);
  line("");                               // menu
  line("0");                              // netmail conference
  line(std::to_string(messages.size()));  // messages
  line(std::to_string(conferences.empty() ? 0 : conferences.size() - 1));
  for (const auto& [number, name] : conferences) {
    line(std::to_string(number));
    line(name);
  }
  for (const auto& name : textFiles) line(name);
  return s;
}

std::string QwkPacketSpec::MessagesDat() const {
  if (messagesDat) return *messagesDat;
  std::string s = block0.substr(0, kQwkBlockSize);
  s.resize(kQwkBlockSize, ' ');
  for (const auto& m : messages) s += MessageBytes(m);
  return s;
}

std::string QwkPacketSpec::HeadersDat() const {
  std::string s;
  std::size_t offset = kQwkBlockSize;
  for (const auto& m : messages) {
    if (!m.headers.empty()) {
      char name[32];
      std::snprintf(name, sizeof name, "[%zx]\r\n", offset);
      s += name;
      for (const auto& [key, value] : m.headers) s += key + ": " + value + "\r\n";
      s += "\r\n";
    }
    offset += MessageBytes(m).size();
  }
  return s;
}

void QwkPacketSpec::WriteTo(const std::filesystem::path& dir) const {
  WriteFileBytes(dir / "CONTROL.DAT", ControlDat());
  WriteFileBytes(dir / "MESSAGES.DAT", MessagesDat());
  if (const std::string headers = HeadersDat(); !headers.empty() && !files.contains("HEADERS.DAT"))
    WriteFileBytes(dir / "HEADERS.DAT", headers);
  if (doorId) WriteFileBytes(dir / "DOOR.ID", *doorId);
  for (const auto& [name, bytes] : files) WriteFileBytes(dir / name, bytes);
}

}  // namespace tazlon::test
