/*
 * Carries out the folder commands and builds the two small dialogs they ask with. A command that
 * works on a chosen folder does nothing while a long run is on, lets ChooseFolder fill in
 * m_folderName and m_folderKeyword, and then passes the folder under FolderDir to the folder
 * functions, which do the work on the records. Those two members keep the last choice, so the next
 * command offers it again. Browse hands its open folder over to the browser, and while that is
 * held the commands that test OpenFolderCount stay out.
 */
#include "folder/ui/folder_commands.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/busy.h"
#include "core/commands.h"
#include "core/cp1252.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "core/ui/qt_text.h"
#include "encode/ui/choose_file.h"
#include "folder/folder_archive.h"
#include "folder/folder_browse.h"
#include "folder/folder_import.h"
#include "folder/folder_ops.h"
#include "folder/ui/browser_dialog.h"
#include "packet/packet_session.h"
#include "packet/ui/select_dialogs.h"

namespace tazlon {
namespace fs = std::filesystem;
using namespace folder;

namespace {

constexpr int kTextOpening = 61;
constexpr int kTextEmpty = 66;
constexpr int kTextDeleteAsk = 112;
constexpr int kTextSavedAsk = 115;
constexpr int kFilterExport = 75;
constexpr int kFilterSav = 143;
constexpr int kFilterRep = 144;
// Applied in three places: the entry field, the dialog's getter and ChooseFolder, which also
// covers a replaced selectFolder.
constexpr int kKeywordMax = 15;

}  // namespace

// --- Select Folder --------------------------------------------------------------

SelectFolderDialog::SelectFolderDialog(const std::vector<std::string>& folders,
                                       const std::string& current, const std::string& keyword,
                                       QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("SELFOLDER"));
  setWindowTitle(tr("Select Folder"));
  m_folders = new QComboBox(this);
  m_folders->setObjectName(QStringLiteral("folder"));
  m_folders->setEditable(true);
  for (const std::string& f : folders) {
    m_folders->addItem(QStringLiteral("[%1]").arg(QString::fromStdString(f)));
  }
  // A remembered folder that is no longer in the list falls back to the first entry.
  int selected = 0;
  if (!current.empty()) {
    const int i = m_folders->findText(QStringLiteral("[%1]").arg(QString::fromStdString(current)));
    if (i >= 0) selected = i;
  }
  // With no folders there is nothing to select, and -1 leaves the field empty for typing.
  m_folders->setCurrentIndex(folders.empty() ? -1 : selected);
  m_keyword = new QLineEdit(FromWindows(keyword), this);
  m_keyword->setObjectName(QStringLiteral("keyword"));
  m_keyword->setMaxLength(kKeywordMax);
  auto* form = new QFormLayout;
  form->addRow(tr("Folder"), m_folders);
  form->addRow(tr("Keyword"), m_keyword);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

std::string SelectFolderDialog::folderName() const {
  QString text = m_folders->currentText().trimmed();
  // The brackets come off only when the text is an entry of the list: "[mail]" picked there gives
  // "mail". A typed "[new]" that matches no entry keeps its brackets and goes on to the name check
  // in ChooseFolder.
  if (text.startsWith(u'[') && text.endsWith(u']') && m_folders->findText(text) >= 0) {
    return text.mid(1, text.size() - 2).toStdString();
  }
  // A typed name is cut to the longest folder name; a listed one above is returned whole.
  return text.left(static_cast<int>(kFolderNameMax)).toStdString();
}

std::string SelectFolderDialog::keyword() const {
  return ToWindows(m_keyword->text().left(kKeywordMax));
}

// --- Delete old messages ----------------------------------------------------------

OldDateDialog::OldDateDialog(const std::string& last, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QDATA"));
  setWindowTitle(QStringLiteral("Tazlon"));
  auto* label = new QLabel(QStringLiteral("Delete all messages \nolder than (YYMMDD)"), this);
  m_date = new QLineEdit(QString::fromStdString(last), this);
  m_date->setObjectName(QStringLiteral("date"));
  m_date->setMaxLength(6);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The pointer names the base's virtual slot, so OK still ends up in the override below, which
  // checks the date first.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(m_date);
  layout->addWidget(buttons);
}

std::string OldDateDialog::date() const {
  return m_date->text().toStdString();
}

// Closes the dialog only for a date that FolderDateValue accepts; a negative value means it is not
// one.
void OldDateDialog::accept() {
  if (FolderDateValue(date()) < 0) {
    m_date->clear();  // six digits or nothing: the dialog stays
    return;
  }
  QDialog::accept();
}

// --- Commands -----------------------------------------------------------------------

FolderCommands::FolderCommands(CommandHost& host, PacketSession& session, QObject* parent,
                               MessageDisplay* display, ReplyCommands* replies)
    : QObject(parent), m_host(host), m_session(session), m_display(display), m_replies(replies) {
  // Starts from the last accepted choice and hands the name back as entered. ChooseFolder does the
  // checking, so a caller that uses this member directly has to check the name itself.
  selectFolder = [this]() -> std::optional<FolderChoice> {
    SelectFolderDialog d(ListFolders(saveDir()), m_folderName, m_folderKeyword,
                         m_host.dialogParent());
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return FolderChoice{d.folderName(), d.keyword()};
  };
  askOldDate = [this]() -> std::optional<std::string> {
    OldDateDialog d(m_lastDate, m_host.dialogParent());
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.date();
  };
  // The settings are read at each call, so a changed start directory counts at once.
  chooseImportFile = [this](int filterId) {
    return ChooseFile(m_host.dialogParent(), m_host.settings().startDir, filterId);
  };
  chooseExportFile = [this]() -> std::optional<fs::path> {
    QFileDialog d(m_host.dialogParent(), tr("Export Archive"),
                  QString::fromStdString(m_host.settings().startDir));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(QStringLiteral("TXT"));
    QStringList filters;
    const std::vector<std::string> f = LoadFilter(kFilterExport);
    // The list alternates between a label and its pattern. Testing i + 1 drops a last label
    // without a pattern: four strings give two filters, and so do five.
    for (std::size_t i = 0; i + 1 < f.size(); i += 2) {
      filters << QStringLiteral("%1 (%2)").arg(FromWindows(f[i]), FromWindows(f[i + 1]));
    }
    d.setNameFilters(filters);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    return fs::path(d.selectedFiles().front().toStdString());
  };
  // The bool tells only whether an area was chosen; which one is read from the session afterwards,
  // as ArchiveArea does.
  selectArea = [this] {
    SelectAreaDialog d(m_session, m_host.dialogParent());
    return d.exec() == QDialog::Accepted;
  };
}

fs::path FolderCommands::saveDir() const {
  return FolderSaveDir(m_host.settings().dirSave);
}

fs::path FolderCommands::FolderDir() const {
  return saveDir() / m_folderName;
}

// The members change only after the name has passed, so Cancel or a bad name leaves the former
// choice for the next dialog. FolderDir is meaningful only after this returned true.
bool FolderCommands::ChooseFolder() {
  std::optional<FolderChoice> c = selectFolder();
  if (!c) return false;
  if (!ValidFolderName(c->name)) {
    m_host.prompter().ErrorBoxStr(kTextOpening, c->name);
    return false;
  }
  m_folderName = c->name;
  m_folderKeyword = c->keyword.substr(0, kKeywordMax);
  return true;
}

// The common end of ArchiveArea and ArchiveAll: `order` holds message indexes into the session's
// tables, in the order they are to be archived. The callers have already tested for a busy state,
// an open folder and an open packet.
void FolderCommands::ArchiveOrder(const std::vector<int>& order) {
  if (!ChooseFolder()) return;
  Prompter& p = m_host.prompter();
  auto h = FolderHandle::Open(FolderDir(), CreateMode::kAsk, p);
  if (!h) return;
  {
    // The guard ends with this block, and the folder is closed next. Both must be over before
    // UpdateMenus, since ArchivingAllowed tests for both and would still say no.
    BusyGuard busy;
    ArchiveMessages(*h, m_session.tables(), order, m_folderKeyword, p);
  }
  h->Close();
  m_host.UpdateMenus();
}

void FolderCommands::ArchiveShown() {
  if (IsBusy() || !m_session.packetOpen()) return;
  const int message = m_session.shownMessage();
  // The shown message can be none (negative) and must lie within the tables before it is used as
  // an index.
  if (message < 0 || message >= m_session.tables().MessageCount()) return;
  const MessageEntry& m = m_session.tables().messages[static_cast<std::size_t>(message)];
  // A message that already bears the archived flag is archived again only after a Yes.
  if ((m.flags & kArchivedFlag) &&
      m_host.prompter().Ask(LoadStr(kTextSavedAsk), Buttons::YesNo, 2) != Answer::Yes) {
    return;
  }
  if (OpenFolderCount() > 0) return;
  if (!ChooseFolder()) return;
  Prompter& p = m_host.prompter();
  auto h = FolderHandle::Open(FolderDir(), CreateMode::kAsk, p);
  if (!h) return;
  ArchiveMessages(*h, m_session.tables(), {message}, m_folderKeyword, p);
  h->Close();
  m_host.UpdateMenus();
}

void FolderCommands::ArchiveArea() {
  if (IsBusy() || OpenFolderCount() > 0 || !m_session.packetOpen()) return;
  // The Select Area dialog reports its choice by moving the session to that area. The user's own
  // place is therefore noted first and restored as soon as the choice has been read, before the
  // folder is asked for.
  const int area = m_session.area();
  const int position = m_session.position();
  if (!selectArea()) return;
  const int chosen = m_session.area();
  m_session.SetPosition(area, position);
  std::vector<int> order;
  // MessageAt gives a negative number past the end of the area: with three messages, i = 0, 1 and
  // 2 are collected and i = 3 ends the loop.
  for (int i = 0;; ++i) {
    const int message = MessageAt(m_session.tables(), chosen, i);
    if (message < 0) break;
    order.push_back(message);
  }
  ArchiveOrder(order);
}

void FolderCommands::ArchiveAll() {
  if (IsBusy() || OpenFolderCount() > 0 || !m_session.packetOpen()) return;
  ArchiveOrder(PacketOrder(m_session.tables()));
}

// Does not test OpenFolderCount as its neighbours do; a folder in use is found by trying to open
// it for writing.
void FolderCommands::DeleteFolder() {
  if (IsBusy() || !ChooseFolder()) return;
  Prompter& p = m_host.prompter();
  if (p.Ask(LoadStr(kTextDeleteAsk), Buttons::YesNo, 2, Icon::Question) != Answer::Yes) return;
  // Nobody may hold it: taking it for writing once tells.
  if (!FolderHandle::Open(FolderDir(), CreateMode::kNever, p)) return;
  // The handle from the test above was a temporary and is already gone, so the command's own hold
  // does not stand in the way of deleting the files.
  std::string failed;
  if (!DeleteFolderFiles(FolderDir(), &failed)) p.ErrorBoxPath("Deleting folder: ", failed);
  m_host.UpdateMenus();
}

void FolderCommands::DeleteOld() {
  if (IsBusy() || OpenFolderCount() > 0 || !ChooseFolder()) return;
  std::optional<std::string> date = askOldDate();
  // Checked again although the dialog does so too, because askOldDate can be replaced.
  if (!date || FolderDateValue(*date) < 0) return;
  m_lastDate = *date;
  Prompter& p = m_host.prompter();
  auto h = FolderHandle::Open(FolderDir(), CreateMode::kNever, p);
  if (!h) return;
  BusyGuard busy;
  // The records are collected before anything is deleted, so that the question can give their
  // number: one record asks "Delete 1 message older than ...", two ask "Delete 2 messages older
  // than ...".
  const std::vector<uint32_t> older = OlderRecords(*h, *date);
  if (older.empty()) {
    p.Notice("No message is older than " + *date + ".");
    return;
  }
  const std::string ask = "Delete " + std::to_string(older.size()) +
                          (older.size() == 1 ? " message" : " messages") + " older than " + *date +
                          " from " + m_folderName + "?";
  if (p.Ask(ask, Buttons::YesNo, 2) != Answer::Yes) return;
  DeleteRecords(*h, older, p);
}

void FolderCommands::Pack() {
  if (IsBusy() || OpenFolderCount() > 0 || !ChooseFolder()) return;
  BusyGuard busy;
  // Takes the directory and not a handle, so no folder is opened here.
  PackFolder(FolderDir(), m_host.prompter());
}

void FolderCommands::Export() {
  if (IsBusy() || OpenFolderCount() > 0 || !ChooseFolder()) return;
  Prompter& p = m_host.prompter();
  // Opened before the file is asked for, so a folder that cannot be opened ends the command
  // without a needless file dialog.
  auto h = FolderHandle::OpenRead(FolderDir(), p);
  if (!h) return;
  std::optional<fs::path> file = chooseExportFile();
  if (!file) return;
  BusyGuard busy;
  int key = m_host.settings().bKey;
  // The key comes from the settings and may be out of range; valid ones run from 0 to
  // kFolderKeyCount - 1.
  if (key < 0 || key >= kFolderKeyCount) key = kFieldKeyword;
  ExportFolder(*h, *file, key, p);
}

// `sav` picks both the file filter and the importer. File, board and folder are settled in that
// order, and giving up at one of them ends the command before a folder is opened or created.
void FolderCommands::Import(bool sav) {
  if (IsBusy() || OpenFolderCount() > 0) return;
  std::optional<fs::path> file = chooseImportFile(sav ? kFilterSav : kFilterRep);
  if (!file) return;
  ImportContext context;
  if (!sav) {
    // The replies belong to the board in use; without one, Select BBS says.
    if (m_session.bbsId().empty() && !m_session.ChooseBoard()) return;
    context.bbsId = m_session.bbsId();
  }
  if (!ChooseFolder()) return;
  Prompter& p = m_host.prompter();
  auto h = FolderHandle::Open(FolderDir(), CreateMode::kAsk, p);
  if (!h) return;
  context.keyword = m_folderKeyword;
  // Points at the session's own tables without taking them over; the context lives only for this
  // call.
  if (m_session.packetOpen()) context.tables = &m_session.tables();
  ImportSummary s;
  {
    // Ends before the closing notice, so the program no longer counts as busy while the user reads
    // it.
    BusyGuard busy;
    s = sav ? ImportSav(*h, *file, context, p) : ImportReplies(*h, *file, context, p);
  }
  h->Close();
  p.NoticeUtf8(WindowsToUtf8(s.Text()));
}

bool FolderCommands::ArchivingAllowed() {
  return !IsBusy() && OpenFolderCount() == 0;
}

// Turns null by itself when the browser object is destroyed, which lets Browse open a new one.
FolderBrowser* FolderCommands::browser() const {
  return m_browser;
}

void FolderCommands::Browse() {
  if (m_browser || IsBusy() || !ChooseFolder()) return;
  Prompter& p = m_host.prompter();
  auto h = FolderHandle::Open(FolderDir(), CreateMode::kNever, p);
  if (!h) return;
  // FolderBrowser requires at least one record, so an empty folder is reported here and its handle
  // released on return.
  if (BaseRecordCount(h->base()) == 0) {
    p.ErrorBoxStr(kTextEmpty, m_folderName);
    return;
  }
  // The browser now owns the handle and keeps the folder open after this function has returned,
  // since show() does not wait.
  m_browser = new FolderBrowser(m_host, m_session, m_display, m_replies, std::move(h),
                                m_host.dialogParent());
  // Looks the member up at each call, so a later replacement of selectFolder reaches the browser
  // too. It goes past ChooseFolder, so the remembered folder and keyword stay as they are.
  m_browser->selectFolder = [this] { return selectFolder(); };
  m_browser->show();
  m_host.UpdateMenus();
}

// Gets the save directory itself and leaves the folder and keyword of the commands alone.
void FolderCommands::ArchivePersonal(int message) {
  ArchivePersonalMessage(saveDir(), m_session.tables(), message, m_host.prompter());
}

// The handlers keep `this`, so the object must live as long as the registry can run them.
void FolderCommands::Register(CommandRegistry& registry) {
  using namespace cmd;
  auto add = [&registry](int command, std::function<void(int)> run) {
    registry.Register(command, {std::move(run), [] { return !IsBusy(); }});
  };
  // Archiving waits while a folder is held open (the browser's).
  auto archive = [&registry](int command, std::function<void(int)> run) {
    registry.Register(command, {std::move(run), &FolderCommands::ArchivingAllowed});
  };
  archive(kArchiveMsg, [this](int) { ArchiveShown(); });
  archive(kArchiveArea, [this](int) { ArchiveArea(); });
  archive(kArchiveAll, [this](int) { ArchiveAll(); });
  // The same conditions that Browse itself tests before it asks for a folder.
  registry.Register(kBrowse,
                    {[this](int) { Browse(); }, [this] { return !IsBusy() && !m_browser; }});
  add(kFolderDelete, [this](int) { DeleteFolder(); });
  add(kDelOld, [this](int) { DeleteOld(); });
  add(kPack, [this](int) { Pack(); });
  add(kExport, [this](int) { Export(); });
  add(kImportRep, [this](int) { Import(false); });
  add(kImportSav, [this](int) { Import(true); });
}

FolderCommands* RegisterFolderCommands(CommandRegistry& registry, CommandHost& host,
                                       PacketSession& session, QObject* owner,
                                       MessageDisplay* display, ReplyCommands* replies) {
  auto* commands = new FolderCommands(host, session, owner, display, replies);
  commands->Register(registry);
  // The hook keeps a plain pointer to an object that `owner` deletes, so it must not be called
  // after that.
  session.hooks().archivePersonal = [commands](PacketSession&, int message) {
    commands->ArchivePersonal(message);
  };
  return commands;
}

}  // namespace tazlon
