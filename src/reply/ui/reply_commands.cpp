#include "reply/ui/reply_commands.h"

#include <QWidget>

#include "core/commands.h"
#include "core/profile_file.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "encode/ui/choose_file.h"
#include "folder/folder_archive.h"
#include "folder/folder_ops.h"
#include "packet/packet_session.h"
#include "reply/rep_packet.h"
#include "reply/reply_file.h"
#include "reply/reply_header.h"
#include "reply/reply_save.h"
#include "reply/send_file.h"
#include "reply/tagline.h"
#include "reply/ui/header_dialog.h"
#include "reply/ui/reply_list_dialog.h"

namespace tazlon {

namespace {
constexpr int kAnyFileFilter = 78;
constexpr int kTickMs = 1000;
}  // namespace

ReplyCommands::ReplyCommands(CommandHost& host, PacketSession& session, ReplyFile& store,
                             QObject* parent)
    : QObject(parent),
      m_host(host),
      m_session(session),
      m_store(store),
      m_outside(m_process, host.prompter()),
      m_composer(session, store, host.prompter(), *this, m_outside) {
  m_editor = new EditorWindow(host.settings(), host.prompter(), host.dialogParent());
  m_editor->runHeader = [this](HeaderMode mode) {
    HeaderForm form = m_composer.MakeHeaderForm(mode);
    return RunHeader(form);
  };
  m_editor->onEnded = [this] { CheckEditor(); };
  m_editor->openHelp = [this](int context) { m_host.OpenHelp(context); };
  m_editor->replyCodePage = [this] { return m_session.board().replyCP; };
  m_editor->board = [this] { return &m_session.board(); };
  m_editor->recordAttachment = [this](const std::filesystem::path& file) {
    AttachFile(file, m_session.workDir(), m_session.bbsId(), m_session.profile(),
               m_host.prompter());
  };
  m_composer.SetInternalEditor(m_editor);
  // "Save your replies": each new reply also goes into the folder "reply".
  m_composer.onNewReplyStored = [this](const StoredReply& record) {
    const Settings& s = m_host.settings();
    if (!s.saveReply) return;
    std::string bytes(record.header.bytes.data(), kQwkBlockSize);
    bytes += record.text;
    const std::string area = m_session.packetOpen()
                                 ? AreaNameOf(m_session.tables(), record.header.Conference())
                                 : std::string();
    folder::ArchiveReply(folder::FolderSaveDir(s.dirSave), bytes, m_session.bbsId(), "", area,
                         m_host.prompter());
  };
  m_process.onFinished = [this] { CheckEditor(); };
  // The editor's end is watched once a second, as every outside program is.
  m_tick.setInterval(kTickMs);
  connect(&m_tick, &QTimer::timeout, this, &ReplyCommands::CheckEditor);
}

ReplyCommands::~ReplyCommands() {
  if (m_list) delete m_list.data();
  if (m_editor) delete m_editor.data();
}

ReplyListDialog* ReplyCommands::replyList() const {
  return m_list;
}

void ReplyCommands::Register(CommandRegistry& registry) {
  auto idle = [this] { return !m_composer.busy(); };
  registry.Register(cmd::kReplyQuote, {[this](int) { StartReply(ComposeKind::ReplyQuote); }, idle});
  registry.Register(cmd::kReplyNoQuote,
                    {[this](int) { StartReply(ComposeKind::ReplyNoQuote); }, idle});
  registry.Register(cmd::kEnterMsg, {[this](int) { StartReply(ComposeKind::NewMessage); }, idle});
  registry.Register(cmd::kListReplies,
                    {[this](int) { OpenReplyList(); },
                     [this] { return !m_composer.busy() && m_session.replyCount() > 0; }});
  registry.Register(cmd::kEditReply,
                    {[this](int param) { EditCurrentReply(param == cmd::kEditForwarded); }, idle});
  registry.Register(cmd::kEditorDone, {[this](int) { EditorDone(); }, {}});
  registry.Register(cmd::kTaglines, {[this](int) { Taglines(); }, {}});
  for (int c : {cmd::kSendText, cmd::kSendUu, cmd::kSendXx}) {
    registry.Register(c, {[this, c](int) { SendFile(c); }, idle});
  }
  registry.Register(cmd::kSendAttached, {[this](int) { AttachFileReply(); }, idle});
}

// --- Composing -----------------------------------------------------------------------

void ReplyCommands::StartReply(ComposeKind kind) {
  SyncReplyStore(m_store, m_session);
  m_host.SetHelpContext(help::kMenuBase + 4);
  if (m_composer.Start(kind)) m_tick.start();
}

void ReplyCommands::EditCurrentReply(bool forwarded) {
  SyncReplyStore(m_store, m_session);
  const int index = m_store.current();
  ShowReply(index);
  if (m_composer.EditReply(index, forwarded)) m_tick.start();
}

void ReplyCommands::CheckEditor() {
  if (m_composer.Tick()) {
    m_tick.stop();
    m_host.PostCommand(cmd::kEditorDone);
  }
}

void ReplyCommands::EditorDone() {
  m_tick.stop();
  if (m_composer.Finish() && m_editor) m_editor->ReplyStored();
  m_host.UpdateMenus();
}

bool ReplyCommands::RunHeader(HeaderForm& form) {
  HeaderDialog d(form, m_host.dialogParent());
  d.chooseTagline = [this] { return ChooseTagline(); };
  connect(&d, &HeaderDialog::helpRequested, this, [this](int c) { m_host.OpenHelp(c); });
  return d.exec() == QDialog::Accepted;
}

void ReplyCommands::ComposeStateChanged() {
  // The internal editor takes the reply list's place while it is open; the
  // list comes back when the editor closes.
  const bool internal = m_composer.busy() && m_host.settings().useEditor && m_editor;
  if (internal && m_list && m_list->isVisible()) {
    m_list->hide();
    m_listHidden = true;
  } else if (!m_composer.busy() && m_listHidden) {
    m_listHidden = false;
    if (m_list && m_store.count() > 0) m_list->show();
  }
  m_host.UpdateMenus();
}

void ReplyCommands::ReplyStored() {
  RepliesChanged();
  if (m_list && m_store.count() > 0) {
    m_store.SetCurrent(m_store.count() - 1);
    m_list->Refill();
    ShowReply(m_store.current());
  }
}

void ReplyCommands::ReplyDeleted() {
  RepliesChanged();
  if (!m_list) return;
  if (m_store.count() == 0) {
    m_list->close();
    return;
  }
  m_list->Refill();
  ShowReply(m_store.current());
}

int ReplyCommands::ViewColumns() {
  return viewColumns ? viewColumns() : 80;
}

void ReplyCommands::RepliesChanged() {
  m_session.SetReplyCount(m_store.count());
  m_session.SetRepliesChanged();
  m_host.UpdateMenus();
}

void ReplyCommands::ShowReply(int index) {
  if (index < 0 || index >= m_store.count()) return;
  m_store.SetCurrent(index);
  if (onShowReply) onShowReply(index);
}

// --- Taglines ----------------------------------------------------------------------------

std::optional<std::pair<int, std::string>> ReplyCommands::ChooseTagline() {
  const int cp = m_session.board().replyCP;
  TaglineEditor editor(ProfileFile(TagFilePath(m_session.board())), cp,
                       m_composer.reply().tagNumber);
  m_host.SetHelpContext(help::kTaglines);
  TaglineDialog d(editor, m_host.prompter(), m_host.dialogParent());
  connect(&d, &TaglineDialog::helpRequested, this, [this](int c) { m_host.OpenHelp(c); });
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  const ProfileFile tags(TagFilePath(m_session.board()));
  return std::make_pair(d.chosen(), ReadTagline(tags, d.chosen(), cp));
}

void ReplyCommands::Taglines() {
  ChooseTagline();
}

// --- Reply list ------------------------------------------------------------------------------

void ReplyCommands::OpenReplyList() {
  if (m_list) {
    m_list->raise();
    return;
  }
  SyncReplyStore(m_store, m_session);
  if (m_store.count() == 0) return;
  m_host.SetHelpContext(help::kReplyList);
  auto* list = new ReplyListDialog(m_store, m_host.dialogParent());
  m_list = list;
  const Settings& s = m_host.settings();
  if (s.srPos) list->move(s.srPos->x, s.srPos->y);
  list->onSelect = [this](int i) { ShowReply(i); };
  list->onEdit = [this] { m_host.PostCommand(cmd::kEditReply); };
  list->onDelete = [this] { DeleteCurrentReply(); };
  list->onCopy = [this] { CopyCurrentReply(); };
  list->onSave = [this] { SaveCurrentReply(); };
  list->onMoved = [this](int x, int y) {
    ProfileFile global = GlobalIni();
    std::optional<IntPair>& remembered = m_host.settings().srPos;
    if (!remembered) remembered.emplace(IntPair{-1, -1});
    SavePosition(global, "SRPos", x + 1, y + 1, 0, *remembered);
  };
  connect(list, &QObject::destroyed, this, [this] {
    m_host.UpdateMenus();
    if (onShowCurrent) onShowCurrent();
  });
  list->show();
  ShowReply(m_store.current());
}

void ReplyCommands::DeleteCurrentReply() {
  const int index = m_store.current();
  if (index < 0 || index >= m_store.count()) return;
  const std::string entry = m_store.entry(index);
  const std::size_t tab = entry.find('\t');
  const std::string to = entry.substr(0, std::min<std::size_t>(tab, 25));
  const std::string subject = tab == std::string::npos ? std::string() : entry.substr(tab + 1, 24);
  const std::string question = "To: " + to + "\nSubj: " + subject + "\nDelete?";
  if (m_host.prompter().Ask(question, Buttons::YesNo, 2) != Answer::Yes) return;
  if (!m_store.DeleteReply(index, &m_session.profile())) return;
  RepliesChanged();
  if (m_store.count() == 0) {
    if (m_list) m_list->close();
    return;
  }
  if (m_list) m_list->Refill();
  ShowReply(m_store.current());
}

void ReplyCommands::CopyCurrentReply() {
  const int index = m_store.current();
  if (index < 0 || index >= m_store.count()) return;
  const BoardProfile& board = m_session.board();
  std::uint16_t conference = 0;
  bool isPrivate = false;
  if (const auto read = m_store.ReadReply(index)) {
    conference = read->header.Conference();
    isPrivate = read->header.Status() == '*';
  }
  m_host.SetHelpContext(help::kForward);
  CopyTarget target;
  if (chooseCopy) {
    const std::optional<CopyChoice> choice = chooseCopy(conference, isPrivate);
    if (!choice) return;
    target.name = choice->name;
    target.conference = choice->conference;
  } else {
    CopyReplyDialog d(board.users, m_composer.AreaNames(), m_composer.AreaOfConference(conference),
                      m_host.dialogParent());
    if (d.exec() != QDialog::Accepted) return;
    target.name = d.name();
    target.conference = m_composer.ConferenceOf(d.area());
  }
  target.toText = board.to;
  const std::string fline = m_host.settings().fline;
  const int cp = board.replyCP;
  target.regreet = [fline, name = target.name, cp](std::string& text) {
    RegreetText(text, fline, name, cp);
  };
  if (!m_store.CopyReply(index, target)) return;
  RepliesChanged();
  if (m_list) m_list->Refill();
  ShowReply(m_store.current());
}

void ReplyCommands::SaveCurrentReply() {
  const int index = m_store.current();
  if (index < 0 || index >= m_store.count()) return;
  const Settings& s = m_host.settings();
  SaveReplyPlace place;
  place.dirSave = s.dirSave;
  place.saveMsg = s.saveMsg;
  place.bbsId = m_session.bbsId();
  place.bbsName = m_session.packetOpen() ? m_session.tables().facts.bbsName : std::string();
  place.codePage = m_session.board().replyCP;
  place.dateOrder = s.iDate;
  place.dateSeparator = s.sDate;
  if (const auto read = m_store.ReadReply(index)) {
    const int area = m_composer.AreaOfConference(read->header.Conference());
    const std::vector<std::string> areas = m_composer.AreaNames();
    if (area >= 0 && static_cast<std::size_t>(area) < areas.size()) place.areaName = areas[area];
  }
  SaveReplyText(m_store, index, place, m_host.prompter());
}

// --- Send File ----------------------------------------------------------------------------

void ReplyCommands::SendFile(int command) {
  SyncReplyStore(m_store, m_session);
  m_host.SetHelpContext(help::kSendFile);
  const Settings& s = m_host.settings();
  const bool encoded = command != cmd::kSendText;
  if (!m_composer.AskFileHeader(encoded || s.defPriv != 0)) return;
  const std::optional<std::filesystem::path> file =
      ChooseFile(m_host.dialogParent(), s.dirSave, kAnyFileFilter);
  if (!file) return;
  SendJob job;
  job.file = *file;
  if (command == cmd::kSendUu) job.alphabet = Alphabet::Uu;
  if (command == cmd::kSendXx) job.alphabet = Alphabet::Xx;
  job.reply.subject = m_composer.reply().subject;
  job.reply.addresseeLine = m_composer.AddresseeLineOfReply();
  job.reply.isPrivate = m_composer.reply().isPrivate;
  job.base = m_composer.HeaderOfReply();
  job.replyCodePage = m_session.board().replyCP;
  job.maxLine = s.maxLine;
  job.workDir = m_session.workDir();
  if (SendFileAsReplies(job, m_store, m_host.prompter()) > 0) ReplyStored();
}

void ReplyCommands::AttachFileReply() {
  SyncReplyStore(m_store, m_session);
  m_host.SetHelpContext(help::kSendFile);
  const Settings& s = m_host.settings();
  if (!m_composer.AskFileHeader(true)) return;
  const std::optional<std::filesystem::path> file =
      ChooseFile(m_host.dialogParent(), s.dirSave, kAnyFileFilter);
  if (!file) return;
  const std::optional<std::string> marker = AttachFile(
      *file, m_session.workDir(), m_session.bbsId(), m_session.profile(), m_host.prompter());
  if (!marker) return;
  const std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  const StoredReply record = PadToBlock(AttachedReplyText(*marker), m_composer.HeaderOfReply(),
                                        m_session.board().replyCP, when);
  if (m_store.AppendReply(record)) ReplyStored();
}

}  // namespace tazlon
