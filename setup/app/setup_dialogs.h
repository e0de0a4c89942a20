// setup's five questions as dialogs, and the SetupAsker that runs them.
//
// Each dialog carries the name of its procedure as object name ("PROCNEW"),
// its controls their numbers ("101", "1004"...), and ends with the number of
// the button pressed (Upgrade 6, Re-Install 7, OK 1 or 6, Cancel 2).
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "app/installer.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace tazlon::setup {

inline constexpr const char* kDialogCaption = "TazSet";

class SetupDialog : public QDialog {
 public:
  SetupDialog(const char* name, QWidget* parent);

 protected:
  // A button that ends the dialog with `code`.
  void AddButton(const QString& text, int code, bool isDefault = false);
  void showEvent(QShowEvent* event) override;
  // The text of the question; the dialog's layout goes on below it.
  void AddText(const QString& text);
  QVBoxLayout* m_body;
  QHBoxLayout* m_buttons;
};

// PROCUPDATE: an earlier installation in `dir`.
class UpdateDialog : public SetupDialog {
 public:
  UpdateDialog(const QString& dir, bool reinstallAllowed, QWidget* parent);
};

// PROCNEW.
class NewDialog : public SetupDialog {
 public:
  explicit NewDialog(QWidget* parent);
};

// PROCSELDIR: the directory in edit field 101.
class DirectoryDialog : public SetupDialog {
 public:
  DirectoryDialog(const QString& proposed, QWidget* parent);
  QString directory() const;

 private:
  QLineEdit* m_edit;
};

// QUEDIC: check boxes 1004 to 1007, enabled for the languages offered.
class LanguagesDialog : public SetupDialog {
 public:
  LanguagesDialog(const std::array<bool, kLanguageCount>& offered, QWidget* parent);
  std::array<bool, kLanguageCount> chosen() const;

 private:
  std::array<QCheckBox*, kLanguageCount> m_boxes{};
};

// PROCGROUP: combo box 102, starting with "Tazlon".
class GroupDialog : public SetupDialog {
 public:
  GroupDialog(const std::vector<std::string>& groups, QWidget* parent);
  QString group() const;

 private:
  QComboBox* m_combo;
};

class QtSetupAsker : public SetupAsker {
 public:
  explicit QtSetupAsker(QWidget* owner) : m_owner(owner) {}
  void SetOwner(QWidget* owner) { m_owner = owner; }
  UpdateChoice AskUpdate(const std::string& dir, bool reinstallAllowed) override;
  bool AskNew() override;
  std::optional<std::string> AskDirectory(const std::string& proposed) override;
  std::optional<std::array<bool, kLanguageCount>> AskLanguages(
      const std::array<bool, kLanguageCount>& offered) override;
  std::optional<std::string> AskGroup(const std::vector<std::string>& groups) override;

 private:
  QWidget* m_owner;
};

}  // namespace tazlon::setup
