#include "folder/ui/browser_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "core/commands.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "core/ui/command_registry.h"
#include "core/ui/qt_text.h"
#include "folder/ui/folder_commands.h"
#include "packet/packet_session.h"
#include "packet/packet_tables.h"
#include "packet/qwk_header.h"
#include "reply/ui/reply_commands.h"
#include "search/folder_search.h"
#include "search/ui/search_fields.h"
#include "search/ui/search_progress_bar.h"
#include "view/ui/message_display.h"

namespace tazlon {
namespace fs = std::filesystem;
using namespace folder;

namespace {

constexpr int kTextInvalidRecord = 142;
constexpr const char* kDeleteAsk = "Delete this message\nAre you sure?";

// The Match case choice of the last folder search, for the run.
bool& LastCase() {
  static bool matchCase = false;
  return matchCase;
}

bool SameBoard(std::string a, std::string b) {
  auto norm = [](std::string& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  };
  norm(a);
  norm(b);
  return a == b;
}

// A field of record `r` for the eye: UTF-8 for a UTF-8 message (a letter
// the field cut short left out), else from the board's code page `cp`.
QString FieldText(const FolderRecord& r, const std::string& bytes, int cp) {
  if (!r.utf8Text()) return FromWindows(PacketToWindows(bytes, cp));
  const std::string letters = NameToUtf8(bytes, true, cp);
  return QString::fromUtf8(letters.data(), static_cast<qsizetype>(letters.size()));
}

// At most `size` bytes of a UTF-8 text, never the half of a letter.
void CutUtf8Bytes(std::string& text, std::size_t size) {
  if (text.size() <= size) return;
  std::size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

void SavePos(QWidget* w, const char* key, std::optional<IntPair>& remembered) {
  const QRect frame = w->frameGeometry();
  const QRect client = w->geometry();
  IntPair r = remembered.value_or(IntPair{});
  ProfileFile ini = GlobalIni();
  SavePosition(ini, key, frame.x() + 1, client.y(), client.y() - frame.y(), r);
  remembered = r;
}

}  // namespace

// --- The browser ----------------------------------------------------------------------

FolderBrowser::FolderBrowser(CommandHost& host, PacketSession& session, MessageDisplay* display,
                             ReplyCommands* replies, std::unique_ptr<FolderHandle> folder,
                             QWidget* parent)
    : QDialog(parent),
      m_host(host),
      m_session(session),
      m_display(display),
      m_replies(replies),
      m_folder(std::move(folder)) {
  setObjectName(QStringLiteral("MSGBROWSE"));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  onHandBeep = [] { QApplication::beep(); };
  onAsteriskBeep = [] { QApplication::beep(); };
  Settings& settings = host.settings();
  if (settings.sbPos) move(settings.sbPos->x, settings.sbPos->y);
  m_key = settings.bKey >= kBrowseKeyFirst && settings.bKey <= kBrowseKeyLast ? settings.bKey
                                                                              : kBrowseKeyFirst;
  m_keyAtOpen = settings.bKey;

  auto* keys = new QGroupBox(this);
  auto* keyLayout = new QVBoxLayout(keys);
  const char* const keyTexts[] = {"&Keyword", "S&ubject", "Fro&m", "&To", "&Date"};
  for (int k = 1; k <= 5; ++k) {
    auto* b = new QRadioButton(QString::fromLatin1(keyTexts[k - 1]), keys);
    b->setObjectName(QStringLiteral("field%1").arg(1002 + k));
    b->setChecked(k == m_key);
    connect(b, &QRadioButton::clicked, this, [this, k] { SetKey(k); });
    keyLayout->addWidget(b);
    m_keys[static_cast<std::size_t>(k - 1)] = b;
  }
  m_rec = new QLineEdit(this);
  m_rec->setObjectName(QStringLiteral("field1048"));
  m_rec->setReadOnly(true);
  m_keyField = new QLineEdit(this);
  m_keyField->setObjectName(QStringLiteral("field1041"));
  m_keyField->setMaxLength(static_cast<int>(kKeyShown));
  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(tr("Rec:"), this), 0, 0);
  fields->addWidget(m_rec, 0, 1);
  fields->addWidget(new QLabel(tr("Key:"), this), 1, 0);
  fields->addWidget(m_keyField, 1, 1);

