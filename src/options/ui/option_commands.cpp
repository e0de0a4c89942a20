/*
 * Runs the commands behind the forward, door control, users, keywords and option dialogs, and
 * carries their results into the session, the reply store and the profiles. Where a command needs
 * a packet or a board, it checks for that first, then builds its dialog on the stack from the
 * values in force and runs it modally. A dialog with something to save gets a hook that writes a
 * profile while the dialog is still open and reports failure through WriteOk. New replies go into
 * the store and are then announced by RepliesChanged. Forwarding, copying and the users dialog
 * share one remembered selection, m_selectedUser.
 */
#include "options/ui/option_commands.h"

#include <QWidget>
#include <ctime>
#include <optional>

#include "core/codepage.h"
#include "core/commands.h"
#include "core/profile_file.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "options/door_control.h"
#include "options/forward.h"
#include "options/keywords.h"
#include "options/option_values.h"
#include "options/ui/door_dialog.h"
#include "options/ui/list_dialogs.h"
#include "options/ui/option_dialogs.h"
#include "packet/packet_session.h"
#include "reply/compose.h"
#include "reply/reply_file.h"
#include "reply/ui/reply_commands.h"
#include "view/ui/message_display.h"

namespace tazlon {

namespace {

// Local time, for stamping the replies stored here. localtime_r fills the caller's own struct,
// where plain localtime would hand back a buffer shared by the whole process.
std::tm Now() {
  const std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  return when;
}

}  // namespace

OptionCommands::OptionCommands(CommandHost& host, PacketSession& session, ReplyFile& store,
                               QObject* parent)
    : QObject(parent), m_host(host), m_session(session), m_store(store) {}

OptionCommands* RegisterOptionCommands(CommandRegistry& registry, CommandHost& host,
                                       PacketSession& session, ReplyFile& store, QObject* parent) {
  auto* commands = new OptionCommands(host, session, store, parent);
  commands->Register(registry);
  return commands;
}

// The handlers hold `this`, so the registry must not run these commands once this object is gone.
// The int each handler is given is ignored.
void OptionCommands::Register(CommandRegistry& registry) {
  using namespace cmd;
  auto add = [&registry](int command, std::function<void(int)> run) {
    registry.Register(command, {std::move(run), {}});
  };
  add(kForward, [this](int) { Forward(); });
  add(kDoorControl, [this](int) { DoorControl(); });
  add(kUsers, [this](int) { Users(); });
  add(kKeywords, [this](int) { Keywords(); });
  add(kReplyOptions, [this](int) { ReplyOptions(); });
  add(kOptions, [this](int) { Options(); });
  add(kBbsOptions, [this](int) { BbsOptions(); });
}

// The write has already been tried when this is called: `written` is its result, passed straight
// through after a failure is told. That lets a save hook return this call directly.
bool OptionCommands::WriteOk(bool written, const ProfileFile& file) {
  if (!written) m_host.prompter().ErrorBoxPath("Writing File:\n ", file.path());
  return written;
}

// Call this only after the store has taken a reply. The menus are updated last, so that they are
// refreshed against the new count and the changed mark.
void OptionCommands::RepliesChanged() {
  m_session.SetReplyCount(m_store.count());
  m_session.SetRepliesChanged();
  m_host.UpdateMenus();
}

// --- Forward ---------------------------------------------------------------------------

void OptionCommands::Forward() {
  if (!m_session.packetOpen() || m_session.shownMessage() < 0) return;
  // The sync comes before the full() test, so the limit is checked on the store as it stands for
  // this session.
  SyncReplyStore(m_store, m_session);
  Prompter& prompter = m_host.prompter();
  if (m_store.full()) {
    prompter.ErrorBox("Maximum replies exceeded (256)");
    return;
  }
  const PacketTables& tables = m_session.tables();
  const int message = m_session.shownMessage();
  QwkHeader header = QwkHeader::Blank();
  std::string text;
  // A message that cannot be fetched ends the command before the dialog opens, with nothing
  // changed.
  if (FetchMessage(tables, message, header, text) < 0) return;
  BoardProfile& board = m_session.board();
  Settings& settings = m_host.settings();
  DisplayOptions opt;
  opt.packetCodePage = board.replyCP;
  opt.beep = false;
  opt.dateOrder = settings.iDate;
  opt.dateSeparator = settings.sDate;

  const ReplyAreas areas = AreasOfSession(m_session);
  // The private area when the board has one, else the message's own.
  const std::uint16_t conference = board.privateConference >= 0
                                       ? static_cast<std::uint16_t>(board.privateConference)
                                       : header.Conference();
  UsersList users(board.users, m_selectedUser);
  m_host.SetHelpContext(help::kForward);
  CopyDialog d(CopyDialog::Mode::Forward, users, areas.names, areas.IndexOf(conference), true,
               settings.edForwd != 0, prompter, m_host.dialogParent());
  // Cancel ends here, before the EdForwd setting or the store is touched. RunCopyDialog has by
  // then already kept the names and the selection.
  if (!RunCopyDialog(d, users)) return;

  // The tick is remembered as the default for the next forward, and the global profile is written
  // only when it differs from the setting. A failed write is told, but the forward goes on.
  if (d.editFirst() != (settings.edForwd != 0)) {
    settings.edForwd = d.editFirst() ? 1 : 0;
    ProfileFile global = GlobalIni();
    WriteOk(global.PutInt(kMainSection, "EdForwd", settings.edForwd), global);
  }
  ForwardJob job;
  job.shown = DecodeHeader(header, 0, opt);
  job.messageText = text;
  job.addressee = d.name();
  job.toPrefix = TildeToSpace(board.to);
  job.userName = UserNameOfSession(m_session);
  // The dialog deals in positions in `areas`, the reply in conference numbers. IndexOf made the
  // opening position above, and ConferenceAt turns the chosen one back, so both must use the same
  // `areas`.
  job.conference = areas.ConferenceAt(d.area());
  job.isPrivate = d.isPrivate();
  job.replyCodePage = board.replyCP;
  if (!StoreForward(m_store, job, Now(), prompter)) return;
  RepliesChanged();
  // By now edForwd equals the dialog's tick, whether it was changed or not. The editor is posted
  // as a command, after the reply is stored and counted, so there is a reply to open.
  if (settings.edForwd) m_host.PostCommand(cmd::kEditReply, cmd::kEditForwarded);
}

bool OptionCommands::RunCopyDialog(CopyDialog& d, UsersList& users) {
  ProfileFile& profile = m_session.profile();
  // Save List writes while the dialog is running, whatever its final answer. The hook refers to
  // the session's profile, not to a local copy, so it stays valid after this function's own
  // variables are gone.
  d.saveList = [this, &profile](const std::vector<std::string>& names) {
    return WriteOk(SaveUsers(profile, names), profile);
  };
  connect(&d, &CopyDialog::helpRequested, this, [this](int c) { m_host.OpenHelp(c); });
  const bool ok = d.exec() == QDialog::Accepted;
  // Names typed here stay in memory; the profile has them only after Save List.
  m_session.board().users = users.names();
  // Read after exec() on both answers, so a cancelled dialog also moves the place where the next
  // one starts.
  m_selectedUser = users.selected();
  return ok;
}

void OptionCommands::ServeReplyCopy(ReplyCommands& replies) {
  // The hook is called later, whenever a reply is copied, so it looks up the board, the areas and
  // the selection afresh each time. It holds `this`, so this object must still exist then. An
  // empty result means the user cancelled.
  replies.chooseCopy = [this](std::uint16_t conference,
                              bool isPrivate) -> std::optional<ReplyCommands::CopyChoice> {
    BoardProfile& board = m_session.board();
    const ReplyAreas areas = AreasOfSession(m_session);
    UsersList users(board.users, m_selectedUser);
    CopyDialog d(CopyDialog::Mode::Copy, users, areas.names, areas.IndexOf(conference), isPrivate,
                 false, m_host.prompter(), m_host.dialogParent());
    if (!RunCopyDialog(d, users)) return std::nullopt;
    return ReplyCommands::CopyChoice{d.name(), areas.ConferenceAt(d.area())};
  };
}

// --- Door control --------------------------------------------------------------------------

void OptionCommands::DoorControl() {
  if (!m_session.packetOpen() && !m_session.replyOnly()) return;
  SyncReplyStore(m_store, m_session);
  Prompter& prompter = m_host.prompter();
  // Told before the user builds a message that could not be stored.
  if (m_store.full()) {
    prompter.ErrorBox("Maximum replies exceeded (256)");
    return;
  }
  const ReplyAreas areas = AreasOfSession(m_session);
  std::vector<DoorArea> doorAreas;
  // The last name is the "- none -" entry, which is no area for a door message: four names give
  // three door areas. Writing the test as i + 1 < size also copes with an empty list, where size -
  // 1 would wrap round to a huge unsigned number.
  for (std::size_t i = 0; i + 1 < areas.names.size(); ++i)
    doorAreas.push_back({areas.names[i], areas.conferences[i]});
  // These are the values for a reply-only session: the door named in the board's profile and the
  // first area. An open packet replaces the door with its own, converted from the packet's code
  // page.
  std::string door = m_session.board().door;
  std::uint16_t conference = areas.ConferenceAt(0);
  if (m_session.packetOpen()) {
    const PacketTables& t = m_session.tables();
    door = PacketToWindows(t.facts.doorName, t.codePage);
    const int area = m_session.area();
    // The last area of the table is left out: with five areas, 0 to 3 give their own conference,
    // while 4, or a negative area, keeps the first one's.
    if (area >= 0 && area + 1 < t.AreaCount())
      conference = t.areas[static_cast<std::size_t>(area)].conference;
  }
  m_host.SetHelpContext(help::kDoorControl);
  ProfileFile& profile = m_session.profile();
  DoorDialog d(
      doorAreas, [&profile] { return PointerResetLines(profile); }, prompter,
      m_host.dialogParent());
  connect(&d, &DoorDialog::helpRequested, this, [this](int c) { m_host.OpenHelp(c); });
  if (d.exec() != QDialog::Accepted) return;
  const ReplyHeader h = DoorControlHeader(door, UserNameOfSession(m_session), conference);
  if (StoreDoorControl(m_store, d.text(), h, m_session.board().replyCP, Now(), prompter) ==
      DoorStore::Stored)
    RepliesChanged();
}

// --- Users and keywords -------------------------------------------------------------------

void OptionCommands::Users() {
  if (!m_session.ChooseBoard()) return;
  BoardProfile& board = m_session.board();
  ProfileFile& profile = m_session.profile();
  UsersList users(board.users, m_selectedUser);
  m_host.SetHelpContext(help::kUsers);
  UsersDialog d(users, m_session.bbsId(), m_host.prompter(), m_host.dialogParent());
  d.saveList = [this, &profile](const std::vector<std::string>& names) {
    return WriteOk(SaveUsers(profile, names), profile);
  };
  connect(&d, &UsersDialog::helpRequested, this, [this](int c) { m_host.OpenHelp(c); });
  if (d.exec() == QDialog::Accepted) {
    // The session's list changes only here, after accept. While the dialog runs, the edits live in
    // the local `users`.
    board.users = users.names();
  } else {
    // Cancel undoes what was added and deleted here.
    board.users = LoadUsers(profile);
    // The list is rebuilt from the reloaded names, so that the selection kept below comes from the
    // list now in force and not from the edited one.
    users = UsersList(board.users, users.selected());
  }
  m_selectedUser = users.selected();
}

void OptionCommands::Keywords() {
  if (!m_session.ChooseBoard()) return;
  ProfileFile& profile = m_session.profile();
  m_host.SetHelpContext(help::kKeywords);
  KeywordsDialog d(LoadKeywords(profile), m_session.bbsId(), m_host.prompter(),
                   m_host.dialogParent());
  d.saveList = [this, &profile](const std::vector<std::string>& words) {
    return WriteOk(SaveKeywords(profile, words), profile);
  };
  connect(&d, &KeywordsDialog::helpRequested, this, [this](int c) { m_host.OpenHelp(c); });
  // The answer is not needed: the dialog edits its own words, and the saveList hook is the only
  // way they leave it.
  d.exec();
}

// --- Option dialogs -------------------------------------------------------------------------

void OptionCommands::ReplyOptions() {
  Settings& s = m_host.settings();
  const bool boardCurrent = !m_session.bbsId().empty();
  // The board's code page wins over the global one while a board is current. The dialog opens on
  // it, and later tests for a change compare with it.
  const int inForce = boardCurrent ? m_session.board().replyCP : s.replyCP;
  m_host.SetHelpContext(help::kReplyOptions);
  ReplyOptionsDialog d(ReplyOptionsOf(s, inForce), m_host.dialogParent());
  int chosenCodePage = inForce;
  d.store = [this, &s, inForce, &chosenCodePage](const ReplyOptionValues& v) {
    ProfileFile global = GlobalIni();
    // The file is written first. If that fails, the settings in memory stay as they were and the
    // false result keeps the dialog open.
    if (!WriteOk(WriteReplyOptions(global, v, v.replyCP != inForce), global)) return false;
    ApplyReplyOptions(s, v);
    chosenCodePage = v.replyCP;
    return true;
  };
  connect(&d, &ReplyOptionsDialog::helpRequested, this, [this](int c) { m_host.OpenHelp(c); });
  // With the code page untouched, neither assignment below is made. If the board uses 1 and the
  // global setting is 2, a plain OK does not copy the board's 1 over the 2 here.
  if (d.exec() != QDialog::Accepted || chosenCodePage == inForce) return;
  s.replyCP = chosenCodePage;
  // Both are set, so the change holds for the current board at once as well as for the global
  // setting. CP 437, the radio button with id 2, then posts kCodePageFirst + 2.
  if (boardCurrent) m_session.board().replyCP = chosenCodePage;
  // The screen follows a code page it can show; 7-bit ASCII keeps the one in force.
  if (chosenCodePage < kAsciiCodePage) m_host.PostCommand(cmd::kCodePageFirst + chosenCodePage);
}

void OptionCommands::Options() {
  Settings& s = m_host.settings();
  // Taken before the dialog opens, as the hook needs it to tell a new button choice from the old
  // one.
  const int buttonsInForce = ButtonChoice(s.toolbar, s.barfix);
  m_host.SetHelpContext(help::kOptions);
  OptionsDialog d(OptionsOf(s), m_host.dialogParent());
  d.store = [this, &s, buttonsInForce](const OptionValues& v) {
    ProfileFile global = GlobalIni();
    if (!WriteOk(WriteOptions(global, v, v.buttons != buttonsInForce), global)) return false;
    const int shownBefore = s.toolbar;
    ApplyOptions(s, v);
    if (v.buttons == buttonsInForce) return true;
    // The toolbar command takes the bar away and puts it back in the
    // chosen style; the settings already say which.
    s.toolbar = shownBefore;
    // Each post toggles the bar, so the old visibility must be back in s.toolbar first. Shown and
    // going to fixed buttons posts twice, off then on; shown and going to "Don't display" posts
    // once, and so does hidden to shown.
    if (shownBefore) m_host.PostCommand(cmd::kToolbar);
    if (v.buttons != 0) m_host.PostCommand(cmd::kToolbar);
    return true;
  };
  connect(&d, &OptionsDialog::helpRequested, this, [this](int c) { m_host.OpenHelp(c); });
  d.exec();
}

void OptionCommands::BbsOptions() {
  if (!m_session.ChooseBoard()) return;
  ProfileFile& profile = m_session.profile();
  BoardProfile& board = m_session.board();
  m_host.SetHelpContext(help::kBbsOptions);
  BbsOptionsDialog d(BbsOptionsOf(board, profile), m_host.dialogParent());
  // The hook only writes the profile. The board in memory is brought up to date after OK, from
  // what was written.
  d.store = [this, &profile](const BbsOptionValues& v) {
    return WriteOk(WriteBbsOptions(profile, v), profile);
  };
  connect(&d, &BbsOptionsDialog::helpRequested, this, [this](int c) { m_host.OpenHelp(c); });
  if (d.exec() != QDialog::Accepted) return;
  // Loaded again as a board is loaded: the spaces come back, the tagline
  // file's count is read.
  const BoardProfile fresh = LoadProfile(profile, m_session.bbsId(), board.replyCP, board.viewCP,
                                         false, m_session.global());
  // Only the fields this dialog can affect are copied. Assigning the whole of `fresh` would also
  // replace the rest of the board, such as users typed in a copy dialog and not yet saved.
  board.sig = fresh.sig;
  board.add1 = fresh.add1;
  board.add2 = fresh.add2;
  board.tags = fresh.tags;
  board.tagFile = fresh.tagFile;
  board.tagCount = fresh.tagCount;
  board.forMe = fresh.forMe;
  board.saveNew = fresh.saveNew;
  board.codeMode = fresh.codeMode;
  m_host.UpdateMenus();
}

}  // namespace tazlon
