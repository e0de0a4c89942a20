// The Set menu's dialogs and the forward command: Forward msg (49), Door
// Control (58), Users list (60), Keywords (103), Reply options (79),
// Options (66) and BBS options (109).
//
// Replies they make (the forwarded message, the door's control message) go
// through the reply store like every reply; settings through ProfileFile,
// and a write that fails is told while the dialog stays open.
#pragma once

#include <QObject>

#include "core/profile_file.h"
#include "core/ui/command_registry.h"

namespace tazlon {

class CopyDialog;
class PacketSession;
class ReplyCommands;
class ReplyFile;
class UsersList;

class OptionCommands : public QObject {
  Q_OBJECT
 public:
  // The session and the store outlive this object.
  OptionCommands(CommandHost& host, PacketSession& session, ReplyFile& store,
                 QObject* parent = nullptr);

  void Register(CommandRegistry& registry);

  void Forward();
  void DoorControl();
  void Users();
  void Keywords();
  void ReplyOptions();
  void Options();
  void BbsOptions();

  // Gives the reply list's "&Copy" this copy dialog (copy mode: the users
  // list with its selection, the areas).
  void ServeReplyCopy(ReplyCommands& replies);

  // The users list's selection, kept between openings (where the next
  // forward or copy starts).
  int selectedUser() const { return m_selectedUser; }

 private:
  bool WriteOk(bool written, const ProfileFile& file);
  // Runs the copy/forward dialog over the board's users; the names typed and
  // the selection are kept whatever the answer. True on OK.
  bool RunCopyDialog(CopyDialog& d, UsersList& users);
  void RepliesChanged();

  CommandHost& m_host;
  PacketSession& m_session;
  ReplyFile& m_store;
  int m_selectedUser = -1;
};

// Makes the commands' object (owned by `parent`) and registers them: the
// main window's one call.
OptionCommands* RegisterOptionCommands(CommandRegistry& registry, CommandHost& host,
                                       PacketSession& session, ReplyFile& store, QObject* parent);

}  // namespace tazlon