  struct Button {
    int id;
    const char* text;
    void (FolderBrowser::*run)();
  };
  const Button buttons[] = {
      {1036, "&Next", &FolderBrowser::Next},
      {1037, "&Prior", &FolderBrowser::Prior},
      {1069, "&First", &FolderBrowser::First},
      {1070, "&Last", &FolderBrowser::Last},
      {1039, "L&ocate", &FolderBrowser::Locate},
      {1038, "&Delete", &FolderBrowser::Delete},
      {1040, "&Copy to other", &FolderBrowser::CopyToOther},
      {1054, "&Reply", &FolderBrowser::Reply},
      {1010, "Cop&y to Clip", &FolderBrowser::CopyToClip},
      {1033, "P&rint", &FolderBrowser::Print},
      {1055, "&Search", &FolderBrowser::OpenSearch},
  };
  auto* grid = new QGridLayout;
  int i = 0;
  for (const Button& b : buttons) {
    auto* w = new QPushButton(QString::fromLatin1(b.text), this);
    w->setObjectName(QStringLiteral("field%1").arg(b.id));
    w->setAutoDefault(false);
    connect(w, &QPushButton::clicked, this, b.run);
    grid->addWidget(w, i / 2, i % 2);
    ++i;
  }
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName(QStringLiteral("field1"));
  ok->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::close);
  grid->addWidget(ok, i / 2, i % 2);
  // Enter in the Key field locates.
  connect(m_keyField, &QLineEdit::returnPressed, this, &FolderBrowser::Locate);

  auto* left = new QVBoxLayout;
  left->addWidget(keys);
  left->addLayout(fields);
  left->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(grid);

  host.SetHelpContext(kHelpBrowser);
  // The first record of the record list; the key's cursor on it, so Next
  // goes on from the message shown.
  if (BaseFirst(m_folder->base()) == 0 &&
      BaseRead(m_folder->base(), m_folder->record().bytes.data()) == 0) {
    BaseKeyAlign(m_folder->base(), m_key);
  }
  Refresh();
}

FolderBrowser::~FolderBrowser() {
  if (m_find) delete m_find.data();
}

QPushButton* FolderBrowser::button(const QString& name) const {
  return findChild<QPushButton*>(name);
}

int FolderBrowser::codePage() const {
  return m_session.packetOpen() ? m_session.tables().codePage : m_host.settings().replyCP;
}

void FolderBrowser::ShowCurrent(long highlight, int length) {
  m_shown = CurrentPosition(*m_folder);
  if (!m_display || m_shown == 0) return;
  const FolderRecord& r = m_folder->record();
  std::string message;
  if (!ReadFolderMessage(*m_folder, r, message)) {
    m_host.prompter().ErrorBoxStr(kTextInvalidRecord, std::to_string(m_shown));
    message.assign(kQwkBlockSize, ' ');
  }
  ShowMessage(r, message, highlight, length);
}

void FolderBrowser::ShowResult(const FolderSearchResult& result, int length) {
  const FolderHit& hit = result.hit;
  if (hit.length > 0) length = hit.length;
  const long highlight = hit.inText() ? hit.offset - static_cast<long>(kQwkBlockSize) : -1;
  if (result.folder == m_folder->name()) {
    if (GoToRecord(*m_folder, m_key, hit.position)) {
      ShowCurrent(highlight, length);
      ShowFields();
    }
    return;
  }
  ShowMessage(hit.record, hit.message, highlight, length);
}

void FolderBrowser::ShowMessage(const FolderRecord& r, const std::string& message, long highlight,
                                int length) {
  if (!m_display) return;
  const QwkHeader header =
      QwkHeader::FromBytes(reinterpret_cast<const std::uint8_t*>(message.data()));
  DisplayOptions opt;
  opt.packetCodePage = codePage();
  opt.beep = false;
  opt.dateOrder = m_host.settings().iDate;
  opt.dateSeparator = m_host.settings().sDate;
  m_display->ShowArchived(header, message.substr(kQwkBlockSize), FolderCaption(r),
                          static_cast<std::uint8_t>(r.status()), highlight, length, opt,
                          r.utf8Text(), r.text(kFieldBbs));
  m_host.UpdateMenus();
}

