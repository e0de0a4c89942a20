#include "shell/ui/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSessionManager>
#include <QShortcut>
#include <QSysInfo>
#include <QVBoxLayout>
#include <fstream>

#include "core/busy.h"
#include "core/codepage.h"
#include "core/commands.h"
#include "core/limits.h"
#include "core/paths.h"
#include "core/string_table.h"
#include "encode/ui/decode_commands.h"
#include "folder/ui/folder_commands.h"
#include "options/ui/option_commands.h"
#include "packet/bbs_profiles.h"
#include "packet/ui/packet_commands.h"
#include "packet/ui/packet_dialogs.h"
#include "packet/ui/select_dialogs.h"
#include "reply/reply_file.h"
#include "reply/reply_session.h"
#include "reply/ui/reply_commands.h"
#include "search/ui/print_commands.h"
#include "search/ui/search_commands.h"
#include "shell/ui/help_window.h"
#include "sound/ui/sound_commands.h"
#include "spell/ui/spell_commands.h"
#include "view/ui/dos_font.h"
#include "view/ui/header_panel.h"
#include "view/ui/message_display.h"
#include "view/ui/message_view.h"
#include "zip/ui/unzip_progress.h"

namespace tazlon {
namespace fs = std::filesystem;

namespace {

std::uint32_t ToRgb(Colour c) {
  // Settings keep 0x00BBGGRR; the view wants 0xRRGGBB.
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

QColor ToQColor(Colour c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

Colour FromQColor(const QColor& q) {
  return static_cast<Colour>(q.red()) | (static_cast<Colour>(q.green()) << 8) |
         (static_cast<Colour>(q.blue()) << 16);
}

}  // namespace

SystemIntl IntlFromLocale() {
  SystemIntl intl;
  const QLocale locale;
  const QString f = locale.dateFormat(QLocale::ShortFormat);
  const auto d = f.indexOf(QLatin1Char('d')), m = f.indexOf(QLatin1Char('M')),
             y = f.indexOf(QLatin1Char('y'));
  if (d >= 0 && m >= 0 && y >= 0) intl.iDate = y < m ? 2 : (d < m ? 1 : 0);
  // The separator between the numbers of a short date. Formats that spell the
  // month out ("d MMM yyyy", the C locale's) only have blanks and commas
  // there: those keep the usual slash, or dates would read "16 12 26".
  for (QChar c : f) {
    const char b = c.toLatin1();
    if (b == '/' || b == '.' || b == '-') {
      intl.sDate = std::string(1, b);
      break;
    }
  }
  switch (locale.language()) {
    case QLocale::Portuguese:
      intl.sLanguage = "ptg";
      break;
    case QLocale::Spanish:
      intl.sLanguage = "esp";
      break;
    case QLocale::French:
      intl.sLanguage = "fra";
      break;
    default:
      intl.sLanguage = "enu";
      break;
  }
  if (locale.language() == QLocale::Portuguese && locale.territory() == QLocale::Portugal)
    intl.keyboardCodePage = 860;
  else if (locale.language() == QLocale::C || locale.language() == QLocale::English)
    intl.keyboardCodePage = 437;
  else
    intl.keyboardCodePage = 850;
  return intl;
}

// --- Construction ---------------------------------------------------------------

MainWindow::MainWindow(Prompter* prompter, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Tazlon"));
  setWindowTitle(QStringLiteral("Tazlon"));
  if (!prompter) {
    m_ownPrompter = std::make_unique<QtPrompter>(this);
    prompter = m_ownPrompter.get();
  }
  m_prompter = prompter;
  m_settings = LoadSettings(GlobalIni(), IntlFromLocale());
  m_session = std::make_unique<PacketSession>(m_settings, *m_prompter, *this, m_runner);
  // Extraction shows its progress box while it runs.
  m_session->hooks().unzip = [this](const fs::path& archive, const fs::path& dir, Prompter& p) {
    QtUnzipProgress progress(this);
    return UnzipArchive(archive, dir, p, &progress);
  };
  m_buttons.fill(kButtonDisabled);
  m_buttons[0] = kButtonEnabled;

  m_client = new QWidget(this);
  m_client->setObjectName(QStringLiteral("client"));
  setCentralWidget(m_client);
  m_header = new HeaderPanel(m_client);
  m_view = new MessageView(m_client);
  m_display = std::make_unique<MessageDisplay>(*m_view, *m_header);
  m_view->setObjectName(QStringLiteral("mrdisp"));
  m_view->setPrompter(m_prompter);
  m_view->setAskBeforeAnsi(m_settings.dispAnsi != 0);
  m_view->setDisplayFont(m_session->displayCodePage(), m_settings.viewFont);
  ApplyViewColors();
  connect(m_view, &MessageView::nextUnreadRequested, this, [this] { PostCommand(cmd::kNext, 2); });
  connect(m_view, &MessageView::markingFinished, this, &MainWindow::UpdateMenus);
  // Page up and page down on the toolbar follow whether the text can scroll.
  connect(m_view, &MessageView::scrollStateChanged, this, [this](int, int, int, bool enabled) {
    if (enabled == m_canScroll) return;
    m_canScroll = enabled;
    UpdateMenus();
  });
  if (m_settings.scrlBar) {
    m_settings.scrlBar = 0;  // ToggleScrollBar turns it on and stores it
    ToggleScrollBar();
  }

  // The commands' work: the packet's, the view's and the window's own.
  m_packetCommands = std::make_unique<PacketCommands>(*this, *m_session, *this);
  m_packetCommands->Register(m_registry);
  m_viewCommands = std::make_unique<ViewCommands>(*this, *m_view, *m_display, *m_session);
  m_viewCommands->Register(m_registry);
  // The replies: the store in the packet's life, composing, the list, Send
  // File; and DecodeFile.
  m_replyStore = std::make_unique<ReplyFile>(*m_prompter);
  m_packProgress = std::make_unique<QtArchiveProgress>(ArchiveRun::kZip, this);
  ConnectReplyStore(*m_session, *m_replyStore, m_packProgress.get());
  m_replyCommands = std::make_unique<ReplyCommands>(*this, *m_session, *m_replyStore);
  m_replyCommands->onShowReply = [this](int index) {
    const PacketTables& t = m_session->tables();
    DisplayOptions opt;
    opt.packetCodePage = m_session->board().replyCP;
    opt.beep = false;
    opt.dateOrder = m_settings.iDate;
    opt.dateSeparator = m_settings.sDate;
    m_display->ShowReply(
        m_replyStore->path(), static_cast<std::uint32_t>(m_replyStore->offset(index)), index,
        m_replyStore->count(), m_session->packetOpen() ? &t : nullptr, opt, *m_prompter);
    UpdateMenus();
  };
  m_replyCommands->onShowCurrent = [this] {
    if (m_session->packetOpen() && m_session->shownMessage() >= 0) {
      m_session->ShowCurrent();
    } else {
      ClearView();
    }
  };
  m_replyCommands->viewColumns = [this] { return m_view->model().columns(); };
  m_replyCommands->Register(m_registry);
  m_decodeCommands = std::make_unique<DecodeCommands>(*this, *m_session);
  m_decodeCommands->Register(m_registry);
  RegisterSoundCommands(m_registry, *this, *m_view, *m_display, onStopSound, this)->fromText =
      [this] { return m_session->board().from; };
  // The folders: archiving, the Archive menu, personal mail into for_me.
  RegisterFolderCommands(m_registry, *this, *m_session, this, m_display.get(),
                         m_replyCommands.get());
  RegisterOptionCommands(m_registry, *this, *m_session, *m_replyStore, this)
      ->ServeReplyCopy(*m_replyCommands);
  m_searchCommands = std::make_unique<SearchCommands>(*this, *m_session);
  m_searchCommands->Register(m_registry);
  RegisterPrintCommands(m_registry, *this, *m_view, *m_display, *m_session);
  spell::RegisterSpellCommands(m_registry, *this);
  RegisterWindowCommands();
  m_registry.onChange = [this] { UpdateMenus(); };

  BuildMenus();
  BuildAccelerators();
  if (m_settings.toolbar) ShowToolbar();
  setAcceptDrops(true);
  // F1 in a dialog or an open menu: help at its topic.
  qApp->installEventFilter(new FILTERFUNC([this] { return m_helpContext; },
                                          [this](int context) { OpenHelp(context); }, this));

  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    if (int command = m_session->Tick()) MAINWNDPROC(command);
  });
  m_timer.start();
  // The desktop session ends: an open packet or pending replies must close
  // first, with their questions, or the logout is refused.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    if (!m_session->packetOpen() && !m_session->repliesPending()) return;
    if (!manager.allowsInteraction()) {
      manager.cancel();
      return;
    }
    ++m_packetChanging;
    const bool closed = m_session->Close() != 0 && !m_session->packetOpen() &&
                        !m_session->repliesPending() && m_session->waitState() == WaitState::None;
    --m_packetChanging;
    manager.release();
    if (!closed) manager.cancel();
  });
  // A long operation starts (an extraction, a folder run): Open and what
  // else must wait gray at once, not when the next command ends.
  m_busyWatch = std::make_unique<BusyWatch>([this](int) { UpdateMenus(); });
  UpdateMenus();
}

