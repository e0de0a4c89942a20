// The "Unziping" dialog: a small modeless window over the main window that
// shows which archive is unpacked (field 103) and which member is at work,
// with its method (field 104), while UnzipArchive runs.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include "zip/unzip.h"

class QLabel;

namespace tazlon {

// The dialog itself (resource name "UNZIP"). Closing it only hides the
// progress; the extraction goes on.
class UnzipProgressDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kFieldArchive = 103;
  static constexpr int kFieldMember = 104;

  explicit UnzipProgressDialog(QWidget* owner = nullptr);

  void SetArchive(const QString& path);
  void SetMember(const QString& text);
  QString field(int id) const;

 private:
  QLabel* m_archive;
  QLabel* m_member;
};

// Connects UnzipArchive to the dialog: created at Begin, updated per member
// and destroyed at End.
class QtUnzipProgress : public UnzipProgress {
 public:
  explicit QtUnzipProgress(QWidget* owner = nullptr) : m_owner(owner) {}
  ~QtUnzipProgress() override { End(); }

  void Begin(const std::filesystem::path& archive) override;
  void Member(std::string_view text) override;
  void End() override;

  // The dialog while a run is on (null before, after, or once the user closed it).
  UnzipProgressDialog* dialog() const { return m_dialog; }

 private:
  QPointer<QWidget> m_owner;
  QPointer<UnzipProgressDialog> m_dialog;
};

}  // namespace tazlon