void FolderBrowser::ShowFields() {
  const uint32_t pos = CurrentPosition(*m_folder);
  m_rec->setText(pos ? QString::number(pos) : QString());
  m_keyField->setText(
      pos ? FieldText(m_folder->record(), KeyText(m_folder->record(), m_key), codePage())
          : QString());
}

void FolderBrowser::Refresh() {
  setWindowTitle(QStringLiteral("Folder: %1  -  msgs: %2")
                     .arg(QString::fromStdString(m_folder->name()))
                     .arg(BaseRecordCount(m_folder->base())));
  ShowCurrent();
  ShowFields();
}

void FolderBrowser::SetKey(int key) {
  if (key < kBrowseKeyFirst || key > kBrowseKeyLast) return;
  m_key = key;
  m_keys[static_cast<std::size_t>(key - 1)]->setChecked(true);
  // The new key walks on from the message shown.
  if (CurrentPosition(*m_folder) != 0) BaseKeyAlign(m_folder->base(), key);
  ShowFields();
}

void FolderBrowser::Moved(MoveResult result, Move fallback) {
  if (result == MoveResult::kOk) {
    ShowCurrent();
    ShowFields();
    return;
  }
  if (result == MoveResult::kEmpty) return;
  if (result == MoveResult::kPastEnd && onHandBeep) onHandBeep();
  if (onAsteriskBeep) onAsteriskBeep();
  if (MoveInFolder(*m_folder, m_key, fallback, m_host.prompter()) == MoveResult::kOk) {
    ShowCurrent();
    ShowFields();
  }
}

void FolderBrowser::Next() {
  Moved(MoveInFolder(*m_folder, m_key, Move::kNext, m_host.prompter()), Move::kFirst);
}

void FolderBrowser::Prior() {
  Moved(MoveInFolder(*m_folder, m_key, Move::kPrior, m_host.prompter()), Move::kLast);
}

void FolderBrowser::First() {
  if (MoveInFolder(*m_folder, m_key, Move::kFirst, m_host.prompter()) == MoveResult::kOk) {
    ShowCurrent();
    ShowFields();
  }
}

void FolderBrowser::Last() {
  if (MoveInFolder(*m_folder, m_key, Move::kLast, m_host.prompter()) == MoveResult::kOk) {
    ShowCurrent();
    ShowFields();
  }
}

void FolderBrowser::Locate() {
  const QString typed = m_keyField->text().left(static_cast<int>(kKeyTyped));
  // Names are typed as the message shown holds them: a UTF-8 message's by
  // their letters.
  const bool letters = m_folder->record().utf8Text() && CurrentPosition(*m_folder) != 0 &&
                       (m_key == kFieldSubject || m_key == kFieldFrom || m_key == kFieldTo);
  std::string value;
  if (letters) {
    const QByteArray u = typed.toUtf8();
    value.assign(u.constData(), static_cast<std::size_t>(u.size()));
    CutUtf8Bytes(value, kKeyTyped);
  } else {
    value = WindowsToPacket(ToWindows(typed), codePage());
  }
  if (LocateInFolder(*m_folder, m_key, value, m_host.prompter())) {
    ShowCurrent();
    ShowFields();
  }
}

void FolderBrowser::Delete() {
  if (CurrentPosition(*m_folder) == 0) return;
  if (m_host.prompter().Ask(kDeleteAsk, Buttons::YesNo, 2, Icon::Question) != Answer::Yes) return;
  switch (DeleteCurrent(*m_folder, m_key, m_host.prompter())) {
    case DeleteResult::kDeleted:
      Refresh();
      break;
    case DeleteResult::kEmptied:
      // The folder stays, empty; there is nothing left to browse.
      if (m_display) m_display->Clear();
      close();
      break;
    case DeleteResult::kFailed:
      break;
  }
}

void FolderBrowser::CopyToOther() {
  if (CurrentPosition(*m_folder) == 0 || !selectFolder) return;
  std::optional<FolderChoice> choice = selectFolder();
  if (!choice) return;
  if (!ValidFolderName(choice->name)) {
    m_host.prompter().ErrorBoxStr(61, choice->name);
    return;
  }
  CopyCurrentTo(*m_folder, m_folder->dir().parent_path() / choice->name, m_host.prompter());
}

