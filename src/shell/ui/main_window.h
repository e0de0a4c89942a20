// The reader's main window: menu bar, accelerator keys, toolbar, header
// panel, message view and scroll bar, and MAINWNDPROC, the one function
// through which every command number passes.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "core/busy.h"
#include "core/command_table.h"
#include "core/settings.h"
#include "core/ui/archive_progress.h"
#include "core/ui/command_registry.h"
#include "core/ui/qt_prompter.h"
#include "packet/packet_session.h"
#include "shell/ui/qt_runner.h"
#include "shell/ui/toolbar.h"
#include "view/message_text.h"
#include "view/ui/view_commands.h"

class QMenu;
class QScrollBar;

namespace tazlon {

class HeaderPanel;
class HelpWindow;
class MessageDisplay;
class MessageView;
class DecodeCommands;
class PacketCommands;
class ReplyCommands;
class ReplyFile;
class SearchCommands;
class SelectMessageDialog;
class WaitDialog;

inline constexpr int kHeaderHeight = 84;  // the header panel
inline constexpr int kScrollBarWidth = 20;

// The user's locale as the settings want it (date order, separator,
// language, keyboard code page).
SystemIntl IntlFromLocale();

// The menus, keys and toolbar are built from the command table
// (core/command_table.h); every command's work is a handler in `commands()`,
// registered by the folder that owns it (the packet's and the view's at
// construction, the window's own here).
class MainWindow : public QMainWindow, public SessionView, public CommandHost {
  Q_OBJECT
 public:
  // `prompter`: a scripted one in tests; null gives message boxes.
  explicit MainWindow(Prompter* prompter = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The dispatch function. `param` carries the few command parameters
  // (2 = next unread for 72; 1 = then open, for 25). A command that opens a
  // packet is refused while a long operation runs or a program is waited for.
  void MAINWNDPROC(int command, int param = 0);
  // Queues a command behind the one running.
  void PostCommand(int command, int param = 0) override;

  // A command carried out elsewhere (reply, folder, sound...): its action and
  // when it may run. Until a command has a handler its items stay grayed.
  using CommandHandler = tazlon::CommandHandler;
  void RegisterCommand(int command, CommandHandler handler);
  CommandRegistry& commands() { return m_registry; }
  bool CommandAvailable(int command) const;
  bool CommandEnabled(int command) const;
  // The facts the table's rules read, as they are now.
  ReaderState readerState() const;

  // After the window is shown: the first-start steps, then the packet named
  // on the command line (command 219).
  void StartUp(const QString& commandLinePacket);
  // Opens `path` as command 219 does (drops, another start, the command line).
  void OpenFromPath(const QString& path);

  // Layout.
  void FitWindowToFont(bool atStartUp);
  void Relayout();
  int ViewTop() const;
  QRect viewGeometry() const;
  void ShowToolbar();
  void RemoveToolbar();
  void ToggleScrollBar();
  void SetButton(int index, bool enabled);

  // Menus and state.
  void UpdateMenus() override;
  QAction* action(int command) const;
  QMenu* popup(int position) const;

  PacketSession& session() { return *m_session; }
  Settings& settings() override { return m_settings; }
  Prompter& prompter() override { return *m_prompter; }
  QWidget* dialogParent() override { return this; }
  ToolbarWidget* toolbar() const { return m_toolbar; }
  ButtonStates& buttonStates() { return m_buttons; }
  QScrollBar* scrollBar() const { return m_scrollBar; }
  HeaderPanel* headerPanel() const { return m_header; }
  MessageDisplay& display() { return *m_display; }
  QWidget* messageView() const;
  SelectMessageDialog* messageList() const;
  HelpWindow* helpWindow() const;
  int helpContext() const { return m_helpContext; }
  void SetHelpContext(int context) override { m_helpContext = context; }
  void OpenHelp(int context) override;
  void ShowTextFile(const std::filesystem::path& path) override;
  // The toolbar button's tooltip: its menu text and key.
  QString ButtonToolTip(int index) const;
  // A dialog asks for help at its topic (its Help button).
  void ConnectHelp(QObject* dialog);

  // --- SessionView ----------------------------------------------------------
  void SetTitle(const std::string& title) override;
  void StateChanged() override;
  bool SelectArea() override;
  void ShowMessage(int index) override;
  void ClearView() override;
  void ShowNewFiles() override;
  void ShowWait(const std::string& path) override;
  void HideWait() override;
  void StopSound() override;
  void CloseModelessDialogs() override;
  std::optional<std::string> AskRename(const std::string& oldPath,
                                       const std::string& proposal) override;
  std::optional<std::string> SelectBoard() override;
  void DisplayCodePageChanged(int codePage) override;
  void MakeBeep(Beep kind) override;

  // Hooks for what plays with a message (its sound) and for the
  // widgets that close with the packet.
  std::function<void()> onStopSound;
  std::function<void()> onCloseModeless;

 signals:
  // Emitted after every command has run (tests wait on it).
  void commandDone(int command);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void BuildMenus();
  void BuildAccelerators();
  void RegisterWindowCommands();
  void RebuildLruMenu();
  void RebuildViewMenu();
  QAction* AddItem(QMenu* menu, const CommandInfo& info, const QString& text);
  void ChooseColour(int command);
  void SetViewFont(int size);
  void SetViewCodePage(int cp);
  void About();
  bool Enabled(int command, const ReaderState& state) const;
  // A guarded command whose rule says no: tells the user; true when refused.
  bool Refused(int command);
  void ApplyViewColors();

  Settings m_settings;
  std::unique_ptr<QtPrompter> m_ownPrompter;
  Prompter* m_prompter = nullptr;
  QtProgramRunner m_runner;
  std::unique_ptr<PacketSession> m_session;
  CommandRegistry m_registry;

  QWidget* m_client = nullptr;
  HeaderPanel* m_header = nullptr;
  MessageView* m_view = nullptr;
  std::unique_ptr<MessageDisplay> m_display;
  QScrollBar* m_scrollBar = nullptr;
  QPointer<ToolbarWidget> m_toolbar;
  ButtonStates m_buttons{};
  QPointer<WaitDialog> m_wait;
  QPointer<HelpWindow> m_help;
  QTimer m_timer;
  std::unique_ptr<PacketCommands> m_packetCommands;
  std::unique_ptr<ViewCommands> m_viewCommands;
  std::unique_ptr<QtArchiveProgress> m_packProgress;  // the reply packet being made
  std::unique_ptr<ReplyFile> m_replyStore;
  std::unique_ptr<ReplyCommands> m_replyCommands;
  std::unique_ptr<DecodeCommands> m_decodeCommands;
  std::unique_ptr<SearchCommands> m_searchCommands;

  std::map<int, QAction*> m_actions;
  std::vector<QMenu*> m_popups;  // the menu bar's positions 0..11 (null for plain items)
  std::map<Menu, QMenu*> m_menus;
  QAction* m_lruSeparator = nullptr;
  std::vector<QAction*> m_lruActions;
  std::vector<QAction*> m_viewFileActions;
  bool m_bbsOptionsEnabled = false;
  bool m_canScroll = false;  // the view's text is longer than its page
  int m_helpContext = 0;
  int m_packetChanging = 0;  // commands that open, close or read a packet, running
  // Last: the menus follow the busy count until the window goes.
  std::unique_ptr<BusyWatch> m_busyWatch;
};

}  // namespace tazlon
