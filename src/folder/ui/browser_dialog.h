// The folder browser ("MSGBROWSE", modeless, at most one): walks a folder by
// one of its keys and shows each message in the main window's view; Locate
// jumps to a key value; Delete (after asking), Copy to another folder,
// Reply, Copy to the clipboard, Print; Search finds a text in the folder's
// messages with the same search engine as the packet's Search.
//
// It holds its folder through one FolderHandle, open for writing, from
// opening to closing: no other command (or program) can write the folder
// meanwhile, and archiving waits (its menu items are grayed).
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "folder/folder_browse.h"
#include "search/packet_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace tazlon {

class CommandHost;
class MessageDisplay;
class PacketSession;
class ReplyCommands;
class SearchProgressBar;
struct FolderChoice;

inline constexpr int kHelpBrowser = 519;

class FolderBrowser;

// The folder search ("FIND" over the browsed folder): Find what, Match case,
// whole words, accents, Find Next, Done and the bar. The browser is hidden
// while it is shown.
class FolderFindDialog : public QDialog {
  Q_OBJECT
 public:
  FolderFindDialog(FolderBrowser& browser, CommandHost& host);

  QLineEdit* textField() const { return m_text; }
  QCheckBox* caseBox() const { return m_case; }
  QCheckBox* wordBox() const { return m_word; }
  QCheckBox* accentsBox() const { return m_accents; }
  QPushButton* findNextButton() const { return m_findNext; }
  QPushButton* doneButton() const { return m_done; }
  SearchProgressBar* progressBar() const { return m_bar; }
  const folder::FolderSearch& search() const { return m_search; }

  QPushButton* allFoldersButton() const { return m_all; }
  // The results of the last search over all folders, or null.
  QDialog* results() const { return m_results; }
  QTreeWidget* resultList() const { return m_list; }

  void FindNext();
  // Every match in every folder, listed; choosing one shows it.
  void FindInAllFolders();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  SearchOptions Options() const;

  std::vector<folder::FolderSearchResult> m_found;
  int m_foundLength = 0;
  QPointer<QDialog> m_results;
  QTreeWidget* m_list = nullptr;
  QPushButton* m_all = nullptr;
  FolderBrowser& m_browser;
  CommandHost& m_host;
  folder::FolderSearch m_search;
  bool m_started = false;  // a search of the current text and options is under way
  std::string m_lastText;
  SearchOptions m_lastOptions;
  QLineEdit* m_text = nullptr;
  QCheckBox* m_case = nullptr;
  QCheckBox* m_word = nullptr;
  QCheckBox* m_accents = nullptr;
  QPushButton* m_findNext = nullptr;
  QPushButton* m_done = nullptr;
  SearchProgressBar* m_bar = nullptr;
};

class FolderBrowser : public QDialog {
  Q_OBJECT
 public:
  // REQUIRES: `folder` holds at least one record. `display` may be null (no
  // view to show in), so may `replies` (no Reply).
  FolderBrowser(CommandHost& host, PacketSession& session, MessageDisplay* display,
                ReplyCommands* replies, std::unique_ptr<folder::FolderHandle> folder,
                QWidget* parent = nullptr);
  ~FolderBrowser() override;

  // Select Folder for "Copy to other" (the folder commands' own dialog).
  std::function<std::optional<FolderChoice>()> selectFolder;
  // The beeps: the end of the folder (hand) and a failed move (asterisk).
  std::function<void()> onHandBeep;
  std::function<void()> onAsteriskBeep;

  folder::FolderHandle& folder() { return *m_folder; }
  int browseKey() const { return m_key; }
  // The record shown (0 = none).
  uint32_t shownPosition() const { return m_shown; }
  QLineEdit* recField() const { return m_rec; }
  QLineEdit* keyField() const { return m_keyField; }
  QRadioButton* keyButton(int key) const { return m_keys.at(static_cast<std::size_t>(key - 1)); }
  QPushButton* button(const QString& name) const;
  FolderFindDialog* findDialog() const { return m_find; }
  // The browser is closing (its search closes with it).
  bool closing() const { return m_closing; }
  // The code page of the folder's texts (the board's in force).
  int codePage() const;

  void SetKey(int key);
  void Next();
  void Prior();
  void First();
  void Last();
  void Locate();
  void Delete();
  void CopyToOther();
  void Reply();
  void CopyToClip();
  void Print();
  void OpenSearch();

  // Shows the current record's message, `highlight` bytes from the start of
  // its text highlighted for `length` (none with -1), then the title, Rec
  // and Key.
  void ShowCurrent(long highlight = -1, int length = 0);
  // Shows a match of the search over all folders: in the browsed folder it
  // becomes the current record; another folder's message is only shown.
  void ShowResult(const folder::FolderSearchResult& result, int length);

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Refresh();
  void ShowFields();
  void ShowMessage(const folder::FolderRecord& r, const std::string& message, long highlight,
                   int length);
  void Moved(folder::MoveResult result, folder::Move fallback);

  CommandHost& m_host;
  PacketSession& m_session;
  MessageDisplay* m_display;
  ReplyCommands* m_replies;
  std::unique_ptr<folder::FolderHandle> m_folder;
  int m_key = 1;
  int m_keyAtOpen = 1;
  uint32_t m_shown = 0;
  bool m_closing = false;
  std::array<QRadioButton*, 5> m_keys{};
  QLineEdit* m_rec = nullptr;
  QLineEdit* m_keyField = nullptr;
  QPointer<FolderFindDialog> m_find;
};

}  // namespace tazlon