MainWindow::~MainWindow() {
  m_busyWatch.reset();
  m_registry.onChange = nullptr;
  qApp->removeEventFilter(this);
  m_timer.stop();
}

QWidget* MainWindow::messageView() const {
  return m_view;
}

HelpWindow* MainWindow::helpWindow() const {
  return m_help;
}

SelectMessageDialog* MainWindow::messageList() const {
  return m_packetCommands ? m_packetCommands->messageList() : nullptr;
}

// --- Menus and keys, from the command table ------------------------------------------

namespace {

// The keys of a table row: the program's own, then the desktop's standard
// ones that clash with none of the program's.
QKeySequence KeyOf(const char* portable) {
  return QKeySequence::fromString(QString::fromLatin1(portable), QKeySequence::PortableText);
}

QList<QKeySequence> StandardKeys(StandardKey key) {
  switch (key) {
    case StandardKey::None:
      return {};
    case StandardKey::Open:
      return QKeySequence::keyBindings(QKeySequence::Open);
    case StandardKey::Quit: {
      // Some platforms (and the offscreen one) bind nothing to Quit.
      QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
      if (keys.isEmpty()) keys << QKeySequence(Qt::CTRL | Qt::Key_Q);
      return keys;
    }
    case StandardKey::Copy:
      return QKeySequence::keyBindings(QKeySequence::Copy);
    case StandardKey::Find:
      return QKeySequence::keyBindings(QKeySequence::Find);
    case StandardKey::Print:
      return QKeySequence::keyBindings(QKeySequence::Print);
    case StandardKey::HelpContents:
      return QKeySequence::keyBindings(QKeySequence::HelpContents);
  }
  return {};
}

struct KeyBinding {
  QKeySequence key;
  const CommandInfo* info;
};

std::vector<KeyBinding> KeyBindings() {
  std::vector<KeyBinding> out;
  QList<QKeySequence> own;
  for (const CommandInfo& c : Commands()) {
    for (const char* k : c.keys) {
      if (!k) continue;
      own << KeyOf(k);
      out.push_back({KeyOf(k), &c});
    }
  }
  for (const CommandInfo& c : Commands()) {
    for (const QKeySequence& k : StandardKeys(c.standard)) {
      if (own.contains(k)) continue;  // the program's own key wins (F1 is both)
      own << k;
      out.push_back({k, &c});
    }
  }
  return out;
}

}  // namespace