void FolderBrowser::Reply() {
  if (!m_replies || CurrentPosition(*m_folder) == 0) return;
  std::string message;
  if (!ReadFolderMessage(*m_folder, m_folder->record(), message)) return;
  const std::string bbs = m_folder->record().text(kFieldBbs);
  const bool inUse = m_session.packetOpen() || m_session.replyOnly();
  if (!inUse || !SameBoard(bbs, m_session.bbsId())) {
    // Another board's message: the packet (or the replies in progress) of
    // this one close first, then the replies of the message's board open.
    if (inUse && (m_session.Close() == 0 || m_session.packetOpen() || m_session.replyOnly() ||
                  m_session.waitState() != WaitState::None)) {
      return;
    }
    std::string id = bbs;
    while (!id.empty() && id.back() == ' ') id.pop_back();
    if (!id.empty()) m_session.ChooseBoardById(id, true);
    m_session.Make();
    if (!m_session.replyOnly()) return;
  }
  QwkHeader header = QwkHeader::FromBytes(reinterpret_cast<const std::uint8_t*>(message.data()));
  std::string text = message.substr(kQwkBlockSize);
  if (m_folder->record().utf8Text()) {
    // Quoted and addressed in the board's code page, as a packet's UTF-8
    // message is: its letters the code page has, the others "?".
    const int cp = codePage();
    for (std::size_t field : {qwk::kToOffset, qwk::kFromOffset, qwk::kSubjectOffset}) {
      header.SetField(
          field, qwk::kNameWidth,
          TextToCodePage(NameToUtf8(header.FieldTrimmed(field, qwk::kNameWidth), true, cp), true,
                         cp));
    }
    text = TextToCodePage(text, true, cp);
  }
  m_replies->composer().AnswerOutside(header, text);
  m_replies->StartReply(ComposeKind::ReplyQuote);
  m_host.UpdateMenus();
}

void FolderBrowser::CopyToClip() {
  m_host.PostCommand(cmd::kCopyAll);
}

void FolderBrowser::Print() {
  m_host.PostCommand(cmd::kPrint);
}

void FolderBrowser::OpenSearch() {
  if (!m_find) {
    m_find = new FolderFindDialog(*this, m_host);
  }
  hide();
  m_find->show();
  m_find->raise();
}

void FolderBrowser::closeEvent(QCloseEvent* e) {
  m_closing = true;
  if (m_find) m_find->close();
  Settings& settings = m_host.settings();
  if (m_key != m_keyAtOpen) {
    settings.bKey = m_key;
    GlobalIni().PutInt(kMainSection, "BKey", m_key);
  }
  if (m_folder) m_folder->Close();
  emit closed();
  QDialog::closeEvent(e);
  m_host.UpdateMenus();
}

void FolderBrowser::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  if (isVisible()) SavePos(this, "SBPos", m_host.settings().sbPos);
}

void FolderBrowser::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(e);
}

// --- The folder search ------------------------------------------------------------------

FolderFindDialog::FolderFindDialog(FolderBrowser& browser, CommandHost& host)
    : QDialog(browser.parentWidget()), m_browser(browser), m_host(host) {
  setObjectName(QStringLiteral("FIND"));
  setWindowTitle(tr("Search"));
  setModal(false);
  if (host.settings().sePos) move(host.settings().sePos->x, host.settings().sePos->y);
  const SearchFields f = MakeSearchFields(this);
  m_text = f.text;
  m_case = f.matchCase;
  m_word = f.wholeWord;
  m_accents = f.accents;
  m_findNext = f.findNext;
  m_done = f.done;
  m_bar = f.bar;
  m_case->setChecked(LastCase());
  m_all = new QPushButton(tr("&All folders"), this);
  m_all->setObjectName(QStringLiteral("allFolders"));
  m_all->setAutoDefault(false);
  auto* right = new QVBoxLayout;
  right->addWidget(m_done);
  right->addWidget(m_all);
  right->addStretch();
  f.grid->addLayout(right, 1, 2);
  connect(m_findNext, &QPushButton::clicked, this, &FolderFindDialog::FindNext);
  connect(m_all, &QPushButton::clicked, this, &FolderFindDialog::FindInAllFolders);
  connect(m_done, &QPushButton::clicked, this, &QDialog::close);
}

