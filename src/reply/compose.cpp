#include "reply/compose.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>
#include <tuple>
#include <utility>

#include "core/codepage.h"
#include "core/cp1252.h"
#include "core/limits.h"
#include "core/prompter.h"
#include "packet/area_lists.h"
#include "packet/bbs_profiles.h"
#include "packet/packet_tables.h"
#include "reply/long_header.h"
#include "reply/reply_header.h"
#include "reply/tagline.h"
#include "view/layout.h"

namespace tazlon {
namespace fs = std::filesystem;

namespace {

constexpr const char* kTooManyReplies = "Maximum replies exceeded (256)";
constexpr auto kAtOnce = std::chrono::seconds(2);
// A file from the editor is read up to this much; beyond it is surely too big.
constexpr std::size_t kEditorReadCap = 4 * kTextBufferSize + 4;

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string Cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// The stored text up to its last line end (the padding of the last block is
// not part of it).
std::string WithoutPadding(std::string text) {
  const std::size_t last = text.find_last_of(static_cast<char>(kPacketLineEnd));
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

bool StartsWithAll(std::string_view name) {
  if (name.size() < 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (WindowsLower(static_cast<unsigned char>(name[i])) != "all"[i]) return false;
  }
  return true;
}

}  // namespace

// --- Header form -----------------------------------------------------------------

HeaderForm::HeaderForm(ReplyInProgress& reply, Offer offer, int replyToSearch, Prompter& prompter)
    : m_reply(reply), m_offer(std::move(offer)), m_search(replyToSearch), m_prompter(prompter) {}

bool HeaderForm::Accept(std::string_view to, std::string_view subject, int area, bool isPrivate) {
  const std::string subj = Cut(std::string(subject), kSubjectTaken);
  if (subj.empty() && m_prompter.Ask("No Subject?", Buttons::YesNo) != Answer::Yes) return false;
  const std::string full = TrimRight(Cut(std::string(to), kFullAddresseeMax));
  const std::string addressee = Cut(full, kAddresseeWidth);
  if (addressee.empty()) {
    m_prompter.ErrorBox("Message must have addressee");
    return false;
  }
  if (isPrivate && StartsWithAll(addressee)) {
    m_prompter.ErrorBox("To: ALL \nCan't be PRIVATE");
    return false;
  }
  const bool longAddress = full.find('@') != std::string::npos || full.size() > kAddresseeWidth;
  m_reply.replyToAddress = longAddress ? (m_search == 2 ? 2 : 1) : 0;
  m_reply.fullAddressee = full;
  m_reply.addressee = addressee;
  for (char& c : m_reply.addressee)
    c = static_cast<char>(WindowsUpper(static_cast<unsigned char>(c)));
  m_reply.subject = subj;
  m_reply.isPrivate = isPrivate;
  m_reply.area = area;
  return true;
}

void HeaderForm::TaglineChosen(int number, std::string text) {
  m_reply.tagNumber = number;
  m_reply.tagline = text;
  m_offer.tagline = std::move(text);
}

// --- Outside editor ------------------------------------------------------------------

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
        word += line[++i];
      } else {
        word += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

OutsideEditor::OutsideEditor(ProgramRunner& runner, Prompter& prompter)
    : m_runner(runner), m_prompter(prompter) {}

void OutsideEditor::Configure(fs::path workDir, std::string commandLine, bool windowsSet) {
  m_workDir = std::move(workDir);
  m_commandLine = std::move(commandLine);
  m_windowsSet = windowsSet;
}

bool OutsideEditor::Start(ReplyInProgress&, const std::string& text) {
  m_written = m_windowsSet ? text : WindowsToUtf8(text);
  const fs::path path = filePath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(m_written.data(), static_cast<std::streamsize>(m_written.size()));
    out.close();
    if (!out) {
      m_prompter.ErrorBoxPath("Opening File:\n ", path);
      return false;
    }
  }
  // Paths are UTF-8; a setting written in the Windows set (as the options
  // dialog once wrote it) is read in that set.
  const std::string commandLine =
      IsUtf8(m_commandLine) ? m_commandLine : WindowsToUtf8(m_commandLine);
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty()) {
    m_prompter.ErrorBoxPath("Can't Execute Editor ", commandLine);
    return false;
  }
  const fs::path program = args.front();
  args.erase(args.begin());
  args.push_back(path.string());
  if (!m_runner.Start(program, args)) {
    m_prompter.ErrorBoxPath("Can't Execute Editor ", commandLine);
    return false;
  }
  m_started = std::chrono::steady_clock::now();
  m_endedAtOnce = false;
  return true;
}