QAction* MainWindow::AddItem(QMenu* menu, const CommandInfo& info, const QString& text) {
  QAction* a = menu->addAction(text);
  a->setData(info.command);
  a->setCheckable(info.check != Check::None);
  const int command = info.command;
  connect(a, &QAction::triggered, this, [this, command] { MAINWNDPROC(command); });
  m_actions[command] = a;
  return a;
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  for (const MenuEntry& e : MenuLayout()) {
    QMenu* parent = e.parent == Menu::Bar ? nullptr : m_menus.at(e.parent);
    switch (e.kind) {
      case MenuEntry::Kind::Separator:
        parent->addSeparator();
        break;
      case MenuEntry::Kind::Popup: {
        const QString title = tr(e.popup->text);
        QMenu* m = parent ? parent->addMenu(title) : bar->addMenu(title);
        m->setObjectName(QString::fromLatin1(e.popup->name));
        m_menus[e.popup->id] = m;
        if (!parent) {
          // F1 in an open popup of the menu bar: 501 + its position.
          const int position = static_cast<int>(m_popups.size());
          m_popups.push_back(m);
          connect(m, &QMenu::aboutToShow, this, [this, position] {
            m_helpContext = help::kMenuBase + position;
            UpdateMenus();
          });
        }
        break;
      }
      case MenuEntry::Kind::Item: {
        const QString text = tr(e.item->text);
        if (parent) {
          AddItem(parent, *e.item, text);
        } else {
          QAction* a = bar->addAction(text);
          a->setData(e.item->command);
          const int command = e.item->command;
          connect(a, &QAction::triggered, this, [this, command] { MAINWNDPROC(command); });
          m_actions[command] = a;
          m_popups.push_back(nullptr);
        }
        break;
      }
    }
  }
  RebuildLruMenu();
}

void MainWindow::RebuildLruMenu() {
  QMenu* file = m_menus.at(Menu::File);
  for (QAction* a : m_lruActions) {
    file->removeAction(a);
    m_actions.erase(a->data().toInt());
    a->deleteLater();
  }
  m_lruActions.clear();
  if (m_lruSeparator) {
    file->removeAction(m_lruSeparator);
    m_lruSeparator->deleteLater();
    m_lruSeparator = nullptr;
  }
  if (m_settings.lru.empty()) return;
  m_lruSeparator = file->addSeparator();
  for (std::size_t i = 0; i < m_settings.lru.size() && i < 4; ++i) {
    const QString name = QString::fromStdString(fs::path(m_settings.lru[i]).filename().string());
    QString text = QStringLiteral("&%1 ...%2").arg(i + 1).arg(name);
    const CommandInfo* info = FindCommand(cmd::kLruFirst + static_cast<int>(i));
    m_lruActions.push_back(AddItem(file, *info, text));
  }
}

