/*
 * Runs three dialogs around an editable combo box: choosing an addressee for a copied or forwarded
 * message, editing the users list, and editing the keywords. The box is only a view: changes go to
 * the UsersList or the word vector first, and Refill then rebuilds the box from it. ChosenIndex
 * tells a picked item from typed text, which decides what is added or removed. Saving goes through
 * the saveList callback, if one is set; the users and keywords dialogs stay open when it returns
 * false.
 */
#include "options/ui/list_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/commands.h"
#include "core/prompter.h"
#include "core/ui/qt_text.h"
#include "options/keywords.h"

namespace tazlon {

namespace {

constexpr const char* kListTooBig = "List too big,truncated ";
constexpr const char* kUsersDetail = " - User's List";
constexpr const char* kKeywordsDetail = " - Keyword List";

QComboBox* EditableBox(int limit, const QString& name, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(true);
  // Keeps Qt from adding typed text to the box when Enter is pressed; entries come from Refill
  // alone, so box indexes match those of the list behind it.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->lineEdit()->setMaxLength(limit);
  box->setMinimumWidth(300);
  return box;
}

// The item the combo shows, or -1 when its text was typed.
int ChosenIndex(const QComboBox* box) {
  // The current index can still point at an item whose text has been edited: after picking "BOB"
  // and typing "BOBBY" the texts differ and the result is -1.
  const int i = box->currentIndex();
  return i >= 0 && box->itemText(i) == box->currentText() ? i : -1;
}

QDialogButtonBox* OkCancelHelp(QDialog* d) {
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, d);
  buttons->button(QDialogButtonBox::Cancel)->setText(QObject::tr("&Cancel"));
  buttons->button(QDialogButtonBox::Help)->setText(QObject::tr("&Help"));
  // QDialog::accept and reject are virtual, so these connections reach the overrides of the dialog
  // passed in.
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return buttons;
}

// The editable list's dialog: the box, "&Add" and "&Delete" under it, then
// OK, Cancel and Help; Help asks for `help`.
template <class D>
void LayOutEditableList(D* d, QComboBox* box, QPushButton*& add, QPushButton*& del, int help) {
  add = new QPushButton(QObject::tr("&Add"), d);
  add->setObjectName(QStringLiteral("add"));
  del = new QPushButton(QObject::tr("&Delete"), d);
  del->setObjectName(QStringLiteral("delete"));
  auto* row = new QHBoxLayout;
  row->addWidget(add);
  row->addWidget(del);
  auto* layout = new QVBoxLayout(d);
  layout->addWidget(box);
  layout->addLayout(row);
  auto* buttons = OkCancelHelp(d);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::helpRequested, d,
                   [d, help] { emit d->helpRequested(help); });
}

QString Caption(const QString& own, const std::string& bbsId) {
  return own.left(15) + QStringLiteral(" - ") + FromWindows(bbsId);
}

void FillUsers(QComboBox* box, const UsersList& users) {
  box->clear();
  for (const std::string& n : users.names()) box->addItem(FromWindows(n));
  // Adding the first item to an empty box makes it current, so the list's own selection has to be
  // set afterwards. With none selected the text is emptied too.
  box->setCurrentIndex(users.selected());
  if (users.selected() < 0) box->setEditText(QString());
}

}  // namespace

// --- Copy / forward -------------------------------------------------------------------