bool OutsideEditor::Editing() {
  if (m_runner.Running()) return true;
  m_endedAtOnce = std::chrono::steady_clock::now() - m_started < kAtOnce;
  return false;
}

EditResult OutsideEditor::Result() {
  EditResult r;
  const fs::path path = filePath();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    m_prompter.ErrorBoxPath("Opening File:\n ", path);
    return r;
  }
  std::string bytes(kEditorReadCap, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  const bool moreInFile = in.peek() != std::char_traits<char>::eof();
  if (bytes.empty()) {
    m_prompter.ErrorBoxPath("File error:\n ", path);
    return r;
  }
  if (!moreInFile && static_cast<unsigned char>(bytes.back()) == kEndOfFileMark) bytes.pop_back();
  r.unchanged = bytes == m_written;
  r.returnedAtOnce = m_endedAtOnce;
  r.text = m_windowsSet ? bytes : Utf8ToWindows(bytes);
  if (moreInFile || r.text.size() > kTextBufferSize) {
    // The reply buffer holds 44018 bytes: say that the rest is left out.
    r.text.resize(std::min(r.text.size(), kTextBufferSize));
    m_prompter.ErrorBoxPath("File too big,truncated ", path);
  }
  r.outcome = EditResult::Outcome::Edited;
  return r;
}

// --- Composer ----------------------------------------------------------------------------

Composer::Composer(PacketSession& session, ReplyFile& store, Prompter& prompter, ComposeView& view,
                   OutsideEditor& outsideEditor)
    : m_session(session),
      m_store(store),
      m_prompter(prompter),
      m_view(view),
      m_outside(outsideEditor) {}

int Composer::ReplyCodePage() const {
  return m_session.board().replyCP;
}

std::string Composer::UserName() const {
  if (m_session.packetOpen()) {
    return PacketToWindows(m_session.tables().facts.userName, m_session.tables().codePage);
  }
  return PacketToWindows(m_session.board().name, ReplyCodePage());
}

std::vector<std::string> Composer::AreaNames() const {
  std::vector<std::string> names;
  if (m_session.packetOpen()) {
    const PacketTables& t = m_session.tables();
    for (int i = 0; i + 1 < t.AreaCount(); ++i) {
      names.push_back(Cut(PacketToWindows(t.areas[static_cast<std::size_t>(i)].name, t.codePage),
                          kAreaNameWidth));
    }
  } else {
    for (const BoardArea& a : m_session.board().areas) {
      const std::string name = TrimRight(a.name);
      if (name.empty()) continue;
      names.push_back(Cut(PacketToWindows(name, ReplyCodePage()), kAreaNameWidth));
    }
  }
  names.push_back(kNoArea);
  return names;
}

std::uint16_t Composer::ConferenceOf(int area) const {
  if (area < 0) return 0;
  const auto i = static_cast<std::size_t>(area);
  if (m_session.packetOpen()) {
    const PacketTables& t = m_session.tables();
    return area + 1 < t.AreaCount() ? t.areas[i].conference : 0;
  }
  int k = 0;
  for (const BoardArea& a : m_session.board().areas) {
    if (TrimRight(a.name).empty()) continue;
    if (k++ == area) return static_cast<std::uint16_t>(a.conference);
  }
  return 0;
}

int Composer::AreaOfConference(std::uint16_t conference) const {
  const int count = static_cast<int>(AreaNames().size()) - 1;
  for (int i = 0; i < count; ++i) {
    if (ConferenceOf(i) == conference) return i;
  }
  return 0;
}