void MainWindow::RebuildViewMenu() {
  QMenu* view = m_menus.at(Menu::View);
  for (QAction* a : m_viewFileActions) {
    view->removeAction(a);
    m_actions.erase(a->data().toInt());
    a->deleteLater();
  }
  m_viewFileActions.clear();
  if (!m_session->packetOpen()) return;
  for (const auto& item : m_session->tables().viewMenu) {
    if (const CommandInfo* info = FindCommand(item.command))
      m_viewFileActions.push_back(AddItem(view, *info, QString::fromStdString(item.name)));
  }
}

void MainWindow::BuildAccelerators() {
  for (const KeyBinding& k : KeyBindings()) {
    auto* s = new QShortcut(k.key, this);
    s->setContext(Qt::WindowShortcut);
    const int command = k.info->command;
    const bool menuItem = k.info->text != nullptr;
    connect(s, &QShortcut::activated, this, [this, command, menuItem] {
      // A key does what its menu item would: nothing while the item is
      // grayed. Keys of their own (scrolling) always go through.
      if (!menuItem || CommandEnabled(command)) MAINWNDPROC(command);
    });
  }
}

QString MainWindow::ButtonToolTip(int index) const {
  const CommandInfo* info = FindCommand(cmd::kToolbarCommands.at(static_cast<std::size_t>(index)));
  if (!info) return {};
  const QString name = FromWindows(CommandName(*info));
  QString key = FromWindows(MenuKeyText(info->text));
  if (key.isEmpty()) {
    for (const KeyBinding& k : KeyBindings()) {
      if (k.info == info) {
        key = k.key.toString(QKeySequence::NativeText);
        break;
      }
    }
  }
  return key.isEmpty() ? name : name + QStringLiteral(" (") + key + QLatin1Char(')');
}

QAction* MainWindow::action(int command) const {
  auto it = m_actions.find(command);
  return it == m_actions.end() ? nullptr : it->second;
}

QMenu* MainWindow::popup(int position) const {
  return position >= 0 && static_cast<std::size_t>(position) < m_popups.size()
             ? m_popups[static_cast<std::size_t>(position)]
             : nullptr;
}

// --- Commands ----------------------------------------------------------------------

void MainWindow::RegisterCommand(int command, CommandHandler handler) {
  m_registry.Register(command, std::move(handler));
}

bool MainWindow::CommandAvailable(int command) const {
  return m_registry.Has(command);
}

ReaderState MainWindow::readerState() const {
  PacketSession& s = *m_session;
  ReaderState r;
  r.packetOpen = s.packetOpen();
  r.replyOnly = s.replyOnly();
  r.repliesPending = s.repliesPending();
  r.repliesExist = s.replyCount() > 0;
  // A reply being written waits for its editor as an outside program does.
  r.composing = m_replyCommands->composer().busy();
  r.waiting = s.waitState() != WaitState::None || r.composing;
  r.busy = IsBusy();
  r.packetChanging = m_packetChanging > 0;
  r.hasMessages = s.HasMessages();
  r.messageShown = s.shownMessage() >= 0;
  r.textShown = m_display->shown();
  r.markedText = m_view->hasMarkedText();
  r.messageListOpen = messageList() != nullptr;
  r.newFilesPresent = s.newFilesPresent();
  r.saveNewAuto = s.board().saveNew != 0;
  r.tagFileExists = r.markedText && fs::exists(ViewCommands::TagFilePath());
  r.readerClipboard = m_viewCommands->readerClipboard();
  r.boardsKnown = !s.knownBoards().empty();
  r.bbsOptions = m_bbsOptionsEnabled;
  r.canScroll = m_canScroll;
  r.toolbarShown = m_toolbar != nullptr;
  r.scrollBarShown = m_scrollBar != nullptr;
  r.fontSize = m_settings.viewFont;
  r.codePage = s.displayCodePage();
  // Send File, Decode and Door Control go with the new-message command.
  r.newMessage = Enabled(cmd::kEnterMsg, r);
  return r;
}

bool MainWindow::Enabled(int command, const ReaderState& state) const {
  const CommandHandler* handler = m_registry.Find(command);
  if (!handler) return false;
  if (const CommandInfo* info = FindCommand(command); info && !CommandAllows(*info, state))
    return false;
  return !handler->enabled || handler->enabled();
}

bool MainWindow::CommandEnabled(int command) const {
  return Enabled(command, readerState());
}

bool MainWindow::Refused(int command) {
  const CommandInfo* info = FindCommand(command);
  if (!info || !(info->flags & kGuarded) || RuleAllows(info->rule, readerState())) return false;
  // An open now would empty the work directory under the running extraction
  // or the outside unpacker, or replace the packet whose opening or closing
  // has its dialogs up.
  m_prompter->Notice("Can't Open\nBackground Task...", kCaptionProgram, Icon::Warning);
  return true;
}

