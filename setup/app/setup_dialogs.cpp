/*
 * Asks setup's questions in Qt dialogs and turns the results into the answers a SetupAsker must
 * give. The dialogs share a base that stacks the contents above a row of buttons and places the
 * dialog on the screen. A clicked button ends the dialog with its number, exec() returns that
 * number to QtSetupAsker, and the asker reads the fields only after an accepting number. Escape or
 * closing the dialog gives 0, which matches no button and so counts as cancelling.
 */
#include "app/setup_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tazlon::setup {

SetupDialog::SetupDialog(const char* name, QWidget* parent) : QDialog(parent) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(QString::fromLatin1(kDialogCaption));
  auto* outer = new QVBoxLayout(this);
  m_body = new QVBoxLayout;
  m_buttons = new QHBoxLayout;
  // The stretch comes before the buttons and so pushes them to the right.
  m_buttons->addStretch();
  outer->addLayout(m_body);
  outer->addLayout(m_buttons);
}

void SetupDialog::AddText(const QString& text) {
  auto* label = new QLabel(text, this);
  label->setWordWrap(true);
  m_body->addWidget(label);
}

// The code serves both as the dialog's result and as the button's object name, by which
// findChild() can reach it later.
void SetupDialog::AddButton(const QString& text, int code, bool isDefault) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::number(code));
  button->setDefault(isDefault);
  // Qt makes buttons in a dialog auto-default unless told otherwise; turning it off keeps Enter on
  // the one default button when another has the focus.
  button->setAutoDefault(isDefault);
  connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
  m_buttons->addWidget(button);
}

void SetupDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred across the screen, 20 pixels above its bottom.
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->geometry();
    const QRect frame = frameGeometry();
    // QRect::bottom() is the last row inside the screen. On a 1920x1080 screen at 0,0, a 400x200
    // frame goes to x = 760 and y = 1079 - 20 - 200 = 859. Adding area.x() keeps it on the right
    // screen when there are several.
    move(area.x() + (area.width() - frame.width()) / 2, area.bottom() - 20 - frame.height());
  }
}

UpdateDialog::UpdateDialog(const QString& dir, bool reinstallAllowed, QWidget* parent)
    : SetupDialog("PROCUPDATE", parent) {
  AddText(QStringLiteral("Setup detected an old Tazlon instalation, do you want to upgrade  it?"));
  auto* edit = new QLineEdit(dir, this);
  edit->setReadOnly(true);
  m_body->addWidget(edit);
  // The enum's values are the button codes, which AskUpdate() compares with the result.
  AddButton(QStringLiteral("&Upgrade"), static_cast<int>(UpdateChoice::Upgrade), true);
  AddButton(QStringLiteral("&Re-Install"), static_cast<int>(UpdateChoice::Reinstall));
  AddButton(QStringLiteral("&Cancel"), static_cast<int>(UpdateChoice::Cancel));
  // "7" is the object name AddButton() made from UpdateChoice::Reinstall, so this must come after
  // that button is added and must change along with the enum value.
  findChild<QPushButton*>(QStringLiteral("7"))->setEnabled(reinstallAllowed);
}

NewDialog::NewDialog(QWidget* parent) : SetupDialog("PROCNEW", parent) {
  AddText(QStringLiteral(
      "Setup is ready to install Tazlon  at your disk, it needs about 600kb  of free disk space "
      "for instalation, select  OK to continue."));
  // OK is 6 in this dialog, not 1 as in the ones below; AskNew() tests for 6.
  AddButton(QStringLiteral("&OK"), 6, true);
  AddButton(QStringLiteral("&Cancel"), 2);
}

DirectoryDialog::DirectoryDialog(const QString& proposed, QWidget* parent)
    : SetupDialog("PROCSELDIR", parent) {
  m_edit = new QLineEdit(proposed, this);
  m_edit->setObjectName(QStringLiteral("101"));
  m_edit->setMinimumWidth(360);
  m_body->addWidget(m_edit);
  AddButton(QStringLiteral("&OK"), 1, true);
  AddButton(QStringLiteral("&Cancel"), 2);
}

// Trimmed, so a field of blanks counts as empty and AskDirectory() treats it as a cancel.
QString DirectoryDialog::directory() const {
  return m_edit->text().trimmed();
}

