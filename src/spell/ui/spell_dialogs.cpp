#include "spell/ui/spell_dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMoveEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/prompter.h"
#include "core/ui/qt_text.h"
#include "spell/dict_order.h"

namespace tazlon::spell {

// --- Wait box --------------------------------------------------------------

QtWaitBox::~QtWaitBox() {
  CloseWait();
}

void QtWaitBox::ShowWait(std::string_view text) {
  if (!m_box) {
    auto* box = new QDialog(m_parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    box->setObjectName(QStringLiteral("ESPERA"));
    box->setWindowTitle(QStringLiteral("Tazlon"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* label = new QLabel(box);
    label->setObjectName(QStringLiteral("103"));
    label->setMinimumWidth(280);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(label);
    m_box = box;
    m_label = label;
    box->show();
  }
  m_label->setText(FromWindows(text));
  // The box shows its text before the work goes on.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtWaitBox::CloseWait() {
  if (m_box) m_box->close();
  m_box = nullptr;
  m_label = nullptr;
}

QString QtWaitBox::text() const {
  return m_label ? m_label->text() : QString();
}

// --- Spell -----------------------------------------------------------------

SpellDialog::SpellDialog(SpellDictionary& dict, Prompter& prompter, const std::string& word,
                         QWidget* parent)
    : QDialog(parent), m_dict(dict), m_prompter(prompter), m_word(word) {
  setObjectName(QStringLiteral("SPELL"));
  setWindowTitle(tr("Spell"));
  m_capital = !word.empty() && IsCapital(static_cast<unsigned char>(word[0]));

  m_edit = new QLineEdit(FromWindows(word), this);
  m_edit->setObjectName(QStringLiteral("1047"));
  m_edit->setMaxLength(63);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("1068"));
  for (const std::string& s : dict.SuggestionList()) m_list->addItem(FromWindows(s));

  auto button = [this](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* change = button(tr("&Change"), "change");
  QPushButton* skip = button(tr("&Skip"), "skip");
  QPushButton* add = button(tr("&Add to Dic"), "add");
  QPushButton* done = button(tr("&Done"), "done");
  change->setDefault(true);
  connect(change, &QPushButton::clicked, this, &SpellDialog::Change);
  connect(skip, &QPushButton::clicked, this, &SpellDialog::Skip);
  connect(add, &QPushButton::clicked, this, &SpellDialog::AddToDic);
  connect(done, &QPushButton::clicked, this, [this] { Finish(SpellAnswer::kDone); });
  connect(m_list, &QListWidget::currentRowChanged, this, &SpellDialog::Choose);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { Change(); });

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {change, skip, add, done}) buttons->addWidget(b);
  buttons->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(m_edit);
  left->addWidget(m_list);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  m_edit->setFocus();
  m_edit->selectAll();
}

void SpellDialog::Choose(int row) {
  QListWidgetItem* item = row >= 0 ? m_list->item(row) : nullptr;
  if (!item) return;
  QString text = item->text();
  // A word that began a sentence keeps its capital.
  if (m_capital && !text.isEmpty()) text[0] = text[0].toUpper();
  m_edit->setText(text);
}

void SpellDialog::Change() {
  const std::string text = ToWindows(m_edit->text()).substr(0, 63);
  if (!SpellChangeAccepted(m_dict, text)) {
    QApplication::beep();
    m_edit->setFocus();
    return;
  }
  m_word = text;
  Finish(SpellAnswer::kReplace);
}

void SpellDialog::Skip() {
  SpellSkip(m_dict, m_word);
  Finish(SpellAnswer::kKeep);
}

void SpellDialog::AddToDic() {
  const std::string text = ToWindows(m_edit->text()).substr(0, 63);
  if (text.size() > kMaxDictionaryWord) {
    // The word list holds no longer word: say so rather than cut it later.
    m_prompter.ErrorBox("Word too long for the dictionary", text);
    m_edit->setFocus();
    return;
  }
  if (text.empty()) {
    QApplication::beep();
    m_edit->setFocus();
    return;
  }
  if (!SpellAddToDictionary(m_dict, text)) {
    // The word is taken for this session all the same; the user learns where
    // it could not be kept.
    m_prompter.ErrorBoxPath("Writing File:\n ", m_dict.AddedWordsPath());
  }
  m_word = text;
  Finish(SpellAnswer::kReplace);
}

void SpellDialog::Finish(SpellAnswer answer) {
  m_answer = answer;
  done(static_cast<int>(answer));
}

void SpellDialog::reject() {
  Finish(SpellAnswer::kDone);  // Esc or the close box stop the run
}

void SpellDialog::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  if (isVisible() && onMoved) onMoved(frameGeometry().x(), frameGeometry().y());
}

// --- Select dictionary -----------------------------------------------------

SelectDictionaryDialog::SelectDictionaryDialog(const std::vector<std::string>& files,
                                               QWidget* parent)
    : QDialog(parent), m_files(files) {
  setObjectName(QStringLiteral("SELDICT"));
  setWindowTitle(tr("Select dictionary"));
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("1053"));
  for (const std::string& f : files) m_list->addItem(QString::fromStdString(f));
  if (!files.empty()) m_list->setCurrentRow(0);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, &SelectDictionaryDialog::Take);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_list, &QListWidget::itemDoubleClicked, this, &SelectDictionaryDialog::Take);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(box);
}

void SelectDictionaryDialog::Take() {
  const int row = m_list->currentRow();
  if (row < 0 || row >= static_cast<int>(m_files.size())) return;
  m_chosen = m_files[static_cast<std::size_t>(row)];
  accept();
}

}  // namespace tazlon::spell