void MainWindow::PostCommand(int command, int param) {
  QMetaObject::invokeMethod(
      this, [this, command, param] { MAINWNDPROC(command, param); }, Qt::QueuedConnection);
}

void MainWindow::MAINWNDPROC(int command, int param) {
  if (!Refused(command)) {
    const CommandInfo* info = FindCommand(command);
    if (info && info->help) m_helpContext = info->help;
    const bool changesPacket = info && (info->flags & kChangesPacket);
    if (changesPacket) ++m_packetChanging;
    m_registry.Run(command, param);
    if (changesPacket) --m_packetChanging;
  }
  UpdateMenus();
  emit commandDone(command);
}

void MainWindow::RegisterWindowCommands() {
  using namespace cmd;
  auto add = [this](int command, std::function<void(int)> run) {
    m_registry.Register(command, {std::move(run), {}});
  };
  add(kExit, [this](int) { close(); });
  add(kToolbar, [this](int) {
    if (m_toolbar) {
      RemoveToolbar();
    } else {
      ShowToolbar();
    }
    GlobalIni().PutInt(kMainSection, "Toolbar", m_toolbar ? 1 : 0);
  });
  add(kScrollbar, [this](int) { ToggleScrollBar(); });
  add(kFontSmall, [this](int) { SetViewFont(12); });
  add(kFontMedium, [this](int) { SetViewFont(18); });
  add(kFontLarge, [this](int) { SetViewFont(24); });
  for (int c : {kColorBack, kColorText, kColorLabel, kColorMsgBack, kColorMsgText, kColorQuote,
                kColorHighlight})
    add(c, [this, c](int) { ChooseColour(c); });
  add(kSaveSize, [this](int) {
    const QRect v = viewGeometry();
    m_settings.size = IntPair{v.width(), v.height()};
    GlobalIni().PutString(kMainSection, "Size", FormatIntPair(*m_settings.size));
  });
  for (int c = kCodePageFirst; c <= kCodePageLast; ++c)
    add(c, [this, c](int) { SetViewCodePage(c - kCodePageFirst); });
  add(kContents, [this](int) { OpenHelp(0); });
  add(kAbout, [this](int) { About(); });
}

void MainWindow::OpenFromPath(const QString& path) {
  if (path.isEmpty()) return;
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  // The packet-path buffer names the packet an open in progress reads.
  if (Refused(cmd::kOpenPath)) return;
  m_session->SetPacketPath(QFileInfo(path).absoluteFilePath().toStdString());
  MAINWNDPROC(cmd::kOpenPath);
}

void MainWindow::StartUp(const QString& commandLinePacket) {
  ProfileFile global = GlobalIni();
  FirstRun first = RunFirstStart(m_settings, global, ProgramDir());
  if (first.run) {
    // The first start walks through the settings the reader cannot guess.
    MAINWNDPROC(cmd::kDirectories);
    for (int c : {cmd::kReplyOptions, cmd::kOptions}) {
      if (CommandAvailable(c)) MAINWNDPROC(c);
    }
  }
  if (!commandLinePacket.isEmpty()) {
    const QString path = QFileInfo(commandLinePacket).absoluteFilePath();
    QMetaObject::invokeMethod(
        this, [this, path] { OpenFromPath(path); }, Qt::QueuedConnection);
  }
}

// --- Menu state ---------------------------------------------------------------------

void MainWindow::UpdateMenus() {
  PacketSession& s = *m_session;
  if (!s.bbsId().empty() || !s.knownBoards().empty()) m_bbsOptionsEnabled = true;
  const ReaderState state = readerState();
  for (auto& [command, a] : m_actions) {
    a->setEnabled(Enabled(command, state));
    if (const CommandInfo* info = FindCommand(command); info && info->check != Check::None)
      a->setChecked(Checked(*info, state));
  }
  for (const auto& [id, menu] : m_menus) {
    if (const MenuInfo* info = FindMenu(id))
      menu->menuAction()->setEnabled(MenuAllows(*info, state));
  }
  // The toolbar's buttons follow their commands.
  for (std::size_t i = 0; i < cmd::kToolbarCommands.size(); ++i)
    SetButton(static_cast<int>(i), Enabled(cmd::kToolbarCommands[i], state));
}

void MainWindow::StateChanged() {
  RebuildLruMenu();
  RebuildViewMenu();
  UpdateMenus();
  if (SelectMessageDialog* list = messageList(); list && !m_session->packetOpen()) list->close();
}

void MainWindow::SetButton(int index, bool enabled) {
  int& state = m_buttons[static_cast<std::size_t>(index)];
  const int want =
      enabled ? (state == kButtonPressed ? kButtonPressed : kButtonEnabled) : kButtonDisabled;
  if (want == state) return;
  state = want;
  if (m_toolbar) m_toolbar->RefreshButton(index);
}

// --- Layout -------------------------------------------------------------------------