LanguagesDialog::LanguagesDialog(const std::array<bool, kLanguageCount>& offered, QWidget* parent)
    : SetupDialog("QUEDIC", parent) {
  AddText(QStringLiteral(
      "Select language(s) for spell check\nEach one takes about 200k of disk space."));
  static const char* const kNames[kLanguageCount] = {"English", "Portuguese", "Spanish", "French"};
  for (int l = 0; l < kLanguageCount; ++l) {
    auto* box = new QCheckBox(QString::fromLatin1(kNames[l]), this);
    box->setObjectName(QString::number(1004 + l));
    // A language that is not offered stays visible but cannot be checked. The box's place in
    // m_boxes is the language number, so kNames must keep the order of the language codes.
    box->setEnabled(offered[static_cast<std::size_t>(l)]);
    m_body->addWidget(box);
    m_boxes[static_cast<std::size_t>(l)] = box;
  }
  AddButton(QStringLiteral("&OK"), 1, true);
  AddButton(QStringLiteral("&Cancel"), 2);
}

// May be all false: OK with nothing checked is a valid answer, unlike the empty optional that
// AskLanguages() returns on Cancel.
std::array<bool, kLanguageCount> LanguagesDialog::chosen() const {
  std::array<bool, kLanguageCount> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = m_boxes[i]->isEnabled() && m_boxes[i]->isChecked();
  return out;
}

GroupDialog::GroupDialog(const std::vector<std::string>& groups, QWidget* parent)
    : SetupDialog("PROCGROUP", parent) {
  AddText(QStringLiteral(
      "Select a group to Install Tazlon or enter the name of a NEW group to create."));
  m_combo = new QComboBox(this);
  m_combo->setObjectName(QStringLiteral("102"));
  m_combo->setEditable(true);
  // Enter in the field must not add the typed name to the list; group() reads the text directly.
  m_combo->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& g : groups) m_combo->addItem(QString::fromStdString(g));
  // Adding the first item selects it, so the selection is cleared before the default name is put
  // in. The other way round, clearing would wipe that name.
  m_combo->setCurrentIndex(-1);
  m_combo->setEditText(QString::fromLatin1(kDefaultGroup));
  m_body->addWidget(m_combo);
  AddButton(QStringLiteral("&OK"), 1, true);
  AddButton(QStringLiteral("&Cancel"), 2);
}

QString GroupDialog::group() const {
  return m_combo->currentText().trimmed();
}

// Any result other than the two accepting codes becomes Cancel, including the 0 that Escape gives.
UpdateChoice QtSetupAsker::AskUpdate(const std::string& dir, bool reinstallAllowed) {
  UpdateDialog d(QString::fromStdString(dir), reinstallAllowed, m_owner);
  const int code = d.exec();
  if (code == static_cast<int>(UpdateChoice::Upgrade)) return UpdateChoice::Upgrade;
  if (code == static_cast<int>(UpdateChoice::Reinstall)) return UpdateChoice::Reinstall;
  return UpdateChoice::Cancel;
}

bool QtSetupAsker::AskNew() {
  NewDialog d(m_owner);
  return d.exec() == 6;
}

std::optional<std::string> QtSetupAsker::AskDirectory(const std::string& proposed) {
  DirectoryDialog d(QString::fromStdString(proposed), m_owner);
  // The dialog is a local object, so its field can still be read after exec() has closed it. OK
  // with an empty field returns nothing, just like Cancel.
  if (d.exec() != 1 || d.directory().isEmpty()) return std::nullopt;
  return d.directory().toStdString();
}

std::optional<std::array<bool, kLanguageCount>> QtSetupAsker::AskLanguages(
    const std::array<bool, kLanguageCount>& offered) {
  LanguagesDialog d(offered, m_owner);
  if (d.exec() != 1) return std::nullopt;
  return d.chosen();
}

std::optional<std::string> QtSetupAsker::AskGroup(const std::vector<std::string>& groups) {
  GroupDialog d(groups, m_owner);
  // A group needs a name, so an empty one is handled as a cancel.
  if (d.exec() != 1 || d.group().isEmpty()) return std::nullopt;
  return d.group().toStdString();
}

}  // namespace tazlon::setup
