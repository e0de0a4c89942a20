// Composing a reply: from a command (reply with or without quote, new
// message, edit a stored reply) through the "Message Header" dialog, the
// prepared text and the editor, to the finished text stored in the reply file.
//
//   Start / EditReply            the header form (PROCHEADER) through ComposeView
//        |                       the prepared text (reply_text.h)
//        v                       the editor: internal (a port) or outside program
//   Tick (once a second)  --->   true when the editor has ended: the reader
//        |                       then runs command 92
//        v
//   Finish (command 92)          FinishReplyText, PadToBlock, AppendReply
//
// Only one reply is in progress at a time; while it is, busy() is true and
// the reader grays the Reply menu. Everything talks to the user through the
// Prompter and the ComposeView port, so tests play the user with fakes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packet/packet_session.h"
#include "reply/reply_file.h"
#include "reply/reply_header.h"
#include "reply/reply_text.h"

namespace tazlon {

enum class ComposeKind { ReplyQuote = 45, ReplyNoQuote = 46, NewMessage = 48, EditReply = 81 };

// The header dialog's modes: before composing (a tagline is drawn), "Change
// &Header..." from the editor, the editor closed without saving ("&Save").
enum class HeaderMode { Compose = 0, ChangeHeader = 1, SaveOnClose = 2 };

inline constexpr const char* kMessageTmpName = "message.tmp";
inline constexpr const char* kNoArea = "- none -";
inline constexpr unsigned char kEndOfFileMark = 26;

// The one reply being written. Names and the subject are in the display set.
struct ReplyInProgress {
  ComposeKind kind = ComposeKind::NewMessage;
  std::string addressee;      // 25 at most: the header's To
  std::string fullAddressee;  // 63 at most: a long or e-mail addressee
  int replyToAddress = 0;     // 0: no addressee line; else the text starts with one
  std::string subject;        // 24 at most
  bool isPrivate = false;
  int area = 0;           // index into HeaderForm's area list
  std::string reference;  // 7 characters of the answered message's number, or ""
  bool quoting = false;
  bool answersShown = false;  // started from the shown message
  int answeredMessage = -1;   // its index in the packet tables
  bool editing = false;       // an earlier reply shown again
  int editedReply = -1;       // its index in the reply file
  std::string tagline;        // display set
  int tagNumber = 0;
  std::string attachedName;  // named by an attachment line at preparation
  std::string soundBlock;    // voice or music the reply carries
  std::string preparedText;  // as handed to the editor
  bool forwarded = false;    // a forwarded message edited before it leaves
};

// The header dialog's content and its OK button. The dialog shows offer(),
// calls Accept with what the user chose, and closes only when it returns true.
class HeaderForm {
 public:
  struct Offer {
    std::vector<std::string> addressees;  // "To:" items; the first is selected
    std::string subject;
    std::vector<std::string> areas;  // names, then "- none -"
    int area = 0;
    bool isPrivate = false;
    std::string tagline;
    bool taglineEnabled = true;     // the field (off while editing a stored reply)
    bool changeTagEnabled = false;  // "Ch. Tag."
    HeaderMode mode = HeaderMode::Compose;
  };

  HeaderForm(ReplyInProgress& reply, Offer offer, int replyToSearch, Prompter& prompter);

  const Offer& offer() const { return m_offer; }
  // OK: takes the choices into the reply. False keeps the dialog open (the
  // user has been told why, or chose to go back).
  bool Accept(std::string_view to, std::string_view subject, int area, bool isPrivate);
  // "Ch. Tag." chose tagline `number` (its text given): the field shows it.
  void TaglineChosen(int number, std::string text);

 private:
  ReplyInProgress& m_reply;
  Offer m_offer;
  int m_search;
  Prompter& m_prompter;
};

// What the editor hands back.
struct EditResult {
  enum class Outcome { Edited, Cancelled, Failed } outcome = Outcome::Failed;
  std::string text;          // CR LF or LF line ends
  bool inDisplaySet = true;  // false: in `codePage`
  int codePage = 2;
  bool unchanged = false;       // the user changed nothing
  bool returnedAtOnce = false;  // the editor program ended within a moment
};

// The editor a reply is written in.
class ReplyEditor {
 public:
  virtual ~ReplyEditor() = default;
  // Starts editing `text` (display set, CR LF). False when it could not start
  // (the user has been told).
  virtual bool Start(ReplyInProgress& reply, const std::string& text) = 0;
  // True while the user is still editing (asked once a second).
  virtual bool Editing() = 0;
  // The outcome, once Editing() is false.
  virtual EditResult Result() = 0;
};

// The user's own editor: the text goes to "message.tmp" in the work directory
// (UTF-8, or the Windows set for an editor marked as working in it), the
// editor's command line (program and arguments, quotes honoured, never a
// shell) runs with the file's path added, and the file is read back when the
// program ends. An editor that hands the file to a copy already running and
// returns at once must be given its wait option ("gedit --wait",
// "kate --block", "code --wait").
class OutsideEditor : public ReplyEditor {
 public:
  OutsideEditor(ProgramRunner& runner, Prompter& prompter);
  // `commandLine`: the `Editor` setting; `windowsSet`: `AnsiEdit`.
  void Configure(std::filesystem::path workDir, std::string commandLine, bool windowsSet);

