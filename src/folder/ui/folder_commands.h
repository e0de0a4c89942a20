// The Archive menu's folder commands and the Msg > Archive submenu: Select
// Folder, archiving the shown message (74), an area (115) and the whole
// packet (114), Browse (110, the folder browser), Delete (113), Del Old
// (117), Pack (111), Export (112) and Import of reply files (135) and OLX
// saved messages (136); and the automatic archiving of personal messages
// into "for_me" while a new packet is read.
//
// While the browser holds a folder open, the archiving items are grayed.
//
// Every command opens its folder through FolderHandle and closes it on every
// way out; a run that takes a while holds BusyGuard. The dialogs are reached
// through the std::function members, which tests replace.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/ui/command_registry.h"

class QComboBox;
class QLineEdit;

namespace tazlon {

class FolderBrowser;
class MessageDisplay;
class PacketSession;
class ReplyCommands;

// "Select Folder": the folders of the save directory in square brackets, a
// name may be typed instead, and a keyword.
class SelectFolderDialog : public QDialog {
  Q_OBJECT
 public:
  SelectFolderDialog(const std::vector<std::string>& folders, const std::string& current,
                     const std::string& keyword, QWidget* parent = nullptr);
  std::string folderName() const;
  std::string keyword() const;
  QComboBox* folders() const { return m_folders; }
  QLineEdit* keywordField() const { return m_keyword; }

 private:
  QComboBox* m_folders = nullptr;
  QLineEdit* m_keyword = nullptr;
};

// "Delete all messages older than (YYMMDD)": OK only with six digits.
class OldDateDialog : public QDialog {
  Q_OBJECT
 public:
  OldDateDialog(const std::string& last, QWidget* parent = nullptr);
  std::string date() const;
  QLineEdit* field() const { return m_date; }
  void accept() override;

 private:
  QLineEdit* m_date = nullptr;
};

struct FolderChoice {
  std::string name;     // a plain folder name (checked)
  std::string keyword;  // up to 15 characters
};

class FolderCommands : public QObject {
  Q_OBJECT
 public:
  // `display` (the main window's view) and `replies` serve the browser; null
  // leaves it without a view to show in or without Reply.
  FolderCommands(CommandHost& host, PacketSession& session, QObject* parent = nullptr,
                 MessageDisplay* display = nullptr, ReplyCommands* replies = nullptr);
  void Register(CommandRegistry& registry);

  // The dialogs; tests put in their own.
  std::function<std::optional<FolderChoice>()> selectFolder;
  std::function<std::optional<std::string>()> askOldDate;
  std::function<std::optional<std::filesystem::path>(int filterId)> chooseImportFile;
  std::function<std::optional<std::filesystem::path>()> chooseExportFile;
  std::function<bool()> selectArea;  // the Select Area dialog; true when an area was chosen

  void ArchiveShown();
  void ArchiveArea();
  void ArchiveAll();
  void DeleteFolder();
  void DeleteOld();
  void Pack();
  void Export();
  void Import(bool sav);
  // Command 110: Select Folder, then the browser over it.
  void Browse();
  // The open browser, or null.
  FolderBrowser* browser() const;
  // Archiving may run: nothing long runs and no folder is held open.
  static bool ArchivingAllowed();
  // A personal message of a new packet into "for_me".
  void ArchivePersonal(int message);

  std::filesystem::path saveDir() const;
  const std::string& folderName() const { return m_folderName; }
  const std::string& folderKeyword() const { return m_folderKeyword; }

 private:
  // Select Folder; false on Cancel or a name that is no plain name (shown).
  bool ChooseFolder();
  std::filesystem::path FolderDir() const;
  void ArchiveOrder(const std::vector<int>& order);

  CommandHost& m_host;
  PacketSession& m_session;
  MessageDisplay* m_display = nullptr;
  ReplyCommands* m_replies = nullptr;
  QPointer<FolderBrowser> m_browser;
  std::string m_folderName;
  std::string m_folderKeyword;
  std::string m_lastDate;
};

// Registers the folder commands of the main window and hooks the automatic
// archiving of personal messages into the session. The commands object is a
// child of `owner`.
FolderCommands* RegisterFolderCommands(CommandRegistry& registry, CommandHost& host,
                                       PacketSession& session, QObject* owner,
                                       MessageDisplay* display = nullptr,
                                       ReplyCommands* replies = nullptr);

}  // namespace tazlon