CopyDialog::CopyDialog(Mode mode, UsersList& users, const std::vector<std::string>& areas, int area,
                       bool isPrivate, bool editFirst, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_users(users), m_prompter(prompter), m_opening(users.selected()) {
  setWindowTitle(mode == Mode::Forward ? tr("Forward To:") : tr("Copy Message"));
  setObjectName(QStringLiteral("msgcopy"));
  m_to = EditableBox(static_cast<int>(kUserNameMax), QStringLiteral("to"), this);
  m_area = new QComboBox(this);
  m_area->setObjectName(QStringLiteral("area"));
  for (const std::string& a : areas) m_area->addItem(FromWindows(a));
  // An area index outside the list falls back to the first entry.
  m_area->setCurrentIndex(area >= 0 && area < m_area->count() ? area : 0);
  m_private = new QCheckBox(tr("Private Message"), this);
  m_private->setObjectName(QStringLiteral("private"));
  m_private->setChecked(isPrivate);
  m_edit = new QCheckBox(tr("Edit message before forward"), this);
  m_edit->setObjectName(QStringLiteral("editFirst"));
  m_edit->setChecked(editFirst);
  // Hidden when copying, but the box keeps its state, so editFirst() then returns the value passed
  // in.
  m_edit->setVisible(mode == Mode::Forward);
  m_delUser = new QPushButton(tr("&Del User"), this);
  m_delUser->setObjectName(QStringLiteral("delUser"));
  m_save = new QPushButton(tr("&Save List"), this);
  m_save->setObjectName(QStringLiteral("saveList"));

  auto* form = new QFormLayout;
  form->addRow(tr("TO:"), m_to);
  form->addRow(tr("Area:"), m_area);
  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(m_delUser);
  listButtons->addWidget(m_save);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_private);
  layout->addWidget(m_edit);
  layout->addLayout(listButtons);
  auto* buttons = OkCancelHelp(this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::helpRequested, this,
          [this] { emit helpRequested(help::kForward); });
  connect(m_delUser, &QPushButton::clicked, this, [this] {
    // The list's selection follows the box before the removal; typed text that matches no picked
    // item selects -1.
    m_users.Select(ChosenIndex(m_to));
    m_users.RemoveSelected();
    Refill();
  });
  connect(m_save, &QPushButton::clicked, this, [this] {
    // A name typed but not yet listed is taken first, so it is part of what gets saved. The result
    // of saveList is not looked at here.
    TakeList();
    Refill();
    if (saveList) saveList(m_users.names());
  });
  // Comes last because it needs both the box and the delete button to exist.
  Refill();
}

void CopyDialog::Refill() {
  FillUsers(m_to, m_users);
  m_delUser->setEnabled(!m_users.empty());
}

std::string CopyDialog::TakeList() {
  UsersList::Add outcome{};
  std::string name = m_users.Take(ChosenIndex(m_to), ToWindows(m_to->currentText()), &outcome);
  // A full list is reported but does not stop the caller: the name Take returned is still handed
  // back, so accept can go on with it.
  if (outcome == UsersList::Add::Full) m_prompter.ErrorBox(kListTooBig, kUsersDetail);
  return name;
}

int CopyDialog::area() const {
  return m_area->currentIndex();
}
bool CopyDialog::isPrivate() const {
  return m_private->isChecked();
}
bool CopyDialog::editFirst() const {
  return m_edit->isChecked();
}

void CopyDialog::accept() {
  m_name = TakeList();
  // Without a name the dialog stays open, so after a completed OK the addressee is not empty.
  if (m_name.empty()) {
    m_prompter.ErrorBox("Message must have addressee");
    return;
  }
  QDialog::accept();
}

void CopyDialog::reject() {
  // Puts back the selection from when the dialog opened; names added or deleted meanwhile are not
  // restored here.
  m_users.Select(m_opening);
  QDialog::reject();
}

// --- Users list ------------------------------------------------------------------------

UsersDialog::UsersDialog(UsersList& users, const std::string& bbsId, Prompter& prompter,
                         QWidget* parent)
    : QDialog(parent), m_users(users), m_prompter(prompter), m_opening(users.selected()) {
  setWindowTitle(Caption(tr("Users list"), bbsId));
  setObjectName(QStringLiteral("ulist"));
  m_box = EditableBox(static_cast<int>(kUserNameMax), QStringLiteral("users"), this);
  LayOutEditableList(this, m_box, m_add, m_delete, help::kUsers);
  connect(m_add, &QPushButton::clicked, this, [this] {
    // The limit is tested here, before Append, so the user is told and the typed text stays in the
    // box.
    if (m_users.size() >= kUsersMax) {
      m_prompter.ErrorBox(kListTooBig, kUsersDetail);
      return;
    }
    m_users.Append(ToWindows(m_box->currentText()));
    Refill();
  });
  connect(m_delete, &QPushButton::clicked, this, [this] {
    m_users.Select(ChosenIndex(m_box));
    m_users.RemoveSelected();
    Refill();
  });
  Refill();
}

