// The dialogs of a packet's life: choosing a packet file, Rename, the WAIT
// box, Select BBS, board information and Directories.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/profile_file.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/ui/qt_text.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QComboBox;

namespace tazlon {

class PacketSession;

// The packet file dialog ("Open QWK", "Delete File", "Rename File"): the
// files of a directory matching the filter of string `filterId`, each listed
// with its name in lower case, its date in the user's order and its time.
class PacketFileDialog : public QDialog {
  Q_OBJECT
 public:
  PacketFileDialog(const QString& title, int filterId, const QString& dir, int dateOrder,
                   const QString& dateSeparator, QWidget* parent = nullptr);
  // The chosen file (an existing one).
  QString path() const;
  QTreeWidget* list() const { return m_list; }
  QLineEdit* nameField() const { return m_name; }
  void SetDirectory(const QString& dir);

 private:
  void Refill();
  void TryAccept();

  QLineEdit* m_dir = nullptr;
  QLineEdit* m_name = nullptr;
  QComboBox* m_filter = nullptr;
  QTreeWidget* m_list = nullptr;
  std::vector<std::pair<QString, QString>> m_filters;
  int m_dateOrder = 2;
  QString m_dateSeparator;
  QString m_chosen;
};

// The row text the packet list shows for one file: the name in lower case
// padded to 12, TAB, the date, two spaces, HH:MM:SS.
QString PacketFileRow(const QString& name, const std::string& fileTime, int dateOrder,
                      const QString& separator);

// Rename: the old path (read-only) above the proposed new one.
class RenameDialog : public QDialog {
  Q_OBJECT
 public:
  RenameDialog(const QString& oldPath, const QString& proposal, QWidget* parent = nullptr);
  QString newPath() const;
  QLineEdit* field229() const { return m_new; }

 private:
  QLineEdit* m_new = nullptr;
};

// "W A I T" while the outside unpacker runs.
class WaitDialog : public QDialog {
  Q_OBJECT
 public:
  explicit WaitDialog(const QString& path, QWidget* parent = nullptr);
};

// Select BBS ("selbbs"). With no known board tells the user and ends.
class SelectBbsDialog : public QDialog {
  Q_OBJECT
 public:
  SelectBbsDialog(ProfileFile& global, std::vector<std::string>& boards, QWidget* parent = nullptr);
  QListWidget* list() const { return m_list; }
  std::optional<std::string> chosen() const { return m_chosen; }

 private:
  void DeleteSelected();

  ProfileFile& m_global;
  std::vector<std::string>& m_boards;
  QListWidget* m_list = nullptr;
  std::optional<std::string> m_chosen;
  bool m_deleted = false;
};
// Runs Select BBS; nullopt when cancelled or when no board is known.
std::optional<std::string> RunSelectBbs(Prompter& prompter, ProfileFile& global,
                                        std::vector<std::string>& boards, QWidget* parent);

// Board information ("procinfo").
class InfoDialog : public QDialog {
  Q_OBJECT
 public:
  InfoDialog(const PacketSession& session, QWidget* parent = nullptr);
  // Field texts by label, for tests.
  QString Field(const QString& label) const;

 private:
  std::vector<std::pair<QString, QLabel*>> m_fields;
};

// Directories ("procsdir"): six directories, stored and created on OK.
class DirectoriesDialog : public QDialog {
  Q_OBJECT
 public:
  DirectoriesDialog(Settings& settings, ProfileFile& global, QWidget* parent = nullptr);
  QLineEdit* field(int id) const;
  // OK stores the six fields in one write; when that write fails this is
  // told the file's path, and the dialog stays open with nothing changed.
  std::function<void(const std::filesystem::path& path)> writeFailed;
  void accept() override;

 signals:
  void helpRequested(int context);

 private:
  Settings& m_settings;
  ProfileFile& m_global;
  std::vector<std::pair<int, QLineEdit*>> m_fields;
};

}  // namespace tazlon
