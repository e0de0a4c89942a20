#include "packet/ui/packet_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "core/codepage.h"
#include "core/cp1252.h"
#include "core/string_table.h"
#include "packet/bbs_profiles.h"
#include "packet/packet_session.h"

namespace tazlon {

// --- Packet file dialog --------------------------------------------------------

QString PacketFileRow(const QString& name, const std::string& fileTime, int dateOrder,
                      const QString& separator) {
  QString row = name.toLower().leftJustified(12, QLatin1Char(' '));
  row += QLatin1Char('\t');
  row += FromWindows(DisplayFileTime(fileTime, dateOrder, ToWindows(separator)));
  return row;
}

PacketFileDialog::PacketFileDialog(const QString& title, int filterId, const QString& dir,
                                   int dateOrder, const QString& dateSeparator, QWidget* parent)
    : QDialog(parent), m_dateOrder(dateOrder), m_dateSeparator(dateSeparator) {
  setWindowTitle(title);
  setObjectName(QStringLiteral("OPENQWK"));
  auto filter = LoadFilter(filterId);
  for (std::size_t i = 0; i + 1 < filter.size(); i += 2) {
    m_filters.emplace_back(FromWindows(filter[i]), FromWindows(filter[i + 1]));
  }

  m_dir = new QLineEdit(dir, this);
  auto* browse = new QPushButton(tr("&Folder..."), this);
  m_name = new QLineEdit(this);
  m_filter = new QComboBox(this);
  for (const auto& f : m_filters) m_filter->addItem(f.first);
  m_list = new QTreeWidget(this);
  m_list->setRootIsDecorated(false);
  m_list->setColumnCount(3);
  m_list->setHeaderLabels({tr("File"), tr("Date"), tr("Time")});
  m_list->header()->setStretchLastSection(true);
  m_list->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
  m_list->setMinimumSize(420, 240);

  auto* top = new QHBoxLayout;
  top->addWidget(m_dir, 1);
  top->addWidget(browse);
  auto* form = new QFormLayout;
  form->addRow(tr("Directory:"), top);
  form->addRow(tr("File &name:"), m_name);
  form->addRow(tr("List files of &type:"), m_filter);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_list, 1);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &PacketFileDialog::TryAccept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_dir, &QLineEdit::editingFinished, this, &PacketFileDialog::Refill);
  connect(m_filter, &QComboBox::currentIndexChanged, this, &PacketFileDialog::Refill);
  connect(browse, &QPushButton::clicked, this, [this] {
    QString d = QFileDialog::getExistingDirectory(this, windowTitle(), m_dir->text());
    if (!d.isEmpty()) SetDirectory(d);
  });
  connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) m_name->setText(item->data(0, Qt::UserRole).toString());
  });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { TryAccept(); });
  Refill();
}

void PacketFileDialog::SetDirectory(const QString& dir) {
  m_dir->setText(dir);
  Refill();
}

void PacketFileDialog::Refill() {
  m_list->clear();
  const int f = m_filter->currentIndex();
  QStringList patterns;
  if (f >= 0 && static_cast<std::size_t>(f) < m_filters.size()) {
    for (const QString& p : m_filters[static_cast<std::size_t>(f)].second.split(QLatin1Char(';')))
      patterns << p.trimmed();
  }
  QDir dir(m_dir->text());
  // DOS patterns ignore case: *.Q?? finds demo.qwk too.
  const QFileInfoList files =
      dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& info : files) {
    bool match = patterns.isEmpty();
    for (const QString& p : patterns) {
      QString pattern = p == QLatin1String("*.*") ? QStringLiteral("*") : p;
      QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                            QRegularExpression::CaseInsensitiveOption);
      if (re.match(info.fileName()).hasMatch()) match = true;
    }
    if (!match) continue;
    std::string time = FileTimeText(std::filesystem::path(info.absoluteFilePath().toStdString()));
    QString row = PacketFileRow(info.fileName(), time, m_dateOrder, m_dateSeparator);
    QStringList cols = row.split(QLatin1Char('\t'));
    QString dateTime = cols.value(1);
    auto* item =
        new QTreeWidgetItem(m_list, {cols.value(0), dateTime.section(QStringLiteral("  "), 0, 0),
                                     dateTime.section(QStringLiteral("  "), 1)});
    item->setData(0, Qt::UserRole, info.fileName());
  }
  if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
}