int MainWindow::ViewTop() const {
  return kHeaderHeight + ((m_toolbar && m_toolbar->fixedStyle()) ? kToolCell + 2 : 0);
}

QRect MainWindow::viewGeometry() const {
  return m_view->geometry();
}

void MainWindow::Relayout() {
  const int w = m_client->width(), h = m_client->height();
  const int top = ViewTop();
  m_header->setGeometry(0, 0, w, kHeaderHeight);
  if (m_toolbar && m_toolbar->fixedStyle()) m_toolbar->move(0, kHeaderHeight);
  const int viewWidth = std::max(0, w - (m_scrollBar ? kScrollBarWidth : 0));
  m_view->setGeometry(0, top, viewWidth, std::max(0, h - top));
  if (m_scrollBar)
    m_scrollBar->setGeometry(w - kScrollBarWidth, top, kScrollBarWidth, std::max(0, h - top));
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  Relayout();
}

void MainWindow::FitWindowToFont(bool atStartUp) {
  const int size = m_settings.viewFont;
  const int lines = 35 - (size / 6) * 5;
  const QSize cell = m_view->cellSize();
  QSize content(80 * cell.width(), lines * cell.height());
  if (atStartUp && m_settings.size) content = QSize(m_settings.size->x, m_settings.size->y);
  const int menu = menuBar()->sizeHint().height();
  const QSize window(content.width() + 2 + (m_scrollBar ? kScrollBarWidth : 0),
                     content.height() + menu + ViewTop() + 2);
  resize(window);
  QPoint pos;
  if (atStartUp && m_settings.pos) {
    pos = QPoint(m_settings.pos->x, m_settings.pos->y);
  } else {
    const QRect screen =
        this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    pos = QPoint(screen.width() - window.width() - 10, screen.height() - window.height() - 20);
  }
  move(std::max(-6, pos.x()), std::max(0, pos.y()));
  if (!atStartUp) {
    Relayout();
    ProfileFile global = GlobalIni();
    m_settings.size = IntPair{content.width(), content.height()};
    global.PutString(kMainSection, "Size", FormatIntPair(*m_settings.size));
    m_settings.pos = IntPair{x(), y()};
    global.PutString(kMainSection, "Pos", FormatIntPair(*m_settings.pos));
  }
}

void MainWindow::ShowToolbar() {
  if (m_toolbar) return;
  const bool fixed = m_settings.barfix != 0;
  m_toolbar = new ToolbarWidget(m_buttons, fixed, fixed ? m_client : static_cast<QWidget*>(this));
  for (int i = 0; i < static_cast<int>(cmd::kToolbarCommands.size()); ++i)
    m_toolbar->setButtonToolTip(i, ButtonToolTip(i));
  connect(m_toolbar, &ToolbarWidget::command, this, [this](int c) { MAINWNDPROC(c); });
  if (fixed) {
    m_toolbar->move(0, kHeaderHeight);
    m_toolbar->show();
    Relayout();
  } else {
    if (m_settings.toolPos) m_toolbar->move(m_settings.toolPos->x, m_settings.toolPos->y);
    connect(m_toolbar, &ToolbarWidget::moved, this, [this](QPoint p) {
      m_settings.toolPos = IntPair{p.x(), p.y()};
      GlobalIni().PutString(kMainSection, "ToolPos", FormatIntPair(*m_settings.toolPos));
    });
    connect(m_toolbar, &ToolbarWidget::closedByUser, this, [this] {
      m_toolbar->deleteLater();
      m_toolbar = nullptr;
      m_settings.toolbar = 0;
      UpdateMenus();
    });
    m_toolbar->show();
  }
  m_settings.toolbar = 1;
}

void MainWindow::RemoveToolbar() {
  if (!m_toolbar) return;
  const bool fixed = m_toolbar->fixedStyle();
  delete m_toolbar;
  m_toolbar = nullptr;
  m_settings.toolbar = 0;
  if (fixed) {
    Relayout();
    m_view->update();
  }
}

void MainWindow::ToggleScrollBar() {
  if (m_scrollBar) {
    delete m_scrollBar;
    m_scrollBar = nullptr;
    m_settings.scrlBar = 0;
  } else {
    m_scrollBar = new QScrollBar(Qt::Vertical, m_client);
    m_scrollBar->setObjectName(QStringLiteral("scrollbar"));
    m_view->attachScrollBar(m_scrollBar);
    m_scrollBar->show();
    m_settings.scrlBar = 1;
  }
  // Only a user's choice is stored; building the window restores it.
  if (isVisible()) GlobalIni().PutInt(kMainSection, "ScrlBar", m_settings.scrlBar);
  Relayout();
  m_view->update();
}

void MainWindow::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  if (!isVisible() || isMinimized()) return;
  m_settings.pos = IntPair{x(), y()};
  GlobalIni().PutString(kMainSection, "Pos", FormatIntPair(*m_settings.pos));
}

