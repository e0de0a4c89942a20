#include "packet/ui/packet_commands.h"

#include "core/commands.h"
#include "core/settings.h"
#include "core/ui/qt_text.h"
#include "packet/packet_session.h"
#include "packet/ui/packet_dialogs.h"
#include "packet/ui/select_dialogs.h"

namespace tazlon {

PacketCommands::PacketCommands(CommandHost& host, PacketSession& session, SessionView& view,
                               QObject* parent)
    : QObject(parent), m_host(host), m_session(session), m_view(view) {}

void PacketCommands::Register(CommandRegistry& registry) {
  using namespace cmd;
  auto add = [&registry](int command, std::function<void(int)> run) {
    registry.Register(command, {std::move(run), {}});
  };
  PacketSession& s = m_session;

  add(kOpen, [this](int) { ChoosePacket(kOpen); });
  add(kDelete, [this](int) { ChoosePacket(kDelete); });
  add(kRename, [this](int) { ChoosePacket(kRename); });
  add(kOpenPath, [&s](int) { s.Open(s.packetPath()); });
  add(kClose, [&s](int param) { s.Close(param == 1); });
  add(kSaveNewfiles, [&s](int) {
    s.SaveNewFiles();
    if (s.shownMessage() >= 0) s.ShowCurrent();
  });
  for (int c = kLruFirst; c <= kLruLast; ++c) {
    const auto i = static_cast<std::size_t>(c - kLruFirst);
    add(c, [this, i](int) {
      const auto& lru = m_host.settings().lru;
      if (i < lru.size()) m_session.Open(lru[i]);
    });
  }

  add(kSelectMsg, [this](int) { OpenMessageList(); });
  add(kSelectArea, [this](int) {
    if (m_view.SelectArea()) m_session.ShowCurrent();
  });
  add(kNext, [&s](int param) { s.Next(param == 2); });
  add(kPrev, [&s](int) { s.Previous(); });

  add(kNewfiles, [this](int) { m_view.ShowNewFiles(); });
  for (int c = kViewFileFirst; c <= kViewFileLast; ++c) {
    add(c, [this, c](int) {
      for (const auto& item : m_session.tables().viewMenu)
        if (item.command == c) m_host.ShowTextFile(item.path);
    });
  }

  add(kDirectories, [this](int) { Directories(); });
  add(kMake, [&s](int) { s.Make(); });
  add(kInfo, [this](int) {
    InfoDialog d(m_session, m_host.dialogParent());
    d.exec();
  });
  // The outside unpacker and packer have ended (92 belongs to the editor).
  for (int c = kCompleteFirst; c <= kCompleteLast; ++c) {
    if (c != kEditorDone) add(c, [&s, c](int) { s.Complete(c); });
  }
}

void PacketCommands::ChoosePacket(int command) {
  const bool open = command == cmd::kOpen;
  const QString title = open                      ? tr("Open QWK")
                        : command == cmd::kDelete ? tr("Delete File")
                                                  : tr("Rename File");
  const Settings& settings = m_host.settings();
  PacketFileDialog d(title, open ? 76 : 73, QString::fromStdString(settings.dirDn), settings.iDate,
                     FromWindows(settings.sDate), m_host.dialogParent());
  if (d.exec() != QDialog::Accepted) return;
  const std::string path = d.path().toStdString();
  if (open) {
    m_session.Open(path);
  } else if (command == cmd::kDelete) {
    m_session.DeleteFile(path);
  } else {
    m_session.RenameFile(path);
  }
}

void PacketCommands::OpenMessageList() {
  if (m_messageList) {
    m_messageList->raise();
    return;
  }
  m_messageList = new SelectMessageDialog(m_session, m_host.dialogParent());
  connect(m_messageList, &SelectMessageDialog::helpRequested, this,
          [this](int context) { m_host.OpenHelp(context); });
  connect(m_messageList, &SelectMessageDialog::closed, this, [this] {
    m_messageList = nullptr;
    m_host.UpdateMenus();
  });
  m_messageList->show();
}

void PacketCommands::Directories() {
  ProfileFile global = GlobalIni();
  DirectoriesDialog d(m_host.settings(), global, m_host.dialogParent());
  d.writeFailed = [this](const std::filesystem::path& path) {
    m_host.prompter().ErrorBoxPath("Writing File:\n ", path);
  };
  connect(&d, &DirectoriesDialog::helpRequested, this,
          [this](int context) { m_host.OpenHelp(context); });
  d.exec();
}

}  // namespace tazlon
