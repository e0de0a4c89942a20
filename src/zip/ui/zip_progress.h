// The "Ziping" dialog: a small modeless window over the main window that
// shows the archive being packed (field 103) and the file at work with what is
// done to it (field 104, "NAME - Imploding..." or "NAME - Storing..."), while
// ZipFiles runs.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include "zip/zip_create.h"

class QLabel;

namespace tazlon {

// The dialog itself (resource name "ZIP"). Closing it only hides the
// progress; packing goes on.
class ZipProgressDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kFieldArchive = 103;
  static constexpr int kFieldFile = 104;

  explicit ZipProgressDialog(QWidget* owner = nullptr);

  void SetArchive(const QString& path);
  void SetFile(const QString& text);
  QString field(int id) const;

 private:
  QLabel* m_archive;
  QLabel* m_file;
};

// Connects ZipFiles to the dialog: created when the archive has been created,
// updated per file and destroyed at the end of the run.
class QtZipProgress : public ZipProgress {
 public:
  explicit QtZipProgress(QWidget* owner = nullptr) : m_owner(owner) {}
  ~QtZipProgress() override { Close(); }

  void Open(std::string_view archivePath) override;
  void SetFile(std::string_view text) override;
  void Close() override;

  // The dialog while a run is on (null before, after, or once the user closed it).
  ZipProgressDialog* dialog() const { return m_dialog; }

 private:
  QPointer<QWidget> m_owner;
  QPointer<ZipProgressDialog> m_dialog;
};

}  // namespace tazlon