// --- Fonts, code pages and colours --------------------------------------------------

void MainWindow::SetViewFont(int size) {
  m_settings.viewFont = size;
  GlobalIni().PutInt(kMainSection, "ViewFont", size);
  m_view->setDisplayFont(m_session->displayCodePage(), size);
  FitWindowToFont(false);
  if (m_session->shownMessage() >= 0) m_session->ShowCurrent();
  m_view->update();
}

void MainWindow::SetViewCodePage(int cp) {
  m_settings.viewCP = cp;
  GlobalIni().PutInt(kMainSection, "ViewCP", cp);
  m_session->SetDisplayCodePage(cp);
  DisplayCodePageChanged(cp);
}

void MainWindow::DisplayCodePageChanged(int codePage) {
  m_view->setDisplayFont(codePage, m_settings.viewFont);
  if (isVisible()) FitWindowToFont(false);
  if (m_session->packetOpen() && m_session->shownMessage() >= 0) m_session->ShowCurrent();
  m_view->update();
  UpdateMenus();
}

void MainWindow::ApplyViewColors() {
  ViewColors c;
  c.background = ToRgb(m_settings.corBkMsg);
  c.text = ToRgb(m_settings.corMsg);
  c.quote = ToRgb(m_settings.corQuote);
  c.highlight = ToRgb(m_settings.corHigh);
  m_view->setColors(c);
  m_header->setColors(ColorFromSetting(m_settings.corBack), ColorFromSetting(m_settings.corLab),
                      ColorFromSetting(m_settings.corText));
}

void MainWindow::ChooseColour(int command) {
  struct Target {
    int command;
    const char* key;
    Colour Settings::*field;
  };
  static const Target targets[] = {
      {cmd::kColorBack, "CorBack", &Settings::corBack},
      {cmd::kColorText, "CorText", &Settings::corText},
      {cmd::kColorLabel, "CorLab", &Settings::corLab},
      {cmd::kColorMsgBack, "CorBkMsg", &Settings::corBkMsg},
      {cmd::kColorMsgText, "CorMsg", &Settings::corMsg},
      {cmd::kColorQuote, "CorQuote", &Settings::corQuote},
      {cmd::kColorHighlight, "CorHigh", &Settings::corHigh},
  };
  for (const auto& t : targets) {
    if (t.command != command) continue;
    const QColor chosen = QColorDialog::getColor(ToQColor(m_settings.*t.field), this);
    if (!chosen.isValid()) return;
    m_settings.*t.field = FromQColor(chosen);
    GlobalIni().PutString(kColorsSection, t.key, FormatColour(m_settings.*t.field));
    if (command == cmd::kColorBack)
      m_settings.emphasis = m_settings.corBack == kRed ? kWhite : kRed;
    ApplyViewColors();
    m_header->update();
    m_view->update();
  }
}

// --- The session's windows ----------------------------------------------------------

void MainWindow::SetTitle(const std::string& title) {
  setWindowTitle(FromWindows(title));
}

bool MainWindow::SelectArea() {
  m_helpContext = help::kLists;
  SelectAreaDialog d(*m_session, this);
  ConnectHelp(&d);
  return d.exec() == QDialog::Accepted;
}

void MainWindow::ShowMessage(int index) {
  // The session has set the reading position to the message it shows; a
  // message away from it is shown by its index.
  const PacketTables& t = m_session->tables();
  int area = m_session->area();
  int position = m_session->position();
  if (index >= 0 && MessageAt(t, area, position) != index) {
    area = -1 - index;
    position = 0;
  }
  DisplayOptions opt;
  opt.packetCodePage = t.codePage;
  opt.beep = m_settings.beep != 0;
  opt.dateOrder = m_settings.iDate;
  opt.dateSeparator = m_settings.sDate;
  opt.userName = t.facts.userName;
  opt.userNameLength = t.facts.userNameLength;
  m_display->ShowMessage(m_session->tables(), area, position, opt);
  if (SelectMessageDialog* list = messageList()) list->Follow();
  UpdateMenus();
}

void MainWindow::ClearView() {
  m_display->Clear();
}

void MainWindow::ShowTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    m_prompter->ErrorBoxPath("Opening File:\n ", path);
    return;
  }
  std::string text(kTextBufferSize, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (in.peek() != std::char_traits<char>::eof())
    m_prompter->ErrorBoxPath("File too big,truncated ", path);
  m_view->showText(std::move(text));
}

void MainWindow::ShowNewFiles() {
  fs::path p = FindFileNoCase(m_session->workDir(), "NEWFILES.DAT");
  if (p.empty()) return;
  m_session->MarkNewFilesViewed();
  ShowTextFile(p);
}

void MainWindow::ShowWait(const std::string& path) {
  if (!m_wait) m_wait = new WaitDialog(FromWindows(path), this);
  m_wait->show();
}