HeaderForm Composer::MakeHeaderForm(HeaderMode mode, int replyToSearch) {
  HeaderForm::Offer o;
  o.mode = mode;
  const int cp = ReplyCodePage();
  const BoardProfile& board = m_session.board();

  // "To:": the address found, else the sender (or the reply's addressee);
  // then the shown message's addressee; then the users list.
  std::string first = m_reply.fullAddressee.empty() ? m_reply.addressee : m_reply.fullAddressee;
  if (mode == HeaderMode::Compose && !m_reply.editing && m_reply.answersShown &&
      !m_search.address.empty()) {
    first = PacketToWindows(m_search.address, cp);
  }
  o.addressees.push_back(first);
  QwkHeader shown;
  std::string shownText;
  const int index = m_session.shownMessage();
  if (m_session.packetOpen() && index >= 0 &&
      FetchMessage(m_session.tables(), index, shown, shownText) >= 0) {
    const std::string to = PacketToWindows(shown.FieldTrimmed(qwk::kToOffset, qwk::kNameWidth), cp);
    if (!to.empty()) o.addressees.push_back(to);
  }
  for (const std::string& user : board.users) o.addressees.push_back(user);

  o.subject = m_reply.subject;
  o.areas = AreaNames();
  o.area = m_reply.area;
  if (m_reply.isPrivate && board.privateConference >= 0) {
    const int count = static_cast<int>(o.areas.size()) - 1;
    for (int i = 0; i < count; ++i) {
      if (ConferenceOf(i) == board.privateConference) o.area = i;
    }
  }
  if (o.area < 0 || o.area >= static_cast<int>(o.areas.size())) o.area = 0;
  o.isPrivate = m_reply.isPrivate;

  if (mode == HeaderMode::Compose && !m_reply.editing) {
    m_reply.tagline.clear();
    m_reply.tagNumber = 0;
    if (board.tags) {
      const ProfileFile tags(TagFilePath(board));
      m_reply.tagNumber = DrawTaglineNumber(TaglineCount(tags), Random15());
      m_reply.tagline = ReadTagline(tags, m_reply.tagNumber, cp);
    }
  }
  o.tagline = m_reply.tagline;
  o.taglineEnabled = !m_reply.editing;
  o.changeTagEnabled = board.tags != 0 && !m_reply.editing;
  return HeaderForm(m_reply, std::move(o), replyToSearch, m_prompter);
}

bool Composer::RunHeaderForm(HeaderMode mode) {
  HeaderForm form = MakeHeaderForm(mode, m_search.result);
  return m_view.RunHeader(form);
}

bool Composer::Start(ComposeKind kind) {
  if (m_active) return false;
  const bool reply = kind == ComposeKind::ReplyQuote || kind == ComposeKind::ReplyNoQuote;
  PacketTables& t = m_session.tables();
  auto outside = std::exchange(m_outsideMessage, std::nullopt);
  const int index = m_session.packetOpen() && !outside ? m_session.shownMessage() : -1;
  QwkHeader shown;
  std::string text;
  if (outside) std::tie(shown, text) = std::move(*outside);
  const bool haveShown = outside || (index >= 0 && FetchMessage(t, index, shown, text) >= 0);
  if (reply && !haveShown) return false;

  m_reply = ReplyInProgress{};
  m_search = AddressSearch{};
  m_reply.kind = kind;
  if (reply) {
    m_reply.answersShown = true;
    m_reply.answeredMessage = index;
    m_reply.isPrivate = IsPrivateStatus(shown.Status());
    // The long forms where the board sent them (they go out whole).
    const MessageNames names = NamesOf(t, index, shown);
    m_reply.addressee = NameToWindows(names.from, names.utf8, t.codePage);
    m_reply.subject = Cut(NameToWindows(names.subject, names.utf8, t.codePage), kLongSubjectMax);
    m_reply.reference = std::string(shown.Number());
    m_reply.quoting = kind == ComposeKind::ReplyQuote;
  } else {
    m_reply.isPrivate = m_session.settings().defPriv != 0;
  }
  m_reply.area = haveShown ? AreaOfConference(shown.Conference()) : 0;

  if (m_store.count() >= kMaxReplies) {
    m_prompter.ErrorBox(kTooManyReplies);
    return false;
  }

  const TextLayout layout = LayoutText(text, std::max(1, m_view.ViewColumns()));
  if (reply) {
    const std::string sender = shown.FieldTrimmed(qwk::kFromOffset, qwk::kNameWidth);
    m_search = FindReplyToAddress(text, layout, m_session.board().from, sender);
  }
  if (!RunHeaderForm(HeaderMode::Compose)) return false;

  // The text: the addressee line, the greeting and the quote.
  const Settings& s = m_session.settings();
  std::string head;
  if (m_reply.replyToAddress) head = AddresseeLine(m_session.board().to, m_reply.fullAddressee);
  std::string name =
      m_search.result > 0 ? PacketToWindows(m_search.name, t.codePage) : m_reply.addressee;
  if (m_search.result == 0) name.resize(kAddresseeWidth, ' ');
  if (reply && !s.fline.empty()) {
    const std::string date = Cut(DisplayDate(shown.Date(), s.iDate, s.sDate), 8);
    const std::string to =
        PacketToWindows(shown.FieldTrimmed(qwk::kToOffset, qwk::kNameWidth), t.codePage);
    head += GreetingLine(s.fline, name, date, to);
  }
  PrepareOptions po;
  po.quoting = m_reply.quoting;
  po.killQuote = s.killQuote != 0;
  po.qtAll = s.qtAll != 0;
  po.qtFirst = s.qtFirst != 0;
  po.rmargem = s.rmargem;
  po.prefix = QuotePrefix(name, s.quote);
  po.codePage = t.codePage;
  const PreparedText prepared =
      PrepareText(head, m_reply.quoting ? std::string_view(text) : std::string_view(), layout, po);
  m_reply.preparedText = prepared.text;
  m_reply.attachedName = prepared.attachedName;
  return BeginEditing();
}