void PacketFileDialog::TryAccept() {
  QString name = m_name->text().trimmed();
  if (name.isEmpty()) return;
  QFileInfo info(QDir(m_dir->text()), name);
  // A name typed without an extension means a packet: "demo" is demo.QWK.
  if (!info.isFile() && info.suffix().isEmpty())
    info = QFileInfo(QDir(m_dir->text()), name + QStringLiteral(".QWK"));
  if (!info.isFile()) {
    QMessageBox::warning(this, windowTitle(), tr("%1\nFile not found.").arg(name));
    return;
  }
  m_chosen = info.absoluteFilePath();
  accept();
}

QString PacketFileDialog::path() const {
  return m_chosen;
}

// --- Rename --------------------------------------------------------------------

RenameDialog::RenameDialog(const QString& oldPath, const QString& proposal, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(tr("Rename"));
  setObjectName(QStringLiteral("RenameDialog"));
  auto* old = new QLineEdit(oldPath, this);
  old->setObjectName(QStringLiteral("field228"));
  old->setReadOnly(true);
  m_new = new QLineEdit(proposal, this);
  m_new->setObjectName(QStringLiteral("field229"));
  m_new->setMinimumWidth(360);
  auto* form = new QFormLayout;
  form->addRow(tr("From:"), old);
  form->addRow(tr("To:"), m_new);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString RenameDialog::newPath() const {
  return m_new->text();
}

// --- WAIT ----------------------------------------------------------------------

WaitDialog::WaitDialog(const QString& path, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("W A I T"));
  setObjectName(QStringLiteral("wait"));
  setModal(false);
  auto* label = new QLabel(path, this);
  label->setObjectName(QStringLiteral("field184"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Unpacking:"), this));
  layout->addWidget(label);
  setAttribute(Qt::WA_DeleteOnClose, false);
}

// --- Select BBS ------------------------------------------------------------------

SelectBbsDialog::SelectBbsDialog(ProfileFile& global, std::vector<std::string>& boards,
                                 QWidget* parent)
    : QDialog(parent), m_global(global), m_boards(boards) {
  setWindowTitle(tr("Select BBS"));
  setObjectName(QStringLiteral("selbbs"));
  m_list = new QListWidget(this);
  for (const auto& b : boards) m_list->addItem(FromWindows(b));
  if (m_list->count() > 0) m_list->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* del = buttons->addButton(tr("&Delete"), QDialogButtonBox::ActionRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // After a deletion OK ends the dialog like Cancel.
    const int row = m_list->currentRow();
    if (!m_deleted && row >= 0) {
      m_chosen = m_boards[static_cast<std::size_t>(row)];
      accept();
    } else {
      reject();
    }
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(del, &QPushButton::clicked, this, &SelectBbsDialog::DeleteSelected);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
    const int row = m_list->currentRow();
    if (row < 0) return;
    m_chosen = m_boards[static_cast<std::size_t>(row)];
    accept();
  });
}

void SelectBbsDialog::DeleteSelected() {
  const int row = m_list->currentRow();
  if (row < 0) return;
  DeleteBoard(m_global, m_boards[static_cast<std::size_t>(row)]);
  m_boards.erase(m_boards.begin() + row);
  delete m_list->takeItem(row);
  m_deleted = true;
  if (m_boards.empty()) reject();
}

std::optional<std::string> RunSelectBbs(Prompter& prompter, ProfileFile& global,
                                        std::vector<std::string>& boards, QWidget* parent) {
  if (boards.empty()) {
    prompter.Notice("No BBS data available\nOpen .QWK to get it", kCaptionProgram, Icon::Error);
    return std::nullopt;
  }
  SelectBbsDialog d(global, boards, parent);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return d.chosen();
}

// --- Board information -----------------------------------------------------------

InfoDialog::InfoDialog(const PacketSession& session, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Info"));
  setObjectName(QStringLiteral("procinfo"));
  const PacketTables& t = session.tables();
  const PacketFacts& f = t.facts;
  auto text = [&](const std::string& s) { return FromWindows(PacketToWindows(s, t.codePage)); };
  auto add = [this](QFormLayout* form, const QString& label, const QString& value) {
    auto* l = new QLabel(value, this);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(label, l);
    m_fields.emplace_back(label, l);
  };
  auto* board = new QFormLayout;
  add(board, tr("ID:"), text(f.bbsId));
  add(board, tr("City:"), text(f.city));
  add(board, tr("Phone:"), text(f.phone));
  add(board, tr("Sysop:"), text(f.sysop.substr(0, f.sysop.find(','))));
  add(board, tr("Areas:"), QString::number(std::max(0, t.AreaCount() - 1)));
  auto* group = new QGroupBox(tr("Mail Packet"), this);
  auto* packet = new QFormLayout(group);
  add(packet, tr("Date:"), text(f.displayDate));
  add(packet, tr("File:"),
      QString::fromStdString(std::filesystem::path(session.currentPacket()).filename().string()));
  add(packet, tr("Size:"), QString::number(static_cast<qulonglong>(t.MessageDataSize())));
  add(packet, tr("Total Messages:"), QString::number(t.MessageCount()));
  add(packet, tr("Door:"), text(f.doorName));
  auto* user = new QFormLayout;
  add(user, tr("User:"), text(f.userName));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(board);
  layout->addWidget(group);
  layout->addLayout(user);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

QString InfoDialog::Field(const QString& label) const {
  for (const auto& [l, w] : m_fields) {
    if (l == label) return w->text();
  }
  return {};
}

// --- Directories ------------------------------------------------------------------

namespace {
struct DirField {
  int id;
  const char* label;
  const char* key;
  std::string Settings::*value;
};
const DirField kDirFields[] = {
    {171, ".QWK", "DirDn", &Settings::dirDn},     {170, ".REP", "DirUp", &Settings::dirUp},
    {173, ".MSG", "DirSave", &Settings::dirSave}, {174, ".WAV", "DirWave", &Settings::dirWave},
    {172, ".MID", "DirMidi", &Settings::dirMidi}, {1047, ".ZIP", "DirAtac", &Settings::dirAtac},
};
}  // namespace

DirectoriesDialog::DirectoriesDialog(Settings& settings, ProfileFile& global, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_global(global) {
  setWindowTitle(tr("Directories"));
  setObjectName(QStringLiteral("procsdir"));
  auto* form = new QFormLayout;
  for (const auto& f : kDirFields) {
    // Directories are UTF-8 from end to end: what is typed is what is stored.
    auto* edit = new QLineEdit(QString::fromStdString(settings.*f.value), this);
    edit->setObjectName(QStringLiteral("field%1").arg(f.id));
    // The first five take 64 characters; the attachment directory the whole path room.
    edit->setMaxLength(m_fields.size() < 5 ? 64 : 126);
    edit->setMinimumWidth(360);
    form->addRow(QString::fromLatin1(f.label), edit);
    m_fields.emplace_back(f.id, edit);
  }
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &DirectoriesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { emit helpRequested(590); });
}

QLineEdit* DirectoriesDialog::field(int id) const {
  for (const auto& [i, e] : m_fields) {
    if (i == id) return e;
  }
  return nullptr;
}

void DirectoriesDialog::accept() {
  ProfileEntries entries;
  for (std::size_t i = 0; i < std::size(kDirFields); ++i) {
    std::string value = m_fields[i].second->text().trimmed().toStdString();
    while (value.size() > 1 && (value.back() == '/' || value.back() == '\\')) value.pop_back();
    entries.emplace_back(kDirFields[i].key, value);
  }
  // Nothing changes in memory unless the settings file took it too, so the
  // run and the next start agree.
  if (!m_global.PutStrings(kMainSection, entries)) {
    if (writeFailed) writeFailed(m_global.path());
    return;
  }
  for (std::size_t i = 0; i < std::size(kDirFields); ++i)
    m_settings.*kDirFields[i].value = entries[i].second;
  if (m_settings.dirAtac.empty()) m_settings.dirAtac = m_settings.dirSave;
  m_settings.startDir = m_settings.dirSave;
  for (const std::string* d :
       {&m_settings.dirSave, &m_settings.dirWave, &m_settings.dirMidi, &m_settings.dirUp,
        &m_settings.dirDn, &m_settings.dirWork, &m_settings.dirAtac}) {
    if (!d->empty()) MakeDirectories(*d);
  }
  QDialog::accept();
}

}  // namespace tazlon