void MainWindow::HideWait() {
  if (m_wait) {
    m_wait->close();
    m_wait->deleteLater();
    m_wait = nullptr;
  }
}

void MainWindow::StopSound() {
  if (onStopSound) onStopSound();
}

void MainWindow::CloseModelessDialogs() {
  if (onCloseModeless) onCloseModeless();
  if (FindDialog* find = m_searchCommands ? m_searchCommands->dialog() : nullptr) find->close();
}

std::optional<std::string> MainWindow::AskRename(const std::string& oldPath,
                                                 const std::string& proposal) {
  m_helpContext = help::kRename;
  RenameDialog d(QString::fromStdString(oldPath), QString::fromStdString(proposal), this);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return d.newPath().toStdString();
}

std::optional<std::string> MainWindow::SelectBoard() {
  ProfileFile global = GlobalIni();
  auto chosen = RunSelectBbs(*m_prompter, global, m_session->knownBoards(), this);
  UpdateMenus();
  return chosen;
}

void MainWindow::MakeBeep(Beep) {
  QApplication::beep();
}

// --- Help ---------------------------------------------------------------------------

void MainWindow::OpenHelp(int context) {
  if (!m_help) m_help = new HelpWindow(this);
  m_help->ShowContext(m_settings.helpLanguage, context);
}

void MainWindow::ConnectHelp(QObject* dialog) {
  if (auto* d = qobject_cast<SelectAreaDialog*>(dialog)) {
    connect(d, &SelectAreaDialog::helpRequested, this, &MainWindow::OpenHelp);
  } else if (auto* m = qobject_cast<SelectMessageDialog*>(dialog)) {
    connect(m, &SelectMessageDialog::helpRequested, this, &MainWindow::OpenHelp);
  } else if (auto* r = qobject_cast<DirectoriesDialog*>(dialog)) {
    connect(r, &DirectoriesDialog::helpRequested, this, &MainWindow::OpenHelp);
  }
}

void MainWindow::About() {
  QString mem;
  QFile meminfo(QStringLiteral("/proc/meminfo"));
  if (meminfo.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
      if (line.startsWith("MemAvailable:"))
        mem = QStringLiteral("%1 KB Free")
                  .arg(QString::fromLatin1(line.mid(13)).trimmed().section(QLatin1Char(' '), 0, 0));
    }
  }
  QDialog d(this);
  d.setWindowTitle(tr("About Tazlon"));
  d.setObjectName(QStringLiteral("ABOUT"));
  auto* layout = new QVBoxLayout(&d);
  auto* logo = new QLabel(&d);
  logo->setPixmap(QPixmap::fromImage(MessageView::Logo()));
  layout->addWidget(logo);
  layout->addWidget(new QLabel(QStringLiteral("Tazlon 3.30 - offline QWK mail reader"), &d));
  layout->addWidget(new QLabel(
      QSysInfo::prettyProductName() + QStringLiteral(", Qt ") + QString::fromLatin1(qVersion()),
      &d));
  if (!mem.isEmpty()) layout->addWidget(new QLabel(mem, &d));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &d);
  connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  layout->addWidget(buttons);
  d.exec();
}

// --- Window events ------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* e) {
  if (m_replyCommands->composer().busy()) {
    // The reply's text lives in the work directory until the editor ends.
    MakeBeep(Beep::Exclamation);
    e->ignore();
    return;
  }
  if (IsBusy()) {
    m_prompter->Notice("Can't Exit\nBackground Task...", kCaptionProgram, Icon::Warning);
    e->ignore();
    return;
  }
  if (m_session->packetOpen() || m_session->repliesPending()) {
    ++m_packetChanging;  // the close's questions are up: no open starts meanwhile
    const int closed = m_session->Close();
    --m_packetChanging;
    if (closed == 0 || m_session->repliesPending() || m_session->packetOpen() ||
        m_session->waitState() != WaitState::None) {
      e->ignore();
      return;
    }
  }
  if (m_viewCommands->readerClipboard() && m_settings.saveClip &&
      m_prompter->Ask("Save Clipboard?", Buttons::YesNo) == Answer::Yes) {
    m_viewCommands->SaveClipboard(false);
  }
  ProfileFile global = GlobalIni();
  SaveLru(global, m_settings.lru);
  if (m_help) m_help->close();
  if (m_toolbar && !m_toolbar->fixedStyle()) m_toolbar->close();
  e->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
  const auto urls = e->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  e->acceptProposedAction();
  const QString path = urls.first().toLocalFile();
  QMetaObject::invokeMethod(
      this, [this, path] { OpenFromPath(path); }, Qt::QueuedConnection);
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
  // Space or Enter: page down, from the keyboard (at the end: next unread).
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    m_view->scroll(ScrollCode::PageDown, 0, true);
    return;
  }
  QMainWindow::keyPressEvent(e);
}

}  // namespace tazlon