bool Composer::EditReply(int index, bool forwarded) {
  if (m_active || index < 0 || index >= m_store.count()) return false;
  const std::optional<ReplyRead> stored = m_store.ReadReply(index);
  if (!stored) return false;
  const int cp = ReplyCodePage();
  m_reply = ReplyInProgress{};
  m_search = AddressSearch{};
  m_reply.kind = ComposeKind::EditReply;
  m_reply.editing = true;
  m_reply.editedReply = index;
  m_reply.forwarded = forwarded;
  const QwkHeader& h = stored->header;
  m_reply.addressee = PacketToWindows(h.FieldTrimmed(qwk::kToOffset, qwk::kNameWidth), cp);
  m_reply.subject = PacketToWindows(h.FieldTrimmed(qwk::kSubjectOffset, qwk::kNameWidth), cp);
  // The long subject and addressee the text carries in front.
  LongHeaderRead longHeader = ReadLongHeaderLines(stored->text, cp);
  if (!longHeader.subject.empty()) m_reply.subject = longHeader.subject;
  if (!longHeader.to.empty()) m_reply.addressee = longHeader.to;
  m_reply.isPrivate = h.Status() == '*';
  const std::string reference = TrimRight(std::string(h.Reference()));
  if (!reference.empty()) m_reply.reference = std::string(h.Reference().substr(0, 7));
  m_reply.area = AreaOfConference(h.Conference());

  const bool outside = !(m_session.settings().useEditor && m_internal);
  if (outside && !RunHeaderForm(HeaderMode::Compose)) return false;

  auto [body, sound] = SplitSoundPart(WithoutPadding(longHeader.text));
  m_reply.soundBlock = WithoutPadding(sound);
  PrepareOptions po;
  po.editing = true;
  po.codePage = cp;
  const PreparedText prepared = PrepareText("", body, LayoutText(body, 80), po);
  m_reply.preparedText = prepared.text;
  m_reply.attachedName = prepared.attachedName;
  return BeginEditing();
}

bool Composer::BeginEditing() {
  const Settings& s = m_session.settings();
  if (s.useEditor && m_internal) {
    m_editor = m_internal;
  } else {
    m_editor = &m_outside;
    m_outside.Configure(m_session.workDir(), s.editor, s.ansiEdit != 0);
  }
  m_active = true;
  m_view.ComposeStateChanged();
  if (!m_editor->Start(m_reply, m_reply.preparedText)) {
    End();
    return false;
  }
  m_editingNow = true;
  return true;
}

void Composer::End() {
  m_active = false;
  m_editingNow = false;
  m_view.ComposeStateChanged();
}

void Composer::Abandon() {
  const int index = m_reply.editedReply;
  if (m_reply.forwarded && index >= 0 && index < m_store.count() &&
      m_prompter.Ask("Delete forwarded message?", Buttons::YesNo) == Answer::Yes) {
    if (m_store.DeleteReply(index, &m_session.profile())) m_view.ReplyDeleted();
  }
  End();
}

bool Composer::Tick() {
  if (!m_active || !m_editingNow) return false;
  if (m_editor->Editing()) return false;
  m_editingNow = false;
  return true;
}

