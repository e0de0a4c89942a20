// The reply commands of the main window: Reply w/quote (45), Reply Wo/quote
// (46), Enter msg (48), List replies (47), edit a stored reply (81, from the
// list), the editor's end (92), Taglines (89), and File > Send File as text,
// UUencoded or XXencoded (125, 126, 128) or attached (131).
//
// It owns the composer, the outside editor's process, the plain editor
// window and the modeless reply list. The main window gives it the packet
// session and the reply store, registers its handlers, and fills the hooks
// that show a stored reply or the packet's message in the view.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ui/command_registry.h"
#include "editor/ui/editor_window.h"
#include "reply/compose.h"
#include "reply/ui/editor_process.h"

namespace tazlon {

class PacketSession;
class ReplyFile;
class ReplyListDialog;

class ReplyCommands : public QObject, public ComposeView {
  Q_OBJECT
 public:
  // The session and the store outlive this object.
  ReplyCommands(CommandHost& host, PacketSession& session, ReplyFile& store,
                QObject* parent = nullptr);
  ~ReplyCommands() override;

  // Puts the handlers of the reply commands into `registry`.
  void Register(CommandRegistry& registry);

  // The reply list's "&Copy" asks for the new addressee and area through the
  // copy dialog of the users list when its owner connects it here (`name` in
  // the display set); without it, a plain dialog of names and areas.
  struct CopyChoice {
    std::string name;
    std::uint16_t conference = 0;
  };
  std::function<std::optional<CopyChoice>(std::uint16_t conference, bool isPrivate)> chooseCopy;

  // Shows stored reply `index` in the message view.
  std::function<void(int index)> onShowReply;
  // The view goes back to the packet's shown message, or is cleared.
  std::function<void()> onShowCurrent;
  // The message view's width in columns.
  std::function<int()> viewColumns;

  Composer& composer() { return m_composer; }
  EditorWindow* editorWindow() const { return m_editor; }
  ReplyListDialog* replyList() const;
  EditorProcess& editorProcess() { return m_process; }

  // The commands' work, callable from tests and from the list.
  void StartReply(ComposeKind kind);
  void EditCurrentReply(bool forwarded = false);
  void EditorDone();
  void OpenReplyList();
  void Taglines();
  void SendFile(int command);
  void AttachFileReply();
  void DeleteCurrentReply();
  void CopyCurrentReply();
  void SaveCurrentReply();

  // --- ComposeView ----------------------------------------------------------------
  bool RunHeader(HeaderForm& form) override;
  void ComposeStateChanged() override;
  void ReplyStored() override;
  void ReplyDeleted() override;
  int ViewColumns() override;

 private:
  void CheckEditor();
  void RepliesChanged();
  void ShowReply(int index);
  std::optional<std::pair<int, std::string>> ChooseTagline();

  CommandHost& m_host;
  PacketSession& m_session;
  ReplyFile& m_store;
  EditorProcess m_process;
  OutsideEditor m_outside;
  Composer m_composer;
  QPointer<EditorWindow> m_editor;
  QPointer<ReplyListDialog> m_list;
  bool m_listHidden = false;  // hidden while the internal editor is open
  QTimer m_tick;
};

}  // namespace tazlon