  bool Start(ReplyInProgress& reply, const std::string& text) override;
  bool Editing() override;
  EditResult Result() override;

  std::filesystem::path filePath() const { return m_workDir / kMessageTmpName; }

 private:
  ProgramRunner& m_runner;
  Prompter& m_prompter;
  std::filesystem::path m_workDir;
  std::string m_commandLine;
  bool m_windowsSet = false;
  std::string m_written;
  std::chrono::steady_clock::time_point m_started;
  bool m_endedAtOnce = false;
};

// Splits an editor command line into program and arguments: blanks separate,
// double or single quotes group, a backslash outside single quotes takes the
// next character as it is. No shell is involved.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// What composing asks of the reader's windows.
class ComposeView {
 public:
  virtual ~ComposeView() = default;
  // The "Message Header" dialog; true on OK.
  virtual bool RunHeader(HeaderForm& form) = 0;
  // A reply started or ended: menus and toolbar follow busy().
  virtual void ComposeStateChanged() = 0;
  // A reply was stored (or replaced): the reply list shows the last one.
  virtual void ReplyStored() = 0;
  // A reply was deleted (an abandoned forward): the count and list follow.
  virtual void ReplyDeleted() {}
  // Width in columns of the message view (quoted lines are cut to its layout).
  virtual int ViewColumns() { return 80; }
};

class Composer {
 public:
  Composer(PacketSession& session, ReplyFile& store, Prompter& prompter, ComposeView& view,
           OutsideEditor& outsideEditor);

  // The internal editor, when the reader has one; null: the outside editor
  // serves whatever `UseEditor` says.
  void SetInternalEditor(ReplyEditor* editor) { m_internal = editor; }

  // A new reply (not an edit) has been stored, with its record as written:
  // with "SaveReply" on, the reader also archives it.
  std::function<void(const StoredReply& record)> onNewReplyStored;

  bool busy() const { return m_active; }
  const ReplyInProgress& reply() const { return m_reply; }
  ReplyInProgress& reply() { return m_reply; }

  // Commands 45, 46 and 48. False when nothing started.
  bool Start(ComposeKind kind);
  // A message shown from a folder (its QWK header block and text, in the
  // board's code page): the next Start answers it instead of the packet's
  // shown message, and forgets it.
  void AnswerOutside(const QwkHeader& header, std::string text) {
    m_outsideMessage = std::make_pair(header, std::move(text));
  }
  // Command 81 for stored reply `index`. A `forwarded` message that the user
  // then abandons is offered for deletion ("Delete forwarded message?").
  bool EditReply(int index, bool forwarded = false);
  // The one-second poll: true when the editor has ended and command 92 is due.
  bool Tick();
  // Command 92: finish and store. True when a reply was stored.
  bool Finish();

  // The header dialog for a reply that carries a file (Send File): empty
  // addressee and subject, `isPrivate` preset, the shown message's area. False
  // on Cancel, or (told) when the store already holds 256 replies.
  bool AskFileHeader(bool isPrivate);
  // The header of the reply as the store wants it (no reference for a file),
  // and its addressee line: reply code page, no line ends; "" when the
  // addressee is short.
  ReplyHeader HeaderOfReply() const;
  std::string AddresseeLineOfReply() const;

  // The header form for the reply in progress (the editor's "Change
  // &Header..." builds one with mode 1 or 2).
  HeaderForm MakeHeaderForm(HeaderMode mode, int replyToSearch = 0);
  // The areas a reply can go to (display set), "- none -" last.
  std::vector<std::string> AreaNames() const;
  // The conference of area index `area` (0 for "- none -").
  std::uint16_t ConferenceOf(int area) const;
  // The area index of `conference` (0 when not in the list).
  int AreaOfConference(std::uint16_t conference) const;

 private:
  bool RunHeaderForm(HeaderMode mode);
  bool BeginEditing();
  void End();
  // The editor was left without a text: a forward in progress may go.
  void Abandon();
  std::string UserName() const;
  int ReplyCodePage() const;

  PacketSession& m_session;
  ReplyFile& m_store;
  Prompter& m_prompter;
  ComposeView& m_view;
  OutsideEditor& m_outside;
  ReplyEditor* m_internal = nullptr;
  ReplyEditor* m_editor = nullptr;
  ReplyInProgress m_reply;
  AddressSearch m_search;
  std::optional<std::pair<QwkHeader, std::string>> m_outsideMessage;
  bool m_active = false;
  bool m_editingNow = false;
};

// Makes `store` the reply file of `session`'s board and reads its index.
void SyncReplyStore(ReplyFile& store, PacketSession& session);

}  // namespace tazlon
