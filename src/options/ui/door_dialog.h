// "Door Configuration" (cdoor): builds the commands of a control message to
// the board's mail door from the area lists and the packet limits. Each
// field is checked as the door reads it; a field the door would refuse is
// named in the error box and nothing is taken from it.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tazlon {

class Prompter;

struct DoorArea {
  std::string name;  // display set, up to 15 characters
  int conference = 0;
};

class DoorDialog : public QDialog {
  Q_OBJECT
 public:
  // `pointerLines` gives the RESET lines of "Set All Pointers".
  DoorDialog(std::vector<DoorArea> areas, std::function<std::vector<std::string>()> pointerLines,
             Prompter& prompter, QWidget* parent = nullptr);

  // The message text after OK ("" when there is nothing to send).
  const std::string& text() const { return m_text; }

  // Moves the chosen areas into the command list (the "&Add" button). False,
  // with the user told, when "to Msg" is not a number the door takes.
  bool MoveChoices();
  void accept() override;

  QComboBox* addBox() const { return m_add; }
  QComboBox* dropBox() const { return m_drop; }
  QComboBox* resetBox() const { return m_reset; }
  QCheckBox* personalBox() const { return m_personal; }
  QLineEdit* toMsgField() const { return m_toMsg; }
  QLineEdit* maxSizeField() const { return m_maxSize; }
  QLineEdit* maxNumberField() const { return m_maxNumber; }
  QLineEdit* protocolField() const { return m_protocol; }
  QListWidget* commandList() const { return m_list; }
  QPushButton* pointersButton() const { return m_pointers; }

 signals:
  void helpRequested(int context);

 private:
  int Chosen(QComboBox* box) const;  // conference, or -1 for "- none -"

  std::vector<DoorArea> m_areas;
  std::function<std::vector<std::string>()> m_pointerLines;
  Prompter& m_prompter;
  QComboBox* m_add = nullptr;
  QComboBox* m_drop = nullptr;
  QComboBox* m_reset = nullptr;
  QCheckBox* m_personal = nullptr;
  QLineEdit* m_toMsg = nullptr;
  QLineEdit* m_maxSize = nullptr;
  QLineEdit* m_maxNumber = nullptr;
  QLineEdit* m_protocol = nullptr;
  QListWidget* m_list = nullptr;
  QPushButton* m_delete = nullptr;
  QPushButton* m_pointers = nullptr;
  std::string m_text;
};

}  // namespace tazlon
