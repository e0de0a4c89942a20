#include "view/ui/view_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <fstream>

#include "core/codepage.h"
#include "core/commands.h"
#include "core/paths.h"
#include "core/profile_file.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "core/ui/qt_text.h"
#include "packet/packet_session.h"
#include "view/ui/message_display.h"
#include "view/ui/message_view.h"

namespace tazlon {
namespace fs = std::filesystem;

std::string ClipFileBytes(std::string_view text) {
  // A Windows clipboard file with one CF_TEXT item: file id 50000, one entry
  // (format, length, offset 93, 79-byte name), then the text.
  std::string out;
  auto put16 = [&out](unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(50000);
  put16(1);
  put16(1);  // CF_TEXT
  put32(static_cast<std::uint32_t>(text.size()));
  put32(kClipFileHeaderSize);
  out.append(79, '\0');
  out.append(text);
  return out;
}

ViewCommands::ViewCommands(CommandHost& host, MessageView& view, MessageDisplay& display,
                           PacketSession& session, QObject* parent)
    : QObject(parent), m_host(host), m_view(view), m_display(display), m_session(session) {}

void ViewCommands::Register(CommandRegistry& registry) {
  using namespace cmd;
  auto add = [&registry](int command, std::function<void(int)> run) {
    registry.Register(command, {std::move(run), {}});
  };
  add(kMarkText, [this](int) { m_view.setMarkingMode(true); });
  add(kCopy, [this](int) { CopyToClipboard(ClipKind::CopyMarked); });
  add(kAppend, [this](int) { CopyToClipboard(ClipKind::AppendMarked); });
  add(kSaveTagline, [this](int) { CopyToClipboard(ClipKind::MarkedAsTagline); });
  add(kCopyAll, [this](int) { CopyToClipboard(ClipKind::CopyMessage); });
  add(kAppendAll, [this](int) { CopyToClipboard(ClipKind::AppendMessage); });
  add(kSaveClipText, [this](int) { SaveClipboard(false); });
  add(kSaveClipClp, [this](int) { SaveClipboard(true); });
  for (int c : {kTop, kBottom, kPageUp, kPageDown, kLineUp, kLineDown})
    add(c, [this, c](int) { m_view.runScrollCommand(c); });
}

fs::path ViewCommands::TagFilePath() {
  return ProgramDir() / "TAZLON.TAG";
}

void ViewCommands::CopyToClipboard(ClipKind kind) {
  MessageSource source;
  source.bbsName = m_session.tables().facts.bbsName;
  source.bbsId = m_session.bbsId();
  // A folder message came from the board its record names.
  if (m_display.fromArchive() && !m_display.archivedBoard().empty())
    source = {{}, m_display.archivedBoard()};
  ProfileFile tags(TagFilePath());
  const ClipboardAction done =
      m_view.copyToClipboard(kind, m_display.fields(), source, m_session.tables().codePage, &tags);
  if (done.readerText) m_readerClipboard = true;
}

void ViewCommands::SaveClipboard(bool clpFile) {
  if (!m_readerClipboard) return;
  const std::vector<std::string> parts = LoadFilter(clpFile ? 70 : 75);
  QStringList filters;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
    filters << FromWindows(parts[i]) + QStringLiteral(" (") + FromWindows(parts[i + 1]) +
                   QLatin1Char(')');
  QFileDialog d(m_host.dialogParent(), tr("Save Clipboard"),
                QString::fromStdString(m_host.settings().dirSave));
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setNameFilters(filters);
  d.setDefaultSuffix(clpFile ? QStringLiteral("CLP") : QStringLiteral("TXT"));
  d.setOption(QFileDialog::DontUseNativeDialog);
  if (!clpFile) d.setOption(QFileDialog::DontConfirmOverwrite);  // the text is appended
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return;
  const std::string path = d.selectedFiles().first().toStdString();
  std::string text = ToWindows(QApplication::clipboard()->text());
  std::ofstream out;
  if (clpFile) {
    out.open(path, std::ios::binary | std::ios::trunc);
    text = ClipFileBytes(text);
  } else {
    ToPacketCharset(text, m_session.tables().codePage);
    out.open(path, std::ios::binary | std::ios::app);
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    m_host.prompter().ErrorBoxPath("Opening File:\n ", std::filesystem::path(path));
    return;
  }
  QApplication::clipboard()->clear();
  m_readerClipboard = false;
}

}  // namespace tazlon
