/*
 * Runs one reply at a time in a reusable window around the text field. Start loads the text and
 * offers a leftover draft, menu commands go through RunCommand to a handler table, and End builds
 * the result and hides the window. The draft file is written by a timer while m_editing is set,
 * and outlives an accepted reply until ReplyStored confirms it. Sound, file choosing, header and
 * help go through replaceable devices and callbacks, some of which may be unset. The settings are
 * shared with the caller and changed in place.
 */
#include "editor/ui/editor_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/codepage.h"
#include "core/cp1252.h"
#include "core/file_util.h"
#include "core/limits.h"
#include "core/paths.h"
#include "core/profile_file.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/ui/qt_text.h"
#include "editor/editor_commands.h"
#include "editor/editor_text.h"
#include "editor/ui/editor_edit.h"
#include "encode/ui/choose_file.h"
#include "reply/reply_header.h"
#include "sound/devices.h"
#include "sound/talkline.h"
#include "sound/ui/qt_sound_devices.h"
#include "sound/ui/record_dialog.h"
#include "sound/wav.h"
#include "spell/ui/spell_editor.h"

namespace fs = std::filesystem;

namespace tazlon {

namespace {

constexpr int kNotEnoughMemory = 7;  // "Not enough memory "
constexpr int kTextFilesFilter = 75;
constexpr int kAnyFileFilter = 78;
constexpr int kWaveFilesFilter = 72;
constexpr int kMidiFilesFilter = 74;
constexpr int kDraftSeconds = 5;
constexpr std::size_t kAddresseeShown = 25;
constexpr const char* kDraftName = "TAZDRAFT.TXT";
constexpr std::string_view kDraftMagic = "Tazlon reply draft\r\n";

// Red sits in the lowest byte: 0x0080FF gives red 255, green 128 and blue 0. ToColour packs them
// the same way round.
QColor FromColour(Colour c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

Colour ToColour(const QColor& c) {
  return static_cast<Colour>(c.red()) | static_cast<Colour>(c.green()) << 8 |
         static_cast<Colour>(c.blue()) << 16;
}

// Reads at most `cap` bytes. `ok` is false when the file cannot be opened, and `whole` is false
// when more bytes follow the last one read.
std::string ReadAll(const fs::path& p, std::size_t cap, bool& whole, bool& ok) {
  std::ifstream in(p, std::ios::binary);
  ok = static_cast<bool>(in);
  whole = true;
  if (!ok) return {};
  std::string bytes(cap, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(cap));
  // A short read leaves the tail of the buffer unused, so the size is cut to what arrived. After
  // exactly `cap` bytes, the peek below tells a file that ends there from a longer one.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  whole = in.peek() == std::char_traits<char>::eof();
  return bytes;
}

}  // namespace

EditorWindow::EditorWindow(Settings& settings, Prompter& prompter, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_settings(settings), m_prompter(prompter) {
  setObjectName(QStringLiteral("mredit"));
  // The window owns these Qt devices, while m_source, m_voiceSink and m_musicSink merely point at
  // the ones in use. SetSoundDevices can redirect them.
  m_qtSource = std::make_unique<QtSoundSource>();
  m_qtVoice = std::make_unique<QtSoundSink>();
  m_qtMusic = std::make_unique<QtSoundSink>();
  m_midi = std::make_unique<MidiPlayer>(*m_qtMusic);
  m_source = m_qtSource.get();
  m_voiceSink = m_qtVoice.get();
  m_musicSink = m_qtMusic.get();
  // Reads the device pointers when called, so a later SetSoundDevices takes effect here too.
  recordVoice = [this] {
    return RecordVoice(*m_source, *m_voiceSink, m_settings.playVol, m_prompter, this);
  };
  // The window is hidden after a reply and shown again for the next, so closing must not delete
  // it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  m_edit = new EditorEdit(this);
  setCentralWidget(m_edit);
  m_columns = new QLabel(QStringLiteral("Col=00"), this);
  m_columns->setObjectName(QStringLiteral("col"));
  m_columns->setContentsMargins(8, 0, 8, 0);
  // Needs the text field and the device pointers, because it ends in UpdateActions, which asks
  // them what is possible.
  BuildMenus();
  menuBar()->setCornerWidget(m_columns, Qt::TopRightCorner);
  ApplyFont();
  ApplyColours();

  connect(m_edit, &EditorEdit::columnsChanged, this, &EditorWindow::ShowColumns);
  m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_edit, &QWidget::customContextMenuRequested, this, &EditorWindow::ShowContextMenu);
  connect(m_edit, &EditorEdit::textSettled, this, &EditorWindow::TextSettled);
  connect(m_edit, &EditorEdit::limitReached, this,
          [this] { m_prompter.ErrorBoxStr(kNotEnoughMemory, "Edit"); });
  // The timer gets its interval here but runs from Start to End.
  m_draftPath = SettingsDir() / kDraftName;
  m_draftTimer.setInterval(kDraftSeconds * 1000);
  connect(&m_draftTimer, &QTimer::timeout, this, &EditorWindow::SaveDraft);
  // The desktop ending the session, or the program quitting under the
  // editor: the words typed since the last draft go to it first.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SaveDraft(); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { SaveDraft(); });
  chooseFile = [this](int filterId, const fs::path& dir) {
    return ChooseFile(this, dir, filterId);
  };
}

EditorWindow::~EditorWindow() {
  // The body runs before the members are destroyed, so the devices still exist when playback is
  // stopped.
  StopSound();
}

// Stops sound on the old devices before letting go of them. The new ones are kept by address and
// must outlive this window, whose destructor still stops them.
void EditorWindow::SetSoundDevices(SoundSource& source, SoundSink& voice, SoundSink& music) {
  StopSound();
  m_source = &source;
  m_voiceSink = &voice;
  m_musicSink = &music;
  m_midi->setSink(music);
  UpdateActions();
}

// --- Menus and dispatch ------------------------------------------------------------------

void EditorWindow::BuildMenus() {
  std::map<edcmd::Menu, QMenu*> menus;
  for (const edcmd::MenuInfo& m : edcmd::Menus()) {
    QMenu* menu = nullptr;
    if (m.id == edcmd::Menu::Color) {
      // The colour menu hangs under Options, so Options must come earlier in the table; otherwise
      // the map would give a null menu here.
      menu = menus[edcmd::Menu::Options]->addMenu(QString::fromUtf8(m.text));
    } else {
      menu = menuBar()->addMenu(QString::fromUtf8(m.text));
    }
    menu->setObjectName(QString::fromUtf8(m.name));
    connect(menu, &QMenu::aboutToShow, this, &EditorWindow::UpdateActions);
    // F1 while the menu is open: the menu's own help.
    menu->setProperty("helpContext", m.help ? m.help : edcmd::kHelpEditor);
    menu->installEventFilter(this);
    menus[m.id] = menu;
  }
  m_spellMenu = menus[edcmd::Menu::Spell];
  connect(m_spellMenu, &QMenu::aboutToShow, this, &EditorWindow::FillDictionaries);
  for (const edcmd::CommandInfo& c : edcmd::Commands()) {
    QMenu* menu = menus[c.menu];
    if (c.separatorBefore) menu->addSeparator();
    auto* a = menu->addAction(QString::fromUtf8(c.text));
    if (*c.keys) {
      a->setShortcut(QKeySequence(QString::fromUtf8(c.keys), QKeySequence::PortableText));
      a->setShortcutContext(Qt::WindowShortcut);
    }
    // The lambda keeps a copy of the number, as the loop's reference is gone by the time the
    // action fires.
    const int command = c.command;
    connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
    m_actions[command] = a;
  }
  // Edit keys belong to the text field while it has the focus (it keeps its
  // own undo and a clipboard without soft breaks).
  for (int c :
       {edcmd::kUndo, edcmd::kRedo, edcmd::kCut, edcmd::kCopy, edcmd::kPaste, edcmd::kSelectAll}) {
    // Each of these commands must be in the table, since the lookup would create a null action for
    // a missing one.
    m_actions[c]->setShortcutContext(Qt::WidgetShortcut);
  }

  using namespace edcmd;
  m_handlers = {
      {kSave, [this] { Save(); }},
      {kCancel, [this] { CancelEditing(); }},
      {kInclude, [this] { IncludeFile(); }},
      {kAttach, [this] { AttachFile(); }},
      {kChangeHeader, [this] { ChangeHeader(); }},
      {kUndo, [this] { m_edit->Undo(); }},
      {kRedo, [this] { m_edit->Redo(); }},
      {kCut, [this] { m_edit->CutSelection(); }},
      {kCopy, [this] { m_edit->copy(); }},
      {kPaste, [this] { m_edit->paste(); }},
      {kClear,
       [this] {
         // This edit does not pass through the field's own keys, so it is settled here to wrap the
         // text and make the undo step at once.
         QTextCursor c = m_edit->textCursor();
         c.removeSelectedText();
         m_edit->setTextCursor(c);
         m_edit->Settle();
       }},
      // The whole text, however long it was loaded.
      {kSelectAll, [this] { m_edit->selectAll(); }},
      {kFonts, [this] { ChooseFont(); }},
      {kColorText, [this] { ChooseColour(true); }},
      {kColorBack, [this] { ChooseColour(false); }},
      {kTalkRecord, [this] { AddVoice(true); }},
      {kTalkInsert, [this] { AddVoice(false); }},
      {kTalkPlay,
       [this] { PlayVoice(*m_voiceSink, m_sound.bytes(), m_settings.playVol, m_prompter); }},
      {kTalkDel,
       [this] {
         m_voiceSink->Stop();
         m_sound.Clear();
       }},
      {kMusicInsert, [this] { InsertMusic(); }},
      {kMusicPlay, [this] { PlayMusic(); }},
      {kMusicDel,
       [this] {
         m_midi->Stop();
         m_sound.Clear();
       }},
      {kSpellAll, [this] { SpellCheck(false); }},
      {kSpellSelected, [this] { SpellCheck(true); }},
      {kHelp,
       [this] {
         if (openHelp) openHelp(kHelpEditor);
       }},
  };
  // Has to follow the handler table: CommandEnabled enables a command without a case of its own if
  // it finds a handler for it.
  UpdateActions();
}

// Answers from the present state on each call and caches nothing. It serves both the look of the
// actions and the check in RunCommand.
bool EditorWindow::CommandEnabled(int command) {
  using namespace edcmd;
  switch (command) {
    case kUndo:
      return m_edit->canUndo();
    case kRedo:
      return m_edit->canRedo();
    case kCut:
    case kCopy:
    case kClear:
      return m_edit->textCursor().hasSelection();
    case kPaste: {
      const QClipboard* clip = QApplication::clipboard();
      return clip && !clip->text().isEmpty();
    }
    case kTalkRecord:
      // A new recording may replace a voice but not music. Inserting from a file, below, needs a
      // reply with neither.
      return m_source->available() && !m_sound.music();
    case kTalkPlay:
    case kTalkDel:
      return m_sound.voice();
    case kMusicPlay:
      return m_musicSink->available() && m_sound.music();
    case kMusicDel:
      return m_sound.music();
    case kTalkInsert:
    case kMusicInsert:
      return !m_sound.voice() && !m_sound.music();
    case kSpellAll:
      // Not while a check is running, which would start a second one over the same text.
      return !m_spelling && spell::SpellService::Instance() != nullptr;
    case kSpellSelected:
      return !m_spelling && spell::SpellService::Instance() != nullptr &&
             m_edit->textCursor().hasSelection();
    default:
      return m_handlers.count(command) > 0;
  }
}

// Gets the events of the menus it was installed on. F1 there opens the topic stored in the menu's
// helpContext property and is consumed; without an openHelp callback the key takes its normal way.
bool EditorWindow::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) {
    if (auto* menu = qobject_cast<QMenu*>(watched); menu && openHelp) {
      openHelp(menu->property("helpContext").toInt());
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

void EditorWindow::UpdateActions() {
  for (auto& [command, a] : m_actions) a->setEnabled(CommandEnabled(command));
}

// Null for a command that has no action.
QAction* EditorWindow::action(int command) const {
  const auto it = m_actions.find(command);
  return it == m_actions.end() ? nullptr : it->second;
}

void EditorWindow::RunCommand(int command) {
  // Asked again because most actions are refreshed when a menu opens, so a shortcut can arrive
  // while the shown state is out of date.
  if (!CommandEnabled(command)) return;
  const auto it = m_handlers.find(command);
  if (it != m_handlers.end()) it->second();
}

// --- Look --------------------------------------------------------------------------------

void EditorWindow::ApplyFont() {
  QFont f(QString::fromStdString(WindowsToUtf8(m_settings.fontEdit)));
  const bool fixed = m_settings.editFont != 0;
  // QFontInfo describes the font the system really found, so a missing or proportional family is
  // replaced when fixed pitch is wanted.
  if (fixed && !QFontInfo(f).fixedPitch()) f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const int size = std::abs(m_settings.fontSize);
  if (size > 0) {
    // A negative size is in pixels and a positive one in points: -16 gives 16 pixels, 12 gives 12
    // points. Zero leaves the font's own size. ChooseFont stores sizes by the same rule.
    if (m_settings.fontSize < 0) {
      f.setPixelSize(size);
    } else {
      f.setPointSize(size);
    }
  }
  f.setWeight(static_cast<QFont::Weight>(std::clamp(m_settings.fontWeight, 100, 900)));
  f.setHintingPreference(QFont::PreferFullHinting);
  f.setFixedPitch(fixed);
  // A changed font reaches the field's changeEvent, which measures the columns again and rewraps
  // if their number differs.
  m_edit->setFont(f);
}

void EditorWindow::ApplyColours() {
  QPalette p = m_edit->palette();
  p.setColor(QPalette::Text, FromColour(m_settings.corEdit));
  p.setColor(QPalette::Base, FromColour(m_settings.corBkEdt));
  m_edit->setPalette(p);
}

void EditorWindow::SizeToMargins() {
  const QFontMetricsF fm(m_edit->font());
  const bool fixed = QFontInfo(m_edit->font()).fixedPitch();
  // The same character width as in EditorEdit::UpdateColumns. The two must stay alike, along with
  // the character of slack, or the window would not hold the columns it was sized for.
  const int charWidth = static_cast<int>(
      std::ceil(fixed ? fm.horizontalAdvance(QLatin1Char('0')) : fm.averageCharWidth()));
  const int margin = static_cast<int>(m_edit->document()->documentMargin());
  const int frame = m_edit->frameWidth();
  const int scroll = m_edit->verticalScrollBar()->sizeHint().width();
  // The text width, the document margins, a character of slack for a
  // hanging space and the caret, the scroll bar and the frame.
  const int width = TextWidthFor(m_settings.rmargem, charWidth, fixed) + 2 * margin + charWidth +
                    scroll + 2 * frame;
  const int lineHeight = static_cast<int>(std::ceil(fm.lineSpacing()));
  const int height = lineHeight * std::max(1, m_settings.edLin) + 2 * margin + 2 * frame + 2;
  // While this is set, resizeEvent does not take the computed height for one chosen by the user
  // and store it.
  m_sizing = true;
  resize(width, height + menuBar()->sizeHint().height());
  m_sizing = false;
}

// Pads to two digits: 7 shows as "Col=07", while 120 is shown in full.
void EditorWindow::ShowColumns(int columns) {
  m_columns->setText(QStringLiteral("Col=%1").arg(columns, 2, 10, QLatin1Char('0')));
}

void EditorWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // Only a resize of the visible window during editing counts as the user's wish for a number of
  // lines.
  if (m_sizing || !m_editing || !isVisible()) return;
  const QFontMetricsF fm(m_edit->font());
  const int lines = LinesIn(
      m_edit->viewport()->height() - 2 * static_cast<int>(m_edit->document()->documentMargin()),
      static_cast<int>(std::ceil(fm.lineSpacing())));
  // Dragging sends many resize events; the profile is written just when the number of whole lines
  // changes.
  if (lines != m_settings.edLin) {
    m_settings.edLin = lines;
    GlobalIni().PutInt(kMainSection, "EdLin", lines);
  }
}

void EditorWindow::SetTitle() {
  if (!m_reply) return;
  std::string to = m_reply->addressee.substr(0, kAddresseeShown);
  setWindowTitle(QStringLiteral("Reply to: %1").arg(FromWindows(to)));
}

// --- Editing -------------------------------------------------------------------------------

bool EditorWindow::Start(ReplyInProgress& reply, const std::string& text) {
  m_reply = &reply;
  m_result = EditResult{};
  m_result.outcome = EditResult::Outcome::Cancelled;
  m_lineWarned = false;
  m_attachFile.clear();
  m_attachName.clear();
  // The sound the reply came with is the reply's from now on.
  m_sound.TakeOver(reply.soundBlock);
  m_edit->SetMargem(m_settings.margem);
  SetTitle();
  // The font comes before the sizing, which measures it.
  ApplyFont();
  ApplyColours();
  SizeToMargins();
  // At the left edge of the screen, level with the reader's window.
  if (QWidget* owner = parentWidget()) {
    const QRect screen = owner->screen()->availableGeometry();
    move(screen.left(), std::max(screen.top(), owner->geometry().top()));
  }
  show();
  raise();
  activateWindow();
  if (!m_underliner && spell::SpellService::Instance()) {
    // Made once and kept for later replies, as they all use the same document.
    m_underliner = new spell::SpellHighlighter(m_edit->document(), spell::SpellService::Instance());
  }
  m_edit->SetEditorText(text);
  // Taken before the draft is offered, so text recovered from a draft counts as a change and
  // CancelEditing asks before dropping it.
  m_initial = m_edit->LogicalText();
  m_editing = true;
  OfferDraft();
  // Taken after the draft is offered: text just recovered is still in the draft file and need not
  // be written again until it changes.
  m_drafted = m_edit->LogicalText();
  m_edit->setFocus();
  m_draftTimer.start();
  // Loading may leave the column count as it was, and then no columnsChanged arrives, so the label
  // is set directly.
  ShowColumns(m_edit->columns());
  UpdateActions();
  return true;
}

EditResult EditorWindow::Result() {
  return m_result;
}

void EditorWindow::TextSettled() {
  // The rest follow when a menu opens (asking for the clipboard at every key
  // would cost a round trip to the display).
  m_actions[edcmd::kUndo]->setEnabled(m_edit->canUndo());
  m_actions[edcmd::kRedo]->setEnabled(m_edit->canRedo());
  if (!m_editing || m_lineWarned) return;
  // shownLines settles the field again from within its own signal. That ends at once, as Record
  // stores the new text before it emits. With a maxLine of 100 the warning comes at the 100th
  // line.
  if (m_edit->shownLines() > m_settings.maxLine - 1) {
    // Set before the box opens, so a change settled while it is up brings no second warning. Start
    // clears it, which makes it one warning per reply.
    m_lineWarned = true;
    char text[64];
    std::snprintf(text, sizeof text, "Text exceeded %i lines", m_settings.maxLine);
    m_prompter.ErrorBox(text);
  }
}

// The one way out of editing; a second call does nothing. An accepted reply keeps its draft and
// attachment until ReplyStored, while a cancelled one loses both here.
void EditorWindow::End(EditResult::Outcome outcome) {
  if (!m_editing) return;
  m_result = EditResult{};
  m_result.outcome = outcome;
  m_handedOut = outcome == EditResult::Outcome::Edited;
  StopSound();
  if (outcome == EditResult::Outcome::Edited) {
    // The text must be in the result first, since SoundBlockFor measures the finished reply to
    // place the block.
    m_result.text = m_edit->StoredText();
    if (m_reply) m_reply->soundBlock = SoundBlockFor(m_result.text);
  } else {
    DropDraft();
    m_attachFile.clear();
  }
  // Cleared before hiding and before the listeners are told, so they find the editor idle with its
  // result ready and may start the next reply.
  m_editing = false;
  m_draftTimer.stop();
  hide();
  emit ended();
  if (onEnded) onEnded();
}

void EditorWindow::Save() {
  End(EditResult::Outcome::Edited);
}

void EditorWindow::CancelEditing() {
  if (!m_editing) return;
  // An unchanged text is cancelled without asking. The comparison leaves out soft breaks, so
  // resizing the window does not count as a change.
  if (m_edit->LogicalText() != m_initial &&
      m_prompter.Ask("Cancel Reply?", Buttons::YesNo, 2) != Answer::Yes) {
    return;
  }
  End(EditResult::Outcome::Cancelled);
}

// Closing while a reply is edited first runs the header dialog. If that is refused, or no
// runHeader is set, the close is ignored and editing goes on.
void EditorWindow::closeEvent(QCloseEvent* e) {
  if (!m_editing) {
    e->accept();
    return;
  }
  // OK ("&Save") stores the reply; Cancel goes back to the text.
  if (runHeader && runHeader(HeaderMode::SaveOnClose)) {
    SetTitle();
    Save();
    e->accept();
    return;
  }
  SetTitle();
  e->ignore();
}

// To be called once the caller has stored the accepted reply, and before the next Start, which
// resets the result read here. m_handedOut makes it a no-op after a cancel or on a second call.
void EditorWindow::ReplyStored() {
  if (!m_handedOut) return;
  m_handedOut = false;
  if (!m_attachFile.empty() && recordAttachment) {
    // Only when the stored text still carries the line.
    const std::optional<std::string> named = AttachMarkerName(m_result.text);
    if (named && *named == m_attachName) recordAttachment(m_attachFile);
  }
  m_attachFile.clear();
  m_attachName.clear();
  // The text now exists elsewhere, so the draft can go.
  DropDraft();
}

void EditorWindow::ChangeHeader() {
  if (runHeader) runHeader(HeaderMode::ChangeHeader);
  SetTitle();
}

// Begins in dirSave, or in startDir if that is empty. Nothing is returned when no chooser is set.
std::optional<fs::path> EditorWindow::Choose(int filterId) {
  if (!chooseFile) return std::nullopt;
  const fs::path dir =
      fs::path(m_settings.dirSave.empty() ? m_settings.startDir : m_settings.dirSave);
  return chooseFile(filterId, dir);
}

void EditorWindow::IncludeFile() {
  // The selection will be replaced, so its characters count as room. Its soft breaks are taken out
  // first, as they do not count towards the length.
  const std::size_t room =
      IncludeRoom(static_cast<std::size_t>(m_edit->logicalLength()),
                  static_cast<std::size_t>(
                      m_edit->textCursor().selectedText().remove(QChar::LineSeparator).size()));
  if (room == 0) {
    m_prompter.ErrorBox("No space for insertion");
    return;
  }
  const std::optional<fs::path> file = Choose(kTextFilesFilter);
  if (!file) return;
  // Enough bytes for `room` characters in any form the file may be in.
  bool whole = true, ok = true;
  // At least 1 MiB is read: with room for 1000 characters, 4000 bytes would be asked for and
  // 1048576 are allowed. `whole` reports a file longer than that.
  const std::string bytes = ReadAll(*file, std::max<std::size_t>(room * 4, 1 << 20), whole, ok);
  if (!ok) {
    m_prompter.ErrorBoxPath("Opening File:\n ", *file);
    return;
  }
  IncludeText prepared = PrepareInclude(bytes, room, replyCodePage ? replyCodePage() : kCp437);
  // The message tells of text already left out, while the question may still stop the insertion.
  // Answering No leaves the reply as it was.
  if (prepared.cut || !whole) m_prompter.ErrorBoxPath("File too big,truncated ", *file);
  if (prepared.filled && m_prompter.Ask("File too big, continue?", Buttons::YesNo) != Answer::Yes) {
    return;
  }
  m_edit->InsertText(FromWindows(prepared.text));
}

void EditorWindow::AttachFile() {
  const std::optional<fs::path> file = Choose(kAnyFileFilter);
  if (!file) return;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(*file, ec);
  // Without an error from file_size, the second test still turns away anything that is not a
  // regular file.
  if (ec || !fs::is_regular_file(*file, ec)) {
    m_prompter.ErrorBoxPath("Opening File:\n ", *file);
    return;
  }
  const std::string name = Utf8ToWindows(file->filename().string());
  // A new cursor stands at position 0 without a selection, so the line goes to the top and
  // replaces nothing.
  QTextCursor start(m_edit->document());
  m_edit->setTextCursor(start);
  // If the typing limit refuses the line, no attachment is remembered.
  if (!m_edit->InsertText(FromWindows(AttachLine(name, size)))) return;
  // Recorded for the packet only when the reply is stored.
  m_attachFile = *file;
  m_attachName = name;
}

// --- Voice and music ---------------------------------------------------------------------

void EditorWindow::AddVoice(bool record) {
  if (!m_reply || !m_sound.MayAddVoice(m_reply->isPrivate, m_edit->shownLines(), m_prompter)) {
    return;
  }
  std::vector<std::uint8_t> samples;
  if (record) {
    if (recordVoice) samples = recordVoice();
  } else {
    const std::optional<fs::path> file =
        chooseFile ? chooseFile(kWaveFilesFilter, fs::path(m_settings.dirWave)) : std::nullopt;
    if (!file) return;
    LoadWav(samples, *file, kSoundBufferSize, m_prompter);
  }
  if (samples.empty()) return;
  // Checked while the samples are still here; the next line moves them into m_sound, and playback
  // then reads them from there.
  SoundLevelCheck(samples, m_prompter);
  m_sound.SetVoice(std::move(samples));
  PlayVoice(*m_voiceSink, m_sound.bytes(), m_settings.playVol, m_prompter);
  UpdateActions();
}

void EditorWindow::InsertMusic() {
  if (!m_reply || !m_sound.MayAddMusic(m_reply->isPrivate, m_edit->shownLines(), m_prompter)) {
    return;
  }
  const std::optional<fs::path> file =
      chooseFile ? chooseFile(kMidiFilesFilter, fs::path(m_settings.dirMidi)) : std::nullopt;
  if (!file) return;
  m_sound.SetMusic(LoadMidi(*file, m_prompter));
  UpdateActions();
}

void EditorWindow::PlayMusic() {
  // With MIDI turned off in the settings, this does nothing and shows no message.
  if (!m_sound.music() || m_settings.noMidi) return;
  m_midi->Play(m_sound.bytes(), m_prompter);
}

void EditorWindow::StopSound() {
  if (m_voiceSink) m_voiceSink->Stop();
  if (m_midi) m_midi->Stop();
}

// Returns the block to store with `text`, or nothing when there is no voice or music. It finishes
// a trial copy of the reply to learn how many bytes will stand before the block.
std::string EditorWindow::SoundBlockFor(const std::string& text) {
  if (!m_reply || (!m_sound.voice() && !m_sound.music())) return {};
  const BoardProfile* b = board ? board() : nullptr;
  // The text is finished as the reply will be, with one byte standing for
  // the block: what stands in front of it is what the block must fit behind.
  FinishOptions fo;
  fo.codePage = b ? b->replyCP : (replyCodePage ? replyCodePage() : kCp437);
  fo.newReply = !m_reply->editing;
  if (b) {
    fo.signature = b->sig;
    fo.address1 = b->add1;
    fo.address2 = b->add2;
  }
  // Keeps the line limit out of this trial run.
  fo.maxLine = INT_MAX;
  fo.soundBlock = std::string(1, static_cast<char>(kPacketLineEnd));
  // Less the one byte standing for the block: a finished text of 501 bytes gives 500. The block is
  // asked to fit from there up to kLongHeaderReserve bytes further on.
  const std::size_t lowest = FinishReplyText(text, fo).text.size() - 1;
  return m_sound.Block(lowest, lowest + kLongHeaderReserve, b ? b->codeMode : 0, m_prompter);
}

void EditorWindow::ChooseFont() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(
      &ok, m_edit->font(), this, QString(),
      m_settings.editFont ? QFontDialog::MonospacedFonts : QFontDialog::FontDialogOptions());
  if (!ok) return;
  m_settings.fontEdit = Utf8ToWindows(chosen.family().toStdString());
  // pixelSize() is -1 for a font set in points. A pixel size is stored as a negative number, which
  // is how ApplyFont tells the two apart.
  m_settings.fontSize = chosen.pixelSize() > 0 ? -chosen.pixelSize() : chosen.pointSize();
  m_settings.fontWeight = static_cast<int>(chosen.weight());
  ProfileFile global = GlobalIni();
  global.PutString(kMainSection, "FontEdit", m_settings.fontEdit);
  global.PutInt(kMainSection, "FontSize", m_settings.fontSize);
  global.PutInt(kMainSection, "FontWeight", m_settings.fontWeight);
  ApplyFont();
  // A new character width changes the window size needed for the same margin.
  SizeToMargins();
}

void EditorWindow::ChooseColour(bool text) {
  // One reference serves both colours: the dialog starts from the field and the choice is written
  // back to it. An invalid colour means the dialog was cancelled.
  Colour& field = text ? m_settings.corEdit : m_settings.corBkEdt;
  const QColor c = QColorDialog::getColor(FromColour(field), this);
  if (!c.isValid()) return;
  field = ToColour(c);
  GlobalIni().PutString(kColorsSection, text ? "CorEdit" : "CorBkEdt", FormatColour(field));
  ApplyColours();
}

void EditorWindow::SpellCheck(bool selectionOnly) {
  spell::SpellService* service = spell::SpellService::Instance();
  if (!service || m_spelling) return;
  // The wrap holds still while the check walks the text, so the positions it
  // keeps stay right; each change it makes is one undo step.
  m_spelling = true;
  // Settled while the wrap is still free, so pending changes are wrapped and recorded before the
  // check begins.
  m_edit->Settle();
  m_edit->SetWrapHeld(true);
  spell::SpellCheckEdit(m_edit, selectionOnly, service);
  // Letting go rewraps the whole text, as corrected words may have changed the lengths of lines.
  m_edit->SetWrapHeld(false);
  m_spelling = false;
  activateWindow();
  m_edit->setFocus();
  UpdateActions();
}

// Rebuilds the dictionary entries each time the menu opens, after taking out those of the last
// time, separator included.
void EditorWindow::FillDictionaries() {
  for (QAction* a : m_dictionaryActions) {
    m_spellMenu->removeAction(a);
    // Deleted later, not at once: ChooseDictionary gets here from the triggered signal of one of
    // these very actions.
    a->deleteLater();
  }
  m_dictionaryActions.clear();
  spell::SpellService* service = spell::SpellService::Instance();
  if (!service) return;
  const auto& entries = service->Entries();
  const int current = service->Current();
  // At most five entries, with a separator before the first. Positions count from 1, as the
  // comparison with Current() needs, so the entry at index 0 is position 1.
  for (std::size_t i = 0; i < entries.size() && i < 5; ++i) {
    if (i == 0) m_dictionaryActions.push_back(m_spellMenu->addSeparator());
    auto* a = m_spellMenu->addAction(FromWindows(entries[i].second));
    const int position = static_cast<int>(i) + 1;
    a->setCheckable(true);
    a->setChecked(position == current);
    a->setEnabled(!m_spelling);
    connect(a, &QAction::triggered, this, [this, position] { ChooseDictionary(position); });
    m_dictionaryActions.push_back(a);
  }
}

void EditorWindow::ChooseDictionary(int position) {
  if (spell::SpellService* service = spell::SpellService::Instance()) {
    service->ChooseDictionary(position);
  }
  FillDictionaries();
}

void EditorWindow::ShowContextMenu(const QPoint& at) {
  QMenu menu(this);
  if (m_underliner) {
    // The cursor comes back with the word under the mouse selected; an empty selection means there
    // is nothing to suggest for.
    const QTextCursor word = spell::SpellHighlighter::WordAt(m_edit->cursorForPosition(at));
    const QString text = word.selectedText();
    if (!text.isEmpty() && !m_underliner->IsAccepted(text)) {
      for (const QString& s : m_underliner->Suggestions(text)) {
        menu.addAction(s, this, [this, word, s] {
          // The copied cursor still has the word selected, so inserting replaces it. Settling at
          // once makes the correction one undo step.
          QTextCursor c = word;
          c.insertText(s);
          m_edit->Settle();
        });
      }
      menu.addAction(QStringLiteral("Skip"), this, [this, text] { m_underliner->Skip(text); });
      menu.addSeparator();
    }
  }
  // This menu has no aboutToShow connection like those of the menu bar, so the shared actions are
  // refreshed by hand.
  UpdateActions();
  for (int c :
       {edcmd::kUndo, edcmd::kRedo, edcmd::kCut, edcmd::kCopy, edcmd::kPaste, edcmd::kSelectAll}) {
    // Adding an existing action does not hand it over, so it outlives this local menu.
    menu.addAction(m_actions[c]);
  }
  menu.exec(m_edit->viewport()->mapToGlobal(at));
}

// --- Draft -------------------------------------------------------------------------------------

void EditorWindow::SaveDraft() {
  if (!m_editing || m_draftPath.empty()) return;
  const QString now = m_edit->LogicalText();
  // Most ticks of the timer end here when the user is not typing.
  if (now == m_drafted) return;
  std::string body(kDraftMagic);
  body += "To: " + (m_reply ? m_reply->addressee : std::string()) + "\r\n";
  body += "Subj: " + (m_reply ? m_reply->subject : std::string()) + "\r\n\r\n";
  std::string text = ToWindows(now);
  for (const char c : text) {
    if (c == '\n') {
      body += "\r\n";
    } else {
      body += c;
    }
  }
  // Written beside and renamed, so a crash mid-write keeps the older draft.
  std::error_code ec;
  fs::create_directories(m_draftPath.parent_path(), ec);
  const fs::path temp = m_draftPath.string() + ".new";
  {
    // The inner block closes the file before it is renamed. After a failed write the function
    // returns and the earlier draft stays in place.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    if (!out) return;
  }
  fs::rename(temp, m_draftPath, ec);
  // Updated after a successful rename only, so a failed attempt is repeated at the next tick.
  if (!ec) m_drafted = now;
}

// A failed removal is ignored through the error code, so ending a reply does not throw over it.
void EditorWindow::DropDraft() {
  std::error_code ec;
  if (!m_draftPath.empty()) fs::remove(m_draftPath, ec);
  m_drafted.clear();
}

// Offers the text of a leftover draft in place of the one just loaded. A file that does not begin
// with the magic line, or has no empty line after its head, is left untouched.
void EditorWindow::OfferDraft() {
  std::error_code ec;
  if (m_draftPath.empty() || !fs::exists(m_draftPath, ec)) return;
  bool whole = true, ok = true;
  const std::string bytes = ReadAll(m_draftPath, kTextBufferSize * 2, whole, ok);
  if (!ok || bytes.rfind(kDraftMagic, 0) != 0) return;
  const std::size_t bodyAt = bytes.find("\r\n\r\n", kDraftMagic.size());
  if (bodyAt == std::string::npos) return;
  const std::string head = bytes.substr(kDraftMagic.size(), bodyAt - kDraftMagic.size());
  std::string question = "A reply was being written when Tazlon last stopped.\n" + head +
                         "\n\nTake its text back into the editor?";
  if (m_prompter.Ask(question, Buttons::YesNo) == Answer::Yes) {
    // Skips the four bytes of "\r\n\r\n", so the text begins right after the empty line. Loading
    // it this way also clears the undo history.
    m_edit->SetEditorText(std::string_view(bytes).substr(bodyAt + 4));
  } else {
    // Kept aside once more rather than lost.
    fs::path old = m_draftPath;
    // TAZDRAFT.TXT becomes TAZDRAFT.OLD, taking the place of one kept earlier, and the next draft
    // can use the usual name.
    old.replace_extension(".OLD");
    fs::rename(m_draftPath, old, ec);
  }
}

}  // namespace tazlon
