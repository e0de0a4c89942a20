// The spell checker's dialogs: the Spell dialog that stops at each rejected
// word, Select Dictionary, and the wait box of long dictionary work.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "spell/dictionary.h"
#include "spell/spell_run.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tazlon {
class Prompter;
struct IntPair;
}  // namespace tazlon

namespace tazlon::spell {

// The modeless wait box: one line of text. A second text while it is shown
// only changes the text; closing it forgets it.
class QtWaitBox : public WaitBox {
 public:
  explicit QtWaitBox(QWidget* parent = nullptr) : m_parent(parent) {}
  ~QtWaitBox() override;
  void ShowWait(std::string_view text) override;
  void CloseWait() override;
  // The box while it is shown, else null.
  QDialog* box() const { return m_box; }
  QString text() const;

 private:
  QPointer<QWidget> m_parent;
  QPointer<QDialog> m_box;
  QPointer<QLabel> m_label;
};

// "Spell": edit with the word under review, the suggestions, "&Change"
// (default), "&Skip", "&Add to Dic" and "&Done". exec() returns the
// SpellAnswer as an int; word() is the replacement after kReplace.
class SpellDialog : public QDialog {
  Q_OBJECT
 public:
  SpellDialog(SpellDictionary& dict, Prompter& prompter, const std::string& word,
              QWidget* parent = nullptr);

  SpellAnswer answer() const { return m_answer; }
  // The word under review, or the replacement after kReplace (Windows set).
  const std::string& word() const { return m_word; }

  // Called with the dialog's frame position when the user moved it.
  std::function<void(int x, int y)> onMoved;

 protected:
  void moveEvent(QMoveEvent* e) override;
  void reject() override;

 private:
  void Choose(int row);
  void Change();
  void Skip();
  void AddToDic();
  void Finish(SpellAnswer answer);

  SpellDictionary& m_dict;
  Prompter& m_prompter;
  std::string m_word;
  bool m_capital = false;
  SpellAnswer m_answer = SpellAnswer::kDone;
  QLineEdit* m_edit;
  QListWidget* m_list;
};

// "Select dictionary": the word lists (*.dct) of a directory; the first is
// chosen at opening. chosen() is the file name after OK or a double click.
class SelectDictionaryDialog : public QDialog {
  Q_OBJECT
 public:
  SelectDictionaryDialog(const std::vector<std::string>& files, QWidget* parent = nullptr);
  const std::string& chosen() const { return m_chosen; }

 private:
  void Take();
  std::vector<std::string> m_files;
  std::string m_chosen;
  QListWidget* m_list;
};

}  // namespace tazlon::spell
