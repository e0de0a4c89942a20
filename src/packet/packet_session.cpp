/*
 * Runs one mail packet from opening to closing: it unpacks the archive into the work directory,
 * has ReadPacket build the tables, takes in the replies of an earlier reply packet and packs them
 * again at the close. Opening goes StartOpen, ReadUnpacked, FinishOpen; closing goes Close,
 * FinishClose. A step that starts an outside program sets m_wait and returns; Tick later turns the
 * program's end into a command number, and Complete resumes the chain at the matching step.
 * m_recovering, m_tookOver, m_repliesChanged and m_packing carry what a later step must know. The
 * work directory holds the user's unpacked replies, so it may be emptied only after they are
 * packed or given up.
 */
#include "packet/packet_session.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

#include "core/busy.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "packet/bbs_profiles.h"
#include "packet/packet_reader.h"
#include "zip/unzip.h"
#include "zip/zip_create.h"

namespace tazlon {
namespace fs = std::filesystem;

namespace {

// A directory, an empty path and a path that cannot be queried count as absent; the error_code
// overload keeps a failed query from throwing.
bool Exists(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// Serves the error boxes only. Arguments are joined without quotes, so a path with blanks reads
// ambiguously here; the runner gets them as a separate list.
std::string CommandLine(const fs::path& program, const std::vector<std::string>& args) {
  std::string line = program.filename().string();
  for (const auto& a : args) line += " " + a;
  return line;
}

// Results 0 and 1 let the caller go on with what was unpacked, the same threshold UnpackerFailed
// applies to an exit code.
bool Failed(ZipResult r) {
  return ToInt(r) > 1;
}

// `dir` / `name` as it exists in any letter case, else with this spelling.
fs::path FoundOrNamed(const fs::path& dir, const std::string& name) {
  // The fallback makes the result usable as the target of a file yet to be written, while an
  // existing file keeps its spelling instead of gaining a twin.
  fs::path found = FindFileNoCase(dir, name);
  return found.empty() ? dir / name : found;
}

// The outside unpacker ended in failure (Info-ZIP's unzip ends with 1 after
// mere warnings).
bool UnpackerFailed(ProgramRunner& runner) {
  // Codes 0 and 1 pass; a negative code or one from 2 up is a failure.
  const int code = runner.ExitCode();
  return code < 0 || code > 1;
}

// Removes every spelling of `name` in `dir`.
void RemoveEverySpelling(const fs::path& dir, const std::string& name) {
  // Each removal lets the next lookup find another spelling. A file that cannot be removed would
  // be found again without end, hence the break.
  for (fs::path p; !(p = FindFileNoCase(dir, name)).empty();) {
    std::error_code ec;
    if (!fs::remove(p, ec)) break;
  }
}

}  // namespace

// The numbers must match the cases in Complete. Both editor states share 92, which Complete
// ignores.
int CompletionCommand(WaitState state) {
  switch (state) {
    case WaitState::Unpack:
      return 91;
    case WaitState::InternalEditor:
      return 92;
    case WaitState::UnpackReplies:
      return 93;
    case WaitState::Pack:
      return 94;
    case WaitState::PackThenOpen:
      return 95;
    case WaitState::UnpackMake:
      return 96;
    case WaitState::OutsideEditor:
      return 92;
    default:
      return 0;
  }
}

// No board is known yet, so m_profile starts as the global profile; FinishClose puts it back to
// that. The unzip and zip hooks get working defaults here, and an empty one makes the session use
// the outside program even when inZip is set.
PacketSession::PacketSession(Settings& settings, Prompter& prompter, SessionView& view,
                             ProgramRunner& runner)
    : m_settings(settings),
      m_prompter(prompter),
      m_view(view),
      m_runner(runner),
      m_global(GlobalIni()),
      m_profile(GlobalIni()),
      m_displayCP(settings.viewCP) {
  m_knownBoards = KnownBoards(m_global);
  m_sort = SortChoice::Subject;
  m_hooks.unzip = [](const fs::path& archive, const fs::path& dir, Prompter& p) {
    return UnzipArchive(archive, dir, p);
  };
  // Captures `this` for workDir(), so the hook holds only while this session object stays at its
  // address.
  m_hooks.zip = [this](const fs::path& archive, const std::vector<fs::path>& files, Prompter& p) {
    std::string path = archive.string();
    std::vector<std::string> list;
    for (const auto& f : files) list.push_back(f.string());
    ZipCreateContext context{p, workDir(), nullptr};
    ZipResult r = ZipFiles(path, list, context);
    if (r != ZipResult::kOk) {
      std::error_code ec;
      fs::remove(path, ec);  // an incomplete archive is never left as the reply packet
    }
    return r;
  };
}

// Built from m_bbsId on each call, like ReplyPacketPath, so both are of use only between the
// choice of a board and the clearing of the id in FinishClose.
fs::path PacketSession::ReplyFilePath() const {
  return FoundOrNamed(workDir(), ReplyFileName(m_bbsId));
}

fs::path PacketSession::ReplyPacketPath() const {
  return FoundOrNamed(m_settings.dirUp, ReplyPacketName(m_bbsId));
}

// Uses the code page ReadPacket settled on: the board's own when its profile names one, otherwise
// the one in the options.
std::string PacketSession::PacketText(const std::string& s) const {
  return PacketToWindows(s, m_tables.codePage);
}

// --- Opening ----------------------------------------------------------------

int PacketSession::Open(const std::string& path) {
  if (path.empty()) return 0;
  // Stored before the close, because FinishClose reads it once the old packet is gone. If the user
  // cancels that close, m_currentPacket still names the packet that is open.
  m_packetPath = path.substr(0, kPathRoom);
  if (m_open || repliesPending()) {
    // The close asks its questions and then opens the packet-path buffer.
    return Close(true);
  }
  // Must run before StartOpen: a Yes replaces m_packetPath with the path from the flag file, and
  // the packet just asked for is not opened.
  m_recovering = RecoveryCheck();
  StartOpen();
  return 1;
}

// ReadUnpacked writes FLAG.OK and FinishClose empties the directory, so a flag found here belongs
// to a session that did not get that far. Answering No returns false, and StartOpen then goes on
// to empty the work directory.
bool PacketSession::RecoveryCheck() {
  auto flag = ReadFlagFile(workDir());
  if (!flag) return false;
  std::string date = DisplayFileTime(FileTimeText(FindFileNoCase(workDir(), "FLAG.OK")),
                                     m_settings.iDate, m_settings.sDate);
  const std::string text =
      PathText("Packet ", *flag, " at work area\nDate: " + date + " \nRecover?");
  if (m_prompter.AskUtf8(text, Buttons::YesNo) != Answer::Yes) return false;
  m_packetPath = *flag;
  return true;
}

void PacketSession::StartOpen() {
  // The archive's own file time identifies the packet later: the saved position is looked up by
  // it, and an earlier reply packet is judged old by it.
  m_fileDate = ComparableFileDate(FileTimeText(m_packetPath));
  LruTouch(m_settings.lru, m_packetPath);
  m_view.StateChanged();
  // A recovery skips emptying and unpacking, as the files in the work directory are the very thing
  // to be recovered.
  if (!m_recovering) {
    m_view.StopSound();
    fs::path work = workDir();
    MakeDirectories(work.string());
    if (!MayEmptyWorkDir()) {
      m_view.StateChanged();
      return;
    }
    EmptyDirectory(work);
    if (m_settings.inZip && m_hooks.unzip) {
      if (Failed(m_hooks.unzip(m_packetPath, work, m_prompter))) return;
    } else {
      // m_wait is set only after a successful start. Set earlier, a failed start would make Tick
      // find nothing running and send command 91 for an empty directory.
      if (!StartUnpacker(m_packetPath)) return;
      m_wait = WaitState::Unpack;
      m_view.ShowWait(m_packetPath);
      return;
    }
  }
  ReadUnpacked();
}

// Returns as soon as the program runs; the caller sets m_wait so that Tick can notice its end.
bool PacketSession::StartUnpacker(const std::string& archive) {
  fs::path program = ProgramFile(kUnpackerName);
  std::vector<std::string> args = {archive, workDir().string()};
  if (!m_runner.Start(program, args)) {
    m_prompter.ErrorBoxPath("Can't unpack file ", CommandLine(program, args));
    return false;
  }
  return true;
}

void PacketSession::ReadUnpacked() {
  m_view.HideWait();
  m_tables.Clear();
  ReadOptions o;
  o.workDir = workDir();
  o.codePage = m_settings.replyCP;
  o.searchCase = m_settings.searchCase != 0;
  o.dateOrder = m_settings.iDate;
  o.dateSeparator = m_settings.sDate;
  // ReadPacket calls this midway, once it has the BBSID, because the keywords and the code page
  // must be known before it scans the messages.
  o.loadBoard = [](const std::string& id) {
    BoardSettings b;
    ProfileFile p = BoardProfileFile(id);
    // Reading stops at the first empty key: with key1, key2 and key4 set, key4 is not used.
    for (int k = 1; k <= 32; ++k) {
      std::string word = p.GetString("Keys", "key" + std::to_string(k), "", 16);
      if (word.empty()) break;
      b.keywords.push_back(word);
    }
    // Fourteen characters hold "yy/mm/dd hh:mm" (8 + 1 + 5), the part ReadPacket compares. An
    // empty value leaves lastUp unset, and the packet then counts as new.
    std::string last = p.GetString(id, "LastUp", "", 14);
    if (!last.empty()) b.lastUp = last;
    b.codePage = p.GetInt(kMainSection, "ReplyCP", -1);
    return b;
  };
  // ReadPacket has already reported the cause. It also returns 0 for a packet without messages, so
  // such a packet ends here too, before FLAG.OK is written.
  if (ReadPacket(m_tables, o, m_prompter) != 1) {
    m_prompter.ErrorBox("Reading control file ");
    m_tables.Clear();
    m_recovering = false;
    m_view.StateChanged();
    return;
  }

  // The board: its profile, its settings, the sort keys of every area.
  const PacketFacts& f = m_tables.facts;
  // A BBSID of fewer than two characters counts as unknown. The empty m_bbsId then keeps the code
  // below from looking for a reply packet, and the global profile stands in for the board's.
  m_bbsId = f.boardKnown ? f.bbsId : std::string();
  // In a recovery the reply file in the work directory is the user's own unpacked work and must
  // stay.
  if (!m_recovering && !m_bbsId.empty()) {
    // Replies come only from the board's reply packet in the up directory: a
    // reply file shipped inside the downloaded packet is not the user's.
    RemoveEverySpelling(workDir(), ReplyFileName(m_bbsId));
    RemoveEverySpelling(workDir(), "ATTXREF.DAT");
  }
  m_profile = f.boardKnown ? BoardProfileFile(m_bbsId) : m_global;
  m_board = LoadProfile(m_profile, m_bbsId, m_settings.replyCP, m_displayCP, false, m_global);
  ApplyBoardCodePages();
  // A conference named in the profile overrides the area ReadPacket picked because its name begins
  // with "PRIV".
  if (m_board.privateConference >= 0) {
    m_tables.privateArea =
        AreaIndexOf(m_tables, static_cast<std::uint16_t>(m_board.privateConference));
  }
  // Stays empty unless the packet is newer than the board's last one, so that reopening an old
  // packet does not archive its personal messages again.
  PersonalHook personal;
  if (m_board.forMe && f.newPacket && m_hooks.archivePersonal) {
    personal = [this](int m) { m_hooks.archivePersonal(*this, m); };
  }
  BuildAllSortKeys(m_tables, m_keys, m_settings.noSort, m_prompter, personal);
  // Keeps a profile value outside the enumeration from reaching the cast: 7 becomes 3, -1 becomes
  // 0.
  m_sort = static_cast<SortChoice>(std::clamp(m_board.sortMsg, 0, 3));
  ApplySortChoice(m_tables, m_keys, m_sort);
  m_attachments = BuildAttachmentList(m_tables);

  // Written only after a successful read. The flag carries the packet's path, which RecoveryCheck
  // offers at a later start; in a recovery it is already there.
  if (!m_recovering) {
    m_currentPacket = m_packetPath;
    std::ofstream flag(workDir() / "FLAG.OK", std::ios::binary | std::ios::trunc);
    std::string bytes = FlagFileBytes(m_currentPacket);
    flag.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  } else {
    m_currentPacket = m_packetPath;
  }
  m_view.SetTitle("Tazlon - " + PacketText(f.bbsName));
  m_area = 0;
  m_position = 0;
  m_shown = -1;
  m_newFilesViewed = false;

  // The saved reading position, when it belongs to this very packet file.
  m_restored = false;
  if (auto saved = RestorePosition(m_profile, m_fileDate, m_tables.readBitmap)) {
    m_restored = true;
    // The saved numbers come from a profile and may not fit the tables. The area is clamped, a
    // message number outside the area becomes 0, and an empty area gives way to the first one with
    // messages.
    m_area = std::clamp(saved->area, 0, std::max(0, m_tables.AreaCount() - 1));
    const int count = m_tables.areas[static_cast<std::size_t>(m_area)].count;
    m_position = (saved->message >= 0 && saved->message < count) ? saved->message : 0;
    if (count == 0) {
      m_area = NextAreaWithMessages(m_tables, -1, 1);
      if (m_area < 0) m_area = 0;
    }
    // The read state is kept twice, as bitmap bits and as message flags. The bitmap is the saved
    // form, so the flags are brought into line with it, as MarkRead does for a single message.
    for (int m = 0; m < m_tables.MessageCount(); ++m) {
      auto& e = m_tables.messages[static_cast<std::size_t>(m)];
      if (BitmapTest(m_tables.readBitmap, m)) e.flags |= kMessageRead;
    }
  }
  // A recovery must not go on to the reply packet: unpacking it could replace the newer reply file
  // in the work directory.
  if (m_recovering) {
    FinishOpen();
    return;
  }
  // A restored position shows that this packet was open before, so its attachments are not
  // processed a second time. The target is dirAtac, else dirSave, else the home directory.
  if (!m_restored && !m_attachments.empty()) {
    std::string dir = m_settings.dirAtac.empty() ? m_settings.dirSave : m_settings.dirAtac;
    ProcessAttachments(m_tables, m_attachments, dir.empty() ? HomeDir() : fs::path(dir),
                       m_prompter);
  }

  // An earlier session's reply packet for this board.
  fs::path rep = ReplyPacketPath();
  if (!m_bbsId.empty() && Exists(rep) && !m_restored && m_settings.askDel) {
    std::string repTime = FileTimeText(rep);
    // The offer to delete is made only when the reply packet is older than the mail packet.
    if (ComparableFileDate(repTime) < m_fileDate) {
      const std::string text = PathText(
          "\"Old file ", rep.filename(),
          " found \nDate: " + DisplayFileTime(repTime, m_settings.iDate, m_settings.sDate) +
              " \nDelete ?");
      if (m_prompter.AskUtf8(text, Buttons::YesNo, 2) == Answer::Yes) {
        std::error_code ec;
        fs::remove(rep, ec);
      }
    }
  }
  // Looked up again, since the answer above may have removed the file.
  if (!m_bbsId.empty() && Exists(rep)) {
    TakeOverReplies(WaitState::UnpackReplies);
    // The outside unpacker is still at work. Command 93 will call FinishOpen; doing it now would
    // count replies that are not there yet.
    if (m_wait != WaitState::None) return;
  }
  FinishOpen();
}

namespace {

// A reply packet for a current board holds a HEADERS.DAT of its own (the
// replies' whole names). Unpacked into the work directory it would take the
// place of the packet's: the packet's is set aside while the replies are
// unpacked, and the reply packet's is dropped afterwards.
constexpr std::string_view kHeadersDat = "HEADERS.DAT";
constexpr std::string_view kHeadersAside = "HEADERS.QWK";

void SetPacketHeadersAside(const fs::path& workDir) {
  const fs::path headers = FindFileNoCase(workDir, kHeadersDat);
  if (headers.empty()) return;
  std::error_code ec;
  fs::rename(headers, workDir / kHeadersAside, ec);
}

// Call it only after SetPacketHeadersAside, since it deletes whatever HEADERS.DAT is present.
// Removing every spelling first matters where letter case counts: a "headers.dat" from the reply
// packet would otherwise remain beside the restored file. With nothing set aside, as in Make, the
// reply packet's copy is simply dropped.
void RestorePacketHeaders(const fs::path& workDir) {
  const fs::path aside = FindFileNoCase(workDir, kHeadersAside);
  std::error_code ec;
  for (fs::path h; !(h = FindFileNoCase(workDir, kHeadersDat)).empty();)
    if (!fs::remove(h, ec)) break;
  if (!aside.empty()) fs::rename(aside, workDir / kHeadersDat, ec);
}

}  // namespace

void PacketSession::TakeOverReplies(WaitState waitWith) {
  fs::path rep = ReplyPacketPath();
  // Set before the attempt, so that LoadReplyCount checks the outcome whichever way the replies
  // are fetched.
  m_tookOver = true;
  if (!m_board.noCompress) SetPacketHeadersAside(workDir());
  // Without compression the reply packet is the plain reply file under another name, so a copy
  // does for unpacking.
  if (m_board.noCompress) {
    std::error_code ec;
    fs::copy_file(rep, ReplyFilePath(), fs::copy_options::overwrite_existing, ec);
    // The packet stays in the up directory; say why its replies are missing.
    if (ec) m_prompter.ErrorBoxPath("Can't unpack file ", rep);
    return;
  }
  if (m_settings.inZip && m_hooks.unzip) {
    // A failure goes on without replies; whatever was unpacked may be cut short.
    if (Failed(m_hooks.unzip(rep, workDir(), m_prompter)))
      RemoveEverySpelling(workDir(), ReplyFileName(m_bbsId));
    RestorePacketHeaders(workDir());
    return;
  }
  if (StartUnpacker(rep.string())) {
    // The packet's headers stay aside until Complete handles 93 or 96, as the unpacker may write
    // its own HEADERS.DAT at any moment until then.
    m_wait = waitWith;
    m_view.ShowWait(rep.string());
  } else {
    // Nothing will run, so the headers go back at once. m_wait stays None and the caller continues
    // without the replies.
    RestorePacketHeaders(workDir());
  }
}

// Success is judged by the reply file being there, which is why the failure paths delete a partly
// unpacked one first. Clearing m_tookOver makes the check run once per takeover.
void PacketSession::CheckTakenOverReplies() {
  if (!m_tookOver) return;
  m_tookOver = false;
  if (!FindFileNoCase(workDir(), ReplyFileName(m_bbsId)).empty()) return;
  // The earlier replies could not be taken over. Their packet is the only
  // copy: keep it from being written over by the next close.
  const fs::path rep = ReplyPacketPath();
  if (!Exists(rep)) return;
  const std::string stem = rep.stem().string();
  // Tries ".BAD", then ".BA1" to ".BA9", and takes the first free name. If the ten are used up or
  // the rename fails, the error box at the end is shown instead.
  for (int n = 0; n < 10; ++n) {
    fs::path aside = rep.parent_path() / (stem + (n ? ".BA" + std::to_string(n) : ".BAD"));
    std::error_code ec;
    if (fs::exists(aside, ec)) continue;
    fs::rename(rep, aside, ec);
    if (ec) break;
    m_prompter.NoticeUtf8(PathText("The replies of ", rep.filename(),
                                   " could not be unpacked.\nThe packet is kept as\n") +
                              aside.string(),
                          kCaptionProgram, Icon::Warning);
    return;
  }
  m_prompter.ErrorBoxPath("Can't unpack file ", rep);
}

void PacketSession::LoadReplyCount() {
  CheckTakenOverReplies();
  // With a hook, count and id both come from it and the profile is not touched here.
  if (m_hooks.loadReplies) {
    ReplyFileSummary r = m_hooks.loadReplies(*this);
    m_replyCount = r.count;
    m_replyId = r.id;
    return;
  }
  ReplyFileSummary s = SummarizeReplyFile(ReplyFilePath());
  m_replyCount = s.count;
  m_replyId = m_profile.GetString(kMainSection, "id", "", 8);
  // The id ties the profile's "Ata" section to one reply file. With no replies, or a file carrying
  // another id, that section describes something else, so it is dropped and a new id is drawn.
  if (m_replyCount == 0 || s.id != m_replyId) {
    static std::mt19937 rng{std::random_device{}()};
    char buf[8];
    // Masked to 16 bits, the id has one to four hex digits without leading zeros, such as "ff" for
    // 255, and fits the buffer with its end mark.
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(rng() & 0xFFFF));
    m_replyId = buf;
    m_profile.DeleteSection("Ata");
    m_profile.PutString(kMainSection, "id", m_replyId);
  }
}

void PacketSession::FinishOpen() {
  m_view.HideWait();
  LoadReplyCount();
  // Nothing tells whether recovered replies were ever packed, so they are marked changed and the
  // next close packs them.
  if (m_recovering && m_replyCount > 0) m_repliesChanged = true;
  m_recovering = false;
  m_open = true;
  m_view.StateChanged();
  // A reopened packet goes straight to its saved message, without saving NEWFILES.DAT again or
  // asking for an area.
  if (m_restored) {
    ShowCurrent();
    return;
  }
  if (m_tables.facts.newFilesPresent && m_board.saveNew && m_tables.facts.newPacket) {
    SaveNewFiles();
  }
  m_area = m_tables.SelectedArea();
  m_position = 0;
  if (m_view.SelectArea()) ShowCurrent();
}

void PacketSession::Complete(int command) {
  switch (command) {
    case 91:
      ReadUnpacked();
      break;
    case 93:
      // The order matters in 93 and 96 alike: a reply file left by a failed unpacker must go
      // before LoadReplyCount runs, or it would pass for a successful takeover and the reply
      // packet would not be set aside.
      RestorePacketHeaders(workDir());
      if (UnpackerFailed(m_runner)) RemoveEverySpelling(workDir(), ReplyFileName(m_bbsId));
      FinishOpen();
      break;
    case 94:
      FinishClose(false);
      break;
    case 95:
      FinishClose(true);
      break;
    case 96:
      m_view.HideWait();
      RestorePacketHeaders(workDir());
      if (UnpackerFailed(m_runner)) RemoveEverySpelling(workDir(), ReplyFileName(m_bbsId));
      FinishMake();
      break;
    default:
      break;
  }
}

// Meant to be called repeatedly; 0 means nothing to do. The editor states fall to the default, so
// their end is not noticed here.
int PacketSession::Tick() {
  switch (m_wait) {
    case WaitState::Unpack:
    case WaitState::UnpackReplies:
    case WaitState::Pack:
    case WaitState::PackThenOpen:
    case WaitState::UnpackMake:
      if (!m_runner.Running()) {
        int command = CompletionCommand(m_wait);
        // Cleared before the command goes out, so that it is sent once and Complete is free to
        // start another wait.
        m_wait = WaitState::None;
        return command;
      }
      return 0;
    default:
      return 0;
  }
}

// --- Closing ----------------------------------------------------------------

int PacketSession::Close(bool thenOpen) {
  // 0 means the close did not happen, because of a busy state, a running program or the user's
  // choice. 1 is also returned while a packer still runs and after a failed pack, so it does not
  // prove that the replies are packed.
  if (IsBusy()) return 0;
  if (m_wait != WaitState::None) return 0;  // an outside program still works on the packet
  // Nothing open: a packet left behind by a crash stays for recovery.
  if (!m_open && !repliesPending()) return 1;
  m_view.CloseModelessDialogs();
  if (m_open) {
    const PacketFacts& f = m_tables.facts;
    if (f.newFilesPresent && !m_newFilesViewed && m_settings.askDel) {
      if (m_prompter.Ask("View NEWFILES?", Buttons::YesNo) == Answer::Yes) {
        // Viewing the list abandons this close. The flag keeps the next one from asking again.
        m_newFilesViewed = true;
        m_view.ShowNewFiles();
        return 0;
      }
    }
    m_savePosition = false;
    if (Exists(m_currentPacket) && m_settings.askDel && m_tables.MessageCount() > 0) {
      bool deleted = false;
      // askExit is a bit mask: 1 offers to delete a fully read packet, 2 offers to rename it after
      // a No to saving the position; 3 does both.
      if (AllRead() && (m_settings.askExit & 1)) {
        if (m_prompter.AskUtf8(PathText("Delete ", m_currentPacket, " ?"), Buttons::YesNo, 2) ==
            Answer::Yes) {
          std::error_code ec;
          deleted = fs::remove(m_currentPacket, ec);
        }
      }
      if (!deleted) {
        Answer a =
            m_prompter.Ask("Save Position " + PacketText(f.bbsName) + " ?", Buttons::YesNoCancel);
        // Still harmless to stop here, as the tables and the board are cleared only further down.
        if (a == Answer::Cancel) return 0;
        if (a == Answer::Yes) m_savePosition = true;
        if (a == Answer::No && (m_settings.askExit & 2)) RenameFile(m_currentPacket);
      }
    }
    // f refers into m_tables, so whatever needs the packet's facts has to be done before the Clear
    // below. The list holds ids cut to 8 characters, and the search cuts alike.
    if (f.newPacket && f.boardKnown && static_cast<int>(m_knownBoards.size()) < kBoardListLimit) {
      WriteBoardOnClose(m_global, m_profile, m_tables);
      if (std::find(m_knownBoards.begin(), m_knownBoards.end(), f.bbsId.substr(0, 8)) ==
          m_knownBoards.end())
        m_knownBoards.push_back(f.bbsId.substr(0, 8));
    }
    if (m_savePosition) {
      SavePositionOf(m_profile, m_fileDate, m_area, m_position, m_tables.MessageCount(),
                     m_tables.readBitmap);
    }
  }

  // The packet is gone from memory; the board is kept only for the replies.
  const bool wasReplyOnly = m_replyOnly;
  // Copied now because RestoreGlobalCodePages resets m_board before the packing starts.
  const bool noCompress = m_board.noCompress != 0;
  const std::string board = m_bbsId;
  m_tables.Clear();
  m_keys = {};
  m_attachments.clear();
  m_shown = -1;
  m_open = false;
  if (!wasReplyOnly) {
    m_view.ClearView();
    m_view.SetTitle("Tazlon");
  }
  m_view.StopSound();
  RestoreGlobalCodePages();

  if (m_repliesChanged) {
    m_repliesChanged = false;
    fs::path rep = ReplyPacketPath();
    std::error_code ec;
    // Leaves without FinishClose, so the work directory is not emptied and m_bbsId keeps naming
    // the board. A pending thenOpen is dropped with it.
    auto packFailed = [&] {
      // The replies are the user's work: keep the reply file and the board,
      // so that the next close packs them again.
      m_repliesChanged = true;
      m_replyOnly = true;
      m_view.SetTitle("Tazlon - .REP to " + board);
      m_view.StateChanged();
      return 1;
    };
    // With the last reply deleted, an old reply packet must go too, or its replies would come back
    // at the next opening.
    if (m_replyCount == 0) {
      fs::remove(rep, ec);
    } else if (noCompress) {
      MakeDirectories(m_settings.dirUp);
      // The copy is made beside the old packet and takes its place whole, so
      // a full disk never leaves half a packet where the last good one was.
      const fs::path temp = rep.parent_path() / ("~" + rep.stem().string() + ".TMP");
      fs::copy_file(ReplyFilePath(), temp, fs::copy_options::overwrite_existing, ec);
      if (!ec) fs::rename(temp, rep, ec);
      if (ec) {
        fs::remove(temp, ec);
        m_prompter.ErrorBoxPath("Can't pack file ", rep);
        return packFailed();
      }
      if (!PackedOk()) return packFailed();
    } else {
      std::vector<fs::path> files = m_hooks.packList ? m_hooks.packList(*this) : DefaultPackList();
      MakeDirectories(m_settings.dirUp);
      if (m_settings.inZip && m_hooks.zip) {
        if (m_hooks.zip(rep, files, m_prompter) != ZipResult::kOk || !PackedOk())
          return packFailed();
      } else {
        std::vector<std::string> args = {rep.string()};
        std::string list;
        for (const auto& file : files) {
          args.push_back(file.string());
          list += (list.empty() ? "" : " ") + file.string();
        }
        // The limit counts the file paths with one blank between them; the archive's own path is
        // not included.
        if (list.size() > kPackListRoom) {
          m_prompter.ErrorBox("Can't create .REP  file, too much attachments.");
          return packFailed();
        }
        // The packer adds to an archive that exists: start from none, so that
        // files of deleted replies do not linger and a packer that made
        // nothing is seen to have failed. Its replies are in the work directory.
        fs::remove(rep, ec);
        fs::path program = ProgramFile(kPackerName);
        if (!m_runner.Start(program, args)) {
          m_prompter.ErrorBoxPath("Can't pack file ", CommandLine(program, args));
          return packFailed();
        }
        // m_packing tells FinishClose that an exit code is waiting to be judged; the built-in
        // packer has its result checked on the spot.
        m_wait = thenOpen ? WaitState::PackThenOpen : WaitState::Pack;
        m_packing = true;
        m_view.StateChanged();
        return 1;
      }
    }
  }
  return FinishClose(thenOpen);
}

std::vector<fs::path> PacketSession::DefaultPackList() {
  std::vector<fs::path> files = {ReplyFilePath()};
  fs::path xref = FindFileNoCase(workDir(), "ATTXREF.DAT");
  if (!xref.empty()) files.push_back(xref);
  return files;
}

bool PacketSession::PackedOk() {
  return !m_hooks.packed || m_hooks.packed(*this, ReplyPacketPath());
}

// Without the hook nothing counts as pending and no question is asked.
bool PacketSession::MayEmptyWorkDir() {
  const int n = m_hooks.pendingReplies ? m_hooks.pendingReplies(workDir()) : 0;
  if (n <= 0) return true;
  const std::string text = "The work area holds " + std::to_string(n) +
                           (n == 1 ? " reply" : " replies") +
                           ".\nAny not yet packed will be lost.\nEmpty it?";
  return m_prompter.Ask(text, Buttons::YesNo, 2, Icon::Warning) == Answer::Yes;
}

int PacketSession::FinishClose(bool thenOpen) {
  // An outside packer that failed, left no reply packet or one that does not
  // read back: keep the replies.
  if (m_packing) {
    m_packing = false;
    // Stricter than for unpacking: here a code of 1 is a failure too. The file must also exist,
    // and PackedOk is asked only when both hold.
    const int code = m_runner.ExitCode();
    bool ok = code == 0 && Exists(ReplyPacketPath());
    if (!ok) {
      m_prompter.ErrorBoxPath(
          "Can't pack file ",
          ReplyPacketPath().string() + (code ? " (exit code " + std::to_string(code) + ")" : ""));
    }
    if (!ok || !PackedOk()) {
      m_repliesChanged = true;
      m_replyOnly = true;
      m_view.SetTitle("Tazlon - .REP to " + m_bbsId);
      m_view.StateChanged();
      return 1;
    }
  }
  // This deletes the reply file and FLAG.OK, so it may run only once packing has succeeded or was
  // not needed.
  EmptyDirectory(workDir());
  m_replyOnly = false;
  m_open = false;
  m_replyCount = 0;
  m_bbsId.clear();
  m_profile = m_global;
  m_view.SetTitle("Tazlon");
  m_view.StateChanged();
  if (thenOpen && !m_packetPath.empty()) {
    m_recovering = RecoveryCheck();
    StartOpen();
  }
  return 1;
}

// --- Reply-only mode ----------------------------------------------------------

void PacketSession::ChooseBoardById(const std::string& bbsId, bool withLists) {
  // The order is fixed: the settings are loaded from the profile, and ApplyBoardCodePages reads
  // the settings.
  m_bbsId = bbsId;
  m_profile = BoardProfileFile(bbsId);
  m_board = LoadProfile(m_profile, bbsId, m_settings.replyCP, m_displayCP, withLists, m_global);
  ApplyBoardCodePages();
}

bool PacketSession::ChooseBoard() {
  if (m_open && !m_bbsId.empty()) return true;
  if (!m_bbsId.empty()) return true;
  auto chosen = m_view.SelectBoard();
  if (!chosen) return false;
  ChooseBoardById(*chosen, true);
  return true;
}

void PacketSession::Make() {
  // Already writing replies for a board (perhaps after a failed pack): the
  // reply file in the work directory must not be emptied away.
  if (m_replyOnly || m_open) return;
  // Files of an unfinished session take precedence: accepting them opens that packet normally
  // instead of starting a reply-only session.
  if (RecoveryCheck()) {
    m_recovering = true;
    StartOpen();
    return;
  }
  if (!m_open && m_bbsId.empty()) {
    auto chosen = m_view.SelectBoard();
    if (!chosen) return;
    ChooseBoardById(*chosen, true);
  }
  fs::path work = workDir();
  MakeDirectories(work.string());
  if (!MayEmptyWorkDir()) return;
  EmptyDirectory(work);
  m_replyCount = 0;
  m_area = 0;
  m_position = 0;
  if (Exists(ReplyPacketPath())) {
    TakeOverReplies(WaitState::UnpackMake);
    if (m_wait != WaitState::None) return;
  }
  FinishMake();
}

// Reached directly from Make or through command 96. The replies are counted first, so that the
// view learns of the new state with the count in place.
void PacketSession::FinishMake() {
  LoadReplyCount();
  m_view.SetTitle("Tazlon - .REP to " + m_bbsId);
  m_replyOnly = true;
  m_view.StateChanged();
}

// --- Files --------------------------------------------------------------------

void PacketSession::DeleteFile(const std::string& path) {
  if (m_prompter.AskUtf8(PathText("Delete ", path, " ?"), Buttons::YesNo, 2) != Answer::Yes) return;
  std::error_code ec;
  // remove also returns false for a file that is already gone, so that beeps as well.
  if (!fs::remove(path, ec)) m_view.MakeBeep(SessionView::Beep::Exclamation);
}

void PacketSession::RenameFile(const std::string& path) {
  std::string proposal = RenameProposal(path, TodayYymmdd());
  for (;;) {
    auto target = m_view.AskRename(path, proposal);
    if (!target) return;
    std::error_code ec;
    // An existing file is refused beforehand, because a rename may silently replace its target.
    // After a beep the question returns with the old path as the proposal, until a rename works or
    // the user cancels.
    if (!target->empty() && !Exists(*target)) {
      fs::rename(path, *target, ec);
      if (!ec) return;
    }
    m_view.MakeBeep(SessionView::Beep::Plain);
    proposal = path;
  }
}

void PacketSession::SaveNewFiles() {
  fs::path from = FindFileNoCase(workDir(), "NEWFILES.DAT");
  if (from.empty()) return;
  fs::path dir = m_settings.dirSave.empty() ? HomeDir() : fs::path(m_settings.dirSave);
  fs::path to = dir / (BoardFileStem(m_bbsId) + ".NEW");
  if (!AppendWholeFile(from, to, m_prompter)) {
    // Not saved: say so, and keep the list on offer at the close.
    m_prompter.ErrorBoxPath("Writing File:\n ", to);
    return;
  }
  // The list is now kept in the board's .NEW file, so Close no longer offers to show it.
  m_tables.facts.newFilesPresent = false;
  m_view.StateChanged();
}

// --- Moving through the messages ----------------------------------------------

bool PacketSession::AllRead() const {
  const int n = m_tables.MessageCount();
  if (n == 0) return false;
  // Whole bytes can be compared because ReadPacket presets the bits past the last message. With 10
  // messages, bytes 0 and 1 are checked; byte 1 starts as 0xFF >> 2 = 0x3F and becomes 0xFF once
  // messages 8 and 9 are read.
  for (int byte = 0; byte <= (n - 1) / 8; ++byte) {
    if (m_tables.readBitmap[static_cast<std::size_t>(byte)] != 0xFF) return false;
  }
  return true;
}

void PacketSession::MarkRead(int message) {
  if (message < 0 || message >= m_tables.MessageCount()) return;
  BitmapSet(m_tables.readBitmap, message);
  m_tables.messages[static_cast<std::size_t>(message)].flags |= kMessageRead;
}

// Neither checks the numbers nor shows anything; ShowCurrent does nothing if they lead to no
// message.
void PacketSession::SetPosition(int area, int position) {
  m_area = area;
  m_position = position;
}

void PacketSession::ShowCurrent() {
  const int m = MessageAt(m_tables, m_area, m_position);
  if (m < 0) return;
  m_shown = m;
  // The header shows whether the message was read before this showing, so it
  // is marked only once it is shown.
  m_view.ShowMessage(m);
  MarkRead(m);
}

void PacketSession::SetSortChoice(SortChoice choice) {
  m_sort = choice;
  ApplySortChoice(m_tables, m_keys, choice);
}

void PacketSession::Next(bool nextUnread) {
  if (!HasMessages()) return;
  const int startArea = m_area;
  // Every message can be passed at most twice before an unread one turns up.
  for (int guard = 0; guard <= 2 * m_tables.DisplayCount() + 2; ++guard) {
    ++m_position;
    if (m_position >= m_tables.areas[static_cast<std::size_t>(m_area)].count) {
      const int next = NextAreaWithMessages(m_tables, m_area, 1);
      if (next >= 0) {
        m_area = next;
        m_position = 0;
      } else {
        // The search from -1 finds the first area with messages, and max turns a "none" into index
        // 0.
        const int first = std::max(0, NextAreaWithMessages(m_tables, -1, 1));
        if (AllRead()) {
          if (m_prompter.Ask("Reread Messages?", Buttons::OkCancel) != Answer::Ok) {
            // The user declined to start over, so the view returns to the last message of the area
            // it came from.
            m_area = startArea;
            m_position = m_tables.areas[static_cast<std::size_t>(m_area)].count - 1;
            ShowCurrent();
            return;
          }
          m_area = first;
          m_position = 0;
        } else {
          m_area = first;
          m_position = 0;
          m_view.MakeBeep(SessionView::Beep::Asterisk);
        }
      }
    }
    // Once everything is read the filter is off, and the command steps through the messages one by
    // one.
    if (nextUnread && IsRead(m_tables, m_area, m_position) && !AllRead()) continue;
    break;
  }
  ShowCurrent();
}

void PacketSession::Previous() {
  if (!HasMessages()) return;
  --m_position;
  if (m_position < 0) {
    const int prev = NextAreaWithMessages(m_tables, m_area, -1);
    // Unlike Next, this does not wrap around: at the very first message it beeps and shows that
    // message again.
    if (prev < 0) {
      m_position = 0;
      m_view.MakeBeep(SessionView::Beep::Asterisk);
    } else {
      m_area = prev;
      m_position = m_tables.areas[static_cast<std::size_t>(prev)].count - 1;
    }
  }
  ShowCurrent();
}

// --- Code pages ---------------------------------------------------------------

void PacketSession::ApplyBoardCodePages() {
  // A value outside 0 to 4 leaves the display as it is, and the view is told only of a real
  // change.
  if (m_board.viewCP != m_displayCP && m_board.viewCP >= 0 && m_board.viewCP <= 4) {
    m_displayCP = m_board.viewCP;
    m_view.DisplayCodePageChanged(m_displayCP);
  }
}

void PacketSession::RestoreGlobalCodePages() {
  // The present setting is the default, so a key absent from the global profile changes nothing.
  m_settings.replyCP = m_global.GetInt(kMainSection, "ReplyCP", m_settings.replyCP);
  m_settings.viewCP = m_global.GetInt(kMainSection, "ViewCP", m_settings.viewCP);
  if (m_displayCP != m_settings.viewCP) {
    m_displayCP = m_settings.viewCP;
    m_view.DisplayCodePageChanged(m_displayCP);
  }
  m_board = {};
  m_board.replyCP = m_settings.replyCP;
  m_board.viewCP = m_settings.viewCP;
}

}  // namespace tazlon