void UsersDialog::Refill() {
  FillUsers(m_box, m_users);
  m_delete->setEnabled(!m_users.empty());
}

void UsersDialog::accept() {
  UsersList::Add outcome{};
  m_users.Take(ChosenIndex(m_box), ToWindows(m_box->currentText()), &outcome);
  // Unlike in CopyDialog, a full list stops the OK, since keeping the names is the whole purpose
  // here.
  if (outcome == UsersList::Add::Full) {
    m_prompter.ErrorBox(kListTooBig, kUsersDetail);
    return;
  }
  // Done before saving, so that if saveList fails the open dialog already shows the list with the
  // name just taken.
  Refill();
  if (saveList && !saveList(m_users.names())) return;
  // As on Cancel, the selected index returns to its opening value: editing the list is not meant
  // to pick a user.
  m_users.Select(m_opening);
  QDialog::accept();
}

void UsersDialog::reject() {
  m_users.Select(m_opening);
  QDialog::reject();
}

// --- Keywords ---------------------------------------------------------------------------

KeywordsDialog::KeywordsDialog(std::vector<std::string> keywords, const std::string& bbsId,
                               Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_words(std::move(keywords)), m_prompter(prompter) {
  setWindowTitle(Caption(tr("Keywords"), bbsId));
  setObjectName(QStringLiteral("getkeys"));
  m_box = EditableBox(static_cast<int>(kKeywordMax), QStringLiteral("keywords"), this);
  LayOutEditableList(this, m_box, m_add, m_delete, help::kKeywords);
  connect(m_add, &QPushButton::clicked, this, [this] {
    const KeywordAdd added = AddKeyword(m_words, ToWindows(m_box->currentText()));
    if (added == KeywordAdd::Full) m_prompter.ErrorBox(kListTooBig, kKeywordsDetail);
    // An empty word is ignored without a message, and after a full list the typed text stays in
    // the box.
    if (added != KeywordAdd::Added) return;
    Refill(0);
    // Clears the field for the next keyword, as Refill(0) has just put the first one there.
    m_box->setEditText(QString());
  });
  connect(m_delete, &QPushButton::clicked, this, [this] {
    const int i = ChosenIndex(m_box);
    // Typed text has no index, so nothing is deleted for it.
    if (i < 0) return;
    m_words.erase(m_words.begin() + i);
    // Selects the last word left: with three words index 2, with none -1, which is no selection.
    Refill(static_cast<int>(m_words.size()) - 1);
  });
  Refill(static_cast<int>(m_words.size()) - 1);
}

void KeywordsDialog::Refill(int select) {
  m_box->clear();
  for (const std::string& w : m_words) m_box->addItem(FromWindows(w));
  m_box->setCurrentIndex(select);
  m_delete->setEnabled(!m_words.empty());
}

void KeywordsDialog::accept() {
  // A keyword typed and not yet added joins the list, unless it is full:
  // then the user is told and nothing is lost.
  const std::string typed = ToWindows(m_box->currentText().trimmed());
  // The text was trimmed for this comparison because stored words are trimmed: " linux " finds
  // "linux" and is not added again. An empty field reaches AddKeyword, which answers Empty even on
  // a full list, so it does not block OK.
  if (ChosenIndex(m_box) < 0 && std::find(m_words.begin(), m_words.end(), typed) == m_words.end()) {
    if (AddKeyword(m_words, typed) == KeywordAdd::Full) {
      m_prompter.ErrorBox(kListTooBig, kKeywordsDetail);
      return;
    }
  }
  if (saveList && !saveList(m_words)) {
    // The typed word may already have joined the list. Showing the last word makes it a chosen
    // item, so the next OK tries the save again without adding it twice.
    Refill(static_cast<int>(m_words.size()) - 1);
    return;
  }
  QDialog::accept();
}

}  // namespace tazlon
