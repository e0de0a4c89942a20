/*
 * Collects door commands in a visible list and turns them into one message text on OK. Area
 * choices become ADD, DROP and RESET lines through MoveChoices, run by the Add button and again by
 * accept, and the pointers button appends lines from a callback. The packet limits stay in their
 * fields until accept checks them. Only when every check has passed does accept join list and
 * limits with DoorControlText; storing the message is left to the caller, who reads text().
 */
#include "options/ui/door_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/commands.h"
#include "core/prompter.h"
#include "core/ui/qt_text.h"
#include "options/door_control.h"
#include "reply/compose.h"

namespace tazlon {

namespace {

QComboBox* AreaBox(const std::vector<DoorArea>& areas, const QString& name, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  for (const DoorArea& a : areas) box->addItem(FromWindows(a.name), a.conference);
  // The data value -1 marks "no area", which leaves conference 0 free as a real choice.
  box->addItem(QString::fromLatin1(kNoArea), -1);
  box->setCurrentIndex(box->count() - 1);
  return box;
}

QLineEdit* Field(int maxLength, const QString& name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(maxLength);
  return edit;
}

}  // namespace

DoorDialog::DoorDialog(std::vector<DoorArea> areas,
                       std::function<std::vector<std::string>()> pointerLines, Prompter& prompter,
                       QWidget* parent)
    : QDialog(parent),
      m_areas(std::move(areas)),
      m_pointerLines(std::move(pointerLines)),
      m_prompter(prompter) {
  setWindowTitle(tr("Door Configuration"));
  setObjectName(QStringLiteral("cdoor"));
  // Filled from m_areas, because the parameter `areas` was already moved from in the initializer
  // list.
  m_add = AreaBox(m_areas, QStringLiteral("add"), this);
  m_drop = AreaBox(m_areas, QStringLiteral("drop"), this);
  m_reset = AreaBox(m_areas, QStringLiteral("reset"), this);
  m_personal = new QCheckBox(tr("Rec only personal "), this);
  m_personal->setObjectName(QStringLiteral("personal"));
  m_toMsg = Field(static_cast<int>(kDoorMessageDigits), QStringLiteral("toMsg"), this);
  m_maxSize = Field(static_cast<int>(kDoorLimitDigits), QStringLiteral("maxSize"), this);
  m_maxNumber = Field(static_cast<int>(kDoorLimitDigits), QStringLiteral("maxNumber"), this);
  m_protocol = Field(1, QStringLiteral("protocol"), this);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("commands"));
  auto* add = new QPushButton(tr("&Add"), this);
  add->setObjectName(QStringLiteral("addButton"));
  m_delete = new QPushButton(tr("&Delete"), this);
  m_delete->setObjectName(QStringLiteral("deleteButton"));
  m_pointers = new QPushButton(tr("Set All &Pointers to last msg received"), this);
  m_pointers->setObjectName(QStringLiteral("pointersButton"));

  auto* choices = new QFormLayout;
  auto* addRow = new QHBoxLayout;
  addRow->addWidget(m_add);
  addRow->addWidget(m_personal);
  choices->addRow(tr("Add"), addRow);
  choices->addRow(tr("Drop"), m_drop);
  auto* resetRow = new QHBoxLayout;
  resetRow->addWidget(m_reset);
  resetRow->addWidget(new QLabel(tr("to Msg"), this));
  resetRow->addWidget(m_toMsg);
  choices->addRow(tr("Set pointer"), resetRow);
  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(add);
  listButtons->addWidget(m_delete);
  listButtons->addWidget(m_pointers);
  auto* limits = new QFormLayout;
  limits->addRow(tr("Maximum packet size"), m_maxSize);
  limits->addRow(tr("Maximum msg per conf."), m_maxNumber);
  limits->addRow(tr("Download Protocol"), m_protocol);
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
  buttons->button(QDialogButtonBox::Help)->setText(tr("&Help"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addLayout(listButtons);
  layout->addWidget(m_list);
  layout->addLayout(limits);
  layout->addWidget(buttons);

  connect(add, &QPushButton::clicked, this, [this] { MoveChoices(); });
  // Deleting a QListWidgetItem also takes it out of its list. With no current row the pointer is
  // null and the delete does nothing.
  connect(m_delete, &QPushButton::clicked, this, [this] { delete m_list->currentItem(); });
  connect(m_pointers, &QPushButton::clicked, this, [this] {
    // Calling an empty std::function throws, so without a callback the button does nothing.
    if (!m_pointerLines) return;
    // The lines are appended to what is there, so a second click adds them once more.
    for (const std::string& line : m_pointerLines()) m_list->addItem(QString::fromLatin1(line));
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &DoorDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this,
          [this] { emit helpRequested(help::kDoorControl); });
}

int DoorDialog::Chosen(QComboBox* box) const {
  return box->currentIndex() < 0 ? -1 : box->currentData().toInt();
}

bool DoorDialog::MoveChoices() {
  // The number is checked before any line is added, so a refusal leaves the list and the area
  // boxes untouched. With no area chosen for the reset, whatever stands in "to Msg" is ignored.
  const int reset = Chosen(m_reset);
  const std::string number = m_toMsg->text().trimmed().toStdString();
  if (reset >= 0) {
    if (const std::string why = CheckDoorField(DoorField::MessageNumber, number); !why.empty()) {
      m_prompter.ErrorBox(why);
      m_toMsg->setFocus();
      return false;
    }
  }
  if (const int c = Chosen(m_add); c >= 0)
    m_list->addItem(QString::fromStdString(DoorAddLine(c, m_personal->isChecked())));
  if (const int c = Chosen(m_drop); c >= 0)
    m_list->addItem(QString::fromStdString(DoorDropLine(c)));
  if (reset >= 0) m_list->addItem(QString::fromStdString(DoorResetLine(reset, number)));
  // Back to "- none -", the last entry, so that another Add, or the OK that calls this again, does
  // not repeat the same lines.
  for (QComboBox* box : {m_add, m_drop, m_reset}) box->setCurrentIndex(box->count() - 1);
  return true;
}

void DoorDialog::accept() {
  // Areas chosen but not yet added are taken as if Add had been pressed; a bad message number
  // keeps the dialog open.
  if (!MoveChoices()) return;
  DoorLimits limits;
  limits.maxSize = m_maxSize->text().trimmed().toStdString();
  limits.maxNumber = m_maxNumber->text().trimmed().toStdString();
  limits.protocol = m_protocol->text().trimmed().toStdString();
  const std::pair<DoorField, QLineEdit*> checks[] = {{DoorField::MaxSize, m_maxSize},
                                                     {DoorField::MaxNumber, m_maxNumber},
                                                     {DoorField::Protocol, m_protocol}};
  // The first refused field gets the focus and ends the attempt. Lines moved above stay in the
  // list, and since the area boxes are back at "- none -", the next OK does not add them twice. An
  // empty limit passes the check and gives no line.
  for (const auto& [field, edit] : checks) {
    if (const std::string why = CheckDoorField(field, edit->text().trimmed().toStdString());
        !why.empty()) {
      m_prompter.ErrorBox(why);
      edit->setFocus();
      return;
    }
  }
  std::vector<std::string> lines;
  // Read back from the widget, so the message has the rows in the order shown, without the deleted
  // ones.
  for (int i = 0; i < m_list->count(); ++i) lines.push_back(m_list->item(i)->text().toStdString());
  m_text = DoorControlText(lines, limits);
  QDialog::accept();
}

}  // namespace tazlon