SearchOptions FolderFindDialog::Options() const {
  return CheckedOptions(m_case, m_word, m_accents);
}

void FolderFindDialog::FindNext() {
  const QString text = m_text->text();
  if (text.isEmpty()) {
    close();
    return;
  }
  const std::string windowsText = ToWindows(text);
  const SearchOptions options = Options();
  LastCase() = options.matchCase;
  const bool restart = !m_started || windowsText != m_lastText || !(options == m_lastOptions);
  m_lastText = windowsText;
  m_lastOptions = options;
  m_started = true;
  m_done->setDefault(false);
  m_findNext->setDefault(true);
  const SearchPattern pattern(windowsText, m_browser.codePage(), options);
  FolderHit hit;
  const FindResult result = m_search.Next(
      m_browser.folder(), m_browser.browseKey(), restart,
      [&pattern](std::string_view m, bool utf8, int& length) {
        return FindInStoredMessage(pattern, m, utf8, length);
      },
      hit, m_host.prompter(),
      [this](int percent) {
        m_bar->setValue(percent);
        m_bar->repaint();
      });
  if (result == FindResult::kFailed) {
    close();
    return;
  }
  if (result == FindResult::kFound) {
    m_browser.ShowCurrent(hit.inText() ? hit.offset - static_cast<long>(kQwkBlockSize) : -1,
                          hit.length > 0 ? hit.length : pattern.length());
    if (!m_search.finished()) return;
  }
  // Every record searched: the bar full, the beep, "Done" next.
  m_started = false;
  m_bar->setValue(100);
  if (m_browser.onHandBeep) m_browser.onHandBeep();
  m_findNext->setDefault(false);
  m_done->setDefault(true);
  m_done->setFocus();
}

void FolderFindDialog::FindInAllFolders() {
  const QString text = m_text->text();
  if (text.isEmpty()) return;
  const SearchPattern pattern(ToWindows(text), m_browser.codePage(), Options());
  std::vector<std::string> skipped;
  m_found = FindInFolders(
      m_browser.folder().dir().parent_path(), m_browser.browseKey(),
      [&pattern](std::string_view m, bool utf8, int& length) {
        return FindInStoredMessage(pattern, m, utf8, length);
      },
      &m_browser.folder(), &skipped);
  m_foundLength = pattern.length();
  if (!skipped.empty()) {
    std::string told = "Not searched:";
    for (const std::string& s : skipped) told += "\n" + s;
    m_host.prompter().NoticeUtf8(told);
  }
  if (!m_results) {
    m_results = new QDialog(this);
    m_results->setObjectName(QStringLiteral("results"));
    m_list = new QTreeWidget(m_results);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({tr("Folder"), tr("Subject"), tr("From"), tr("Date"), tr("Found in")});
    auto* layout = new QVBoxLayout(m_results);
    layout->addWidget(m_list);
    m_results->resize(640, 320);
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
      const int i = m_list->indexOfTopLevelItem(item);
      if (i >= 0 && i < static_cast<int>(m_found.size()))
        m_browser.ShowResult(m_found[static_cast<std::size_t>(i)], m_foundLength);
    });
  }
  m_list->clear();
  const int cp = m_browser.codePage();
  for (const FolderSearchResult& r : m_found) {
    auto field = [&](int f) { return FieldText(r.hit.record, r.hit.record.text(f), cp); };
    auto* item =
        new QTreeWidgetItem({QString::fromStdString(r.folder), field(kFieldSubject).trimmed(),
                             field(kFieldFrom).trimmed(), field(kFieldDate),
                             r.hit.inText() ? tr("text") : tr("header")});
    m_list->addTopLevelItem(item);
  }
  m_results->setWindowTitle(tr("Found in all folders: %1").arg(m_found.size()));
  m_results->show();
  m_results->raise();
}

void FolderFindDialog::closeEvent(QCloseEvent* e) {
  if (m_results) m_results->close();
  m_started = false;
  m_lastText.clear();
  m_text->clear();
  QDialog::closeEvent(e);
  if (!m_browser.closing()) m_browser.show();
}

void FolderFindDialog::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  if (isVisible()) SavePos(this, "SEPos", m_host.settings().sePos);
}

void FolderFindDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace tazlon
