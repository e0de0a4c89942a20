#include "zip/ui/zip_progress.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>

namespace tazlon {
namespace {

// Archive paths and stored names are file-system bytes.
QString FileSystemText(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

ZipProgressDialog::ZipProgressDialog(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("ZIP"));
  setWindowTitle(QStringLiteral("Ziping"));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Packing to:"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("File:"), this), 1, 0);
  m_archive = new QLabel(this);
  m_file = new QLabel(this);
  m_archive->setObjectName(QStringLiteral("field%1").arg(kFieldArchive));
  m_file->setObjectName(QStringLiteral("field%1").arg(kFieldFile));
  m_archive->setMinimumWidth(280);
  grid->addWidget(m_archive, 0, 1);
  grid->addWidget(m_file, 1, 1);
}

void ZipProgressDialog::SetArchive(const QString& path) {
  m_archive->setText(path);
}

void ZipProgressDialog::SetFile(const QString& text) {
  m_file->setText(text);
}

QString ZipProgressDialog::field(int id) const {
  if (id == kFieldArchive) return m_archive->text();
  if (id == kFieldFile) return m_file->text();
  return {};
}

void QtZipProgress::Open(std::string_view archivePath) {
  Close();
  m_dialog = new ZipProgressDialog(m_owner);
  m_dialog->SetArchive(FileSystemText(archivePath));
  m_dialog->show();
}

void QtZipProgress::SetFile(std::string_view text) {
  if (m_dialog) m_dialog->SetFile(FileSystemText(text));
}

void QtZipProgress::Close() {
  if (m_dialog) delete m_dialog.data();
}

}  // namespace tazlon
