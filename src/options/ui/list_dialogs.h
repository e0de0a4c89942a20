// The board's lists: the copy/forward dialog ("msgcopy"), the users list
// ("ulist") and the keywords ("getkeys"). They edit the lists in memory; the
// commands write them to the profile through the `saveList` hooks, which
// return false (the user told) when the file could not be written.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "options/users_list.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace tazlon {

class Prompter;

using SaveListHook = std::function<bool(const std::vector<std::string>&)>;

class CopyDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Mode { Copy, Forward };
  // `areas`: names, "- none -" last; `area` is chosen (the first when out of
  // range). `isPrivate` and `editFirst` show the flags (editFirst only in
  // forward mode).
  CopyDialog(Mode mode, UsersList& users, const std::vector<std::string>& areas, int area,
             bool isPrivate, bool editFirst, Prompter& prompter, QWidget* parent = nullptr);

  // "&Save List": writes the users list.
  SaveListHook saveList;

  // After OK: the addressee (display set), the area, the flags.
  const std::string& name() const { return m_name; }
  int area() const;
  bool isPrivate() const;
  bool editFirst() const;

  void accept() override;
  void reject() override;

  QComboBox* toBox() const { return m_to; }
  QComboBox* areaBox() const { return m_area; }
  QCheckBox* privateBox() const { return m_private; }
  QCheckBox* editBox() const { return m_edit; }
  QPushButton* delUserButton() const { return m_delUser; }
  QPushButton* saveListButton() const { return m_save; }

 signals:
  void helpRequested(int context);

 private:
  // Takes the list: the chosen or typed name; false when a typed name found
  // no room (told; the name is used all the same).
  std::string TakeList();
  void Refill();

  UsersList& m_users;
  Prompter& m_prompter;
  int m_opening;
  std::string m_name;
  QComboBox* m_to = nullptr;
  QComboBox* m_area = nullptr;
  QCheckBox* m_private = nullptr;
  QCheckBox* m_edit = nullptr;
  QPushButton* m_delUser = nullptr;
  QPushButton* m_save = nullptr;
};

class UsersDialog : public QDialog {
  Q_OBJECT
 public:
  UsersDialog(UsersList& users, const std::string& bbsId, Prompter& prompter,
              QWidget* parent = nullptr);

  // OK writes the list through it; a failed write keeps the dialog open.
  SaveListHook saveList;

  void accept() override;
  void reject() override;

  QComboBox* usersBox() const { return m_box; }
  QPushButton* addButton() const { return m_add; }
  QPushButton* deleteButton() const { return m_delete; }

 signals:
  void helpRequested(int context);

 private:
  void Refill();

  UsersList& m_users;
  Prompter& m_prompter;
  int m_opening;
  QComboBox* m_box = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_delete = nullptr;
};

class KeywordsDialog : public QDialog {
  Q_OBJECT
 public:
  KeywordsDialog(std::vector<std::string> keywords, const std::string& bbsId, Prompter& prompter,
                 QWidget* parent = nullptr);

  SaveListHook saveList;
  const std::vector<std::string>& keywords() const { return m_words; }

  void accept() override;

  QComboBox* keywordsBox() const { return m_box; }
  QPushButton* addButton() const { return m_add; }
  QPushButton* deleteButton() const { return m_delete; }

 signals:
  void helpRequested(int context);

 private:
  void Refill(int select);

  std::vector<std::string> m_words;
  Prompter& m_prompter;
  QComboBox* m_box = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_delete = nullptr;
};

}  // namespace tazlon