bool Composer::Finish() {
  if (!m_active) return false;
  m_editingNow = false;
  const EditResult edited = m_editor->Result();
  if (edited.outcome != EditResult::Outcome::Edited) {
    Abandon();
    return false;
  }
  if (edited.unchanged) {
    if (edited.returnedAtOnce) {
      m_prompter.Notice(
          "The editor ended at once and the text is unchanged.\nAn editor that hands files "
          "to a copy already running needs its wait option in the editor's command line "
          "(gedit --wait, kate --block, code --wait).");
    }
    if (m_prompter.Ask("Cancel Reply?", Buttons::YesNo) == Answer::Yes) {
      Abandon();
      return false;
    }
  }

  const int cp = ReplyCodePage();
  if (!m_reply.attachedName.empty() && AttachedNameIn(edited.text) != m_reply.attachedName) {
    m_session.profile().DeleteKey(kAttachSection, m_reply.attachedName);
  }

  const Settings& s = m_session.settings();
  const BoardProfile& board = m_session.board();
  FinishOptions fo;
  fo.codePage = cp;
  fo.textInDisplaySet = edited.inDisplaySet;
  fo.textCodePage = edited.codePage;
  fo.newReply = !m_reply.editing;
  fo.signature = board.sig;
  fo.address1 = board.add1;
  fo.address2 = board.add2;
  fo.tagline = m_reply.tagline;
  fo.maxLine = s.maxLine;
  fo.soundBlock = m_reply.soundBlock;
  const FinishedText finished = FinishReplyText(edited.text, fo, &m_prompter);

  const ReplyHeader header = HeaderOfReply();
  const std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  const StoredReply record = PadToBlock(finished.text, header, cp, when);

  if (!m_store.AppendReply(record)) {
    End();
    return false;
  }
  if (m_reply.answersShown && m_session.packetOpen()) {
    auto& messages = m_session.tables().messages;
    const auto i = static_cast<std::size_t>(m_reply.answeredMessage);
    if (i < messages.size()) messages[i].flags |= kMessageReplied;
  }
  if (m_reply.editing) {
    m_store.DeleteReply(m_reply.editedReply, nullptr);
  } else if (onNewReplyStored) {
    onNewReplyStored(record);
  }
  m_store.SetCurrent(m_store.count() - 1);
  m_session.SetReplyCount(m_store.count());
  m_session.SetRepliesChanged();
  End();
  m_view.ReplyStored();
  return true;
}

bool Composer::AskFileHeader(bool isPrivate) {
  if (m_active) return false;
  if (m_store.count() >= kMaxReplies) {
    m_prompter.ErrorBox(kTooManyReplies);
    return false;
  }
  m_reply = ReplyInProgress{};
  m_search = AddressSearch{};
  m_reply.isPrivate = isPrivate;
  QwkHeader shown;
  std::string text;
  const int index = m_session.packetOpen() ? m_session.shownMessage() : -1;
  if (index >= 0 && FetchMessage(m_session.tables(), index, shown, text) >= 0) {
    m_reply.area = AreaOfConference(shown.Conference());
  }
  return RunHeaderForm(HeaderMode::Compose);
}

ReplyHeader Composer::HeaderOfReply() const {
  ReplyHeader header;
  header.to = m_reply.addressee;
  header.from = UserName();
  header.subject = m_reply.subject;
  header.isPrivate = m_reply.isPrivate;
  header.conference = ConferenceOf(m_reply.area);
  header.reference = m_reply.reference;
  return header;
}

std::string Composer::AddresseeLineOfReply() const {
  if (!m_reply.replyToAddress) return {};
  std::string line = AddresseeLine(m_session.board().to, m_reply.fullAddressee);
  line.resize(kAddresseeLineWidth);
  return DisplayToReplyText(line, ReplyCodePage());
}

// --- Store ----------------------------------------------------------------------------

void SyncReplyStore(ReplyFile& store, PacketSession& session) {
  const fs::path want = FindReplyFile(session.workDir(), session.bbsId());
  if (store.path() == want && store.bbsId() == session.bbsId() &&
      store.count() == session.replyCount()) {
    return;
  }
  store.SetBoard(session.workDir(), session.bbsId(), session.board().replyCP);
  if (store.replyId().empty()) store.SetReplyId(session.replyId());
  store.LoadReplies(nullptr);
  session.SetReplyCount(store.count());
}

}  // namespace tazlon
